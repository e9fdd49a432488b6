// Input fields of a running panel edited in place: the typed value's edit
// text goes through the single-line editor and back into the value, with
// the beeps the user hears and the field drawn as its display text.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "runfixture.h"
#include "ui/con/keycodes.h"
#include "ui/engine/panelopen.h"
#include "ui/field/droplist.h"
#include "ui/field/fieldedit.h"
#include "ui/format/ktformat.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr uint8_t kTypeInt32 = 1, kTypeString = 7;
constexpr int kKeyBackspace = 8, kKeyF2 = 316, kKeyHome = 327, kKeyEnd = 335, kKeyInsert = 338;

int endOnEsc(Panel*, int code) { return code == kKeyEsc ? -27 : code; }

class EditTurn : public RunTest {
 protected:
  void TearDown() override {
    panelFree(panel_);
    RunTest::TearDown();
  }
  // One input field of width 8 at the panel's (2, 2), screen (12, 7).
  Panel* form(uint8_t type, int32_t length, PanelProc proc = endOnEsc) {
    panelFree(panel_);
    panel_ = panelNewProc(0x0200, 1, 0, 10, 5, 60, 20, proc, 0, 0, kNoField, nullptr, nullptr);
    panelAddField(panel_, kFieldInput, 0, type, value_, length, 2, 2, 8, 1, 0, 0, 0, 0, 0);
    return panel_;
  }
  int32_t number() const {
    int32_t n = 0;
    std::memcpy(&n, value_, sizeof n);
    return n;
  }
  void setNumber(int32_t n) { std::memcpy(value_, &n, sizeof n); }
  static void type(const char* text) {
    for (const char* c = text; *c; ++c) keyPush(static_cast<unsigned char>(*c));
  }
  Panel* panel_ = nullptr;
  char value_[16] = {};
};

TEST_F(EditTurn, ATypedValueIsEditedAndStoredByItsImpliedDecimals) {
  struct Case {
    const char* typed;
    std::initializer_list<int> after;
    int32_t stored;
    int beeps;
  };
  const Case cases[] = {
      {"7", {kKeyEnter, kKeyEsc}, 700, 0},               // the first character replaces the text
      {"12.5", {kKeyEnter, kKeyEsc}, 1250, 0},           // read back as the display's inverse
      {"x", {kKeyEnter, kKeyEsc}, 12345, 1},             // refused, beeped and kept out
      {"7.", {kKeyEsc}, 700, 0},                         // a valid change stays on Esc
      {"99999999", {kKeyEnter, kKeyEsc}, 999999900, 1},  // the eighth digit passes the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    setNumber(12345);
    form(kTypeInt32, 2);
    const int beepsBefore = backend_->beeps();
    type(c.typed);
    keys(c.after);
    EXPECT_EQ(panelRun(panel_), -27);
    EXPECT_EQ(number(), c.stored);
    EXPECT_EQ(backend_->beeps() - beepsBefore, c.beeps);
  }
}

TEST_F(EditTurn, AnEmptiedNumberBeepsOnLeavingAndEscRestoresIt) {
  setNumber(12345);
  form(kTypeInt32, 2);
  keys({kKeyEnd, kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace,
        kKeyBackspace, kKeyEnter, kKeyEsc, kKeyEsc});
  EXPECT_EQ(panelRun(panel_), -27);
  EXPECT_EQ(number(), 12345);
  // Enter and the first Esc are refused; that Esc puts 123.45 back.
  EXPECT_EQ(backend_->beeps(), 2);
}

TEST_F(EditTurn, TheFieldShowsItsDisplayTextAndTheEditedText) {
  setNumber(-5);
  form(kTypeInt32, 2);
  panelOpen(panel_, 1);
  EXPECT_EQ(row(7, 12, 8), "    -.05");
  panelClose(panel_);
  std::strcpy(value_, "abc");
  form(kTypeString, sizeof value_);
  type("xy");
  keys({kKeyEsc});
  EXPECT_EQ(panelRun(panel_), -27);
  EXPECT_STREQ(value_, "xy");
}

TEST_F(EditTurn, InsertModeCarriesFromTurnToTurn) {
  std::strcpy(value_, "abc");
  const int before = *fieldInsertFlag();
  *fieldInsertFlag() = 1;
  form(kTypeString, sizeof value_);
  keys({kKeyInsert, kKeyHome, 'z', kKeyEsc});
  panelRun(panel_);
  EXPECT_EQ(*fieldInsertFlag(), 0);
  EXPECT_STREQ(value_, "zbc");  // overwritten, not inserted
  *fieldInsertFlag() = before;
}

const char* pickText = nullptr;
int pickOnF2(Panel* panel, int code) {
  if (code == kKeyF2) {
    panel->requestedField = 0;  // a jump pending: the list waits for the next turn
    return panelPickList(pickText, panel, nullptr, nullptr) == 0 ? 0 : -1;
  }
  if (code == 2) return -100;  // the third entry, pushed back as its index
  return code == kKeyEsc ? -27 : code;
}

TEST_F(EditTurn, APickListOfferedDuringATurnShowsOnTheNextOne) {
  std::strcpy(value_, "abc");
  pickText = "one|two|three";
  form(kTypeString, sizeof value_, pickOnF2);
  keys({kKeyF2, kKeyTab, kKeyTab, kKeyEnter});
  EXPECT_EQ(panelRun(panel_), -100);
  EXPECT_FALSE(panelPickListPending());
}

// A formatter of version 6 that makes no text, does not edit and counts
// the times it is asked for the value it holds.
int valuesAsked = 0;
intptr_t formatsNothing(void*, intptr_t, intptr_t) { return 0; }
intptr_t versionSix(void*, intptr_t, intptr_t) { return 6; }
intptr_t countValueAsked(void*, intptr_t, intptr_t) {
  ++valuesAsked;
  return 0;
}

TEST_F(EditTurn, TheTypedTextOfAFieldWhoseFormatterDoesNotEditIsStoredAsTyped) {
  KtFormatSlot slots[kFmtSlotCount];
  for (KtFormatSlot& slot : slots) slot = formatsNothing;
  slots[kFmtGetValue] = countValueAsked;
  slots[kFmtVersion] = versionSix;
  KtFormatObject formatter{slots};
  setNumber(12345);
  form(kTypeInt32, 2);
  panelEnsureFieldAtt(panel_);
  panel_->fields[0].att->formatter = &formatter;
  valuesAsked = 0;
  type("7");
  keys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(panelRun(panel_), -27);
  EXPECT_EQ(number(), 700);
  EXPECT_EQ(valuesAsked, 0);
}

}  // namespace
