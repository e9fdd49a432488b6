// Editing a field through its formatter, as condemo's edit runs it and as
// a panel's run loop does, against the test-only formatting library: the
// value stored, the field drawn, and the editing calls in its log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../run/runfixture.h"
#include "core/fieldtype.h"
#include "fakecalls.h"
#include "kttest.h"
#include "ui/con/keycodes.h"
#include "ui/field/fieldedit.h"
#include "ui/format/fieldformat.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

const char* const kTextPicture = "Name:FMT_USERDEFINED";

// The log without its reads (the text and its length, alignment queries)
// and without the formatter's making and deleting, one call a "|".
std::string editCalls(const std::string& log) {
  std::istringstream lines(log);
  std::string line, out;
  bool editing = false;
  while (std::getline(lines, line)) {
    if (line.rfind("41 ", 0) == 0) editing = true;  // the editor's first call
    if (!editing || line == "delete" || line.rfind("4 ", 0) == 0 || line.rfind("5 ", 0) == 0 ||
        line.rfind("31 255", 0) == 0)
      continue;
    out += line + "|";
  }
  return out;
}

struct Edited {
  int status;
  std::string out, calls, top;
};

Edited edit(const std::string& keys) {
  kttest::TempDir dir;
  kttest::ScopedEnv exeDir("KTEXEDIR", KT_FAKE_FORMAT_DIR);
  kttest::ScopedEnv log("KTFORMAT_FAKE_LOG", dir.file("calls").c_str());
  kttest::ScopedEnv console("KTCON", "headless:40x5");
  kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
  kttest::ScopedEnv dump("KTCON_DUMP", dir.file("dump").c_str());
  Edited e;
  e.status = kttest::runProgram({kttest::testBinDir() + "/condemo", "edit", "7", "abc", "--width",
                                 "12", "--len", "20", "--picture", kTextPicture},
                                &e.out);
  e.calls = editCalls(fakeFormatCalls(dir.file("calls")));
  const std::string screen = kttest::readFile(dir.file("dump"));
  e.top = screen.substr(0, screen.find('\n'));
  return e;
}

TEST(FormattedEdit, KeysGoToTheFormatter) {
  const struct {
    const char* keys;
    const char* value;  // the string value, as condemo writes it
    const char* calls;
  } cases[] = {
      // a fresh field's first character clears the formatter's text
      {"\"xy\" Enter", "[xy]", "41 1 0|42 0 0|48 0 0|47 0 0|45 120 0|45 121 0|49 0 0|6 7 20|"},
      // a delimiter does not: it goes after the formatted text
      {"\".\" Enter", "[[abc].]", "41 1 0|42 0 0|48 0 0|45 46 0|49 0 0|6 7 20|"},
      // a refused character puts the text back and leaves it unchanged
      {"\"!\" Enter", "[abc]", "41 1 0|42 0 0|48 0 0|47 0 0|45 33 0|1 [abc]|42 0 0|46 5 0|"},
      // moves and deletes are the formatter's
      {"Home \"x\" Enter", "[x[abc]]", "41 1 0|42 0 0|43 0 0|45 120 0|49 0 0|6 7 20|"},
      {"End BS BS Enter", "[[ab]", "41 1 0|42 0 0|43 3 0|44 0 0|44 0 0|49 0 0|6 7 20|"},
      {"Home Del Enter", "[abc]]", "41 1 0|42 0 0|43 0 0|44 1 0|49 0 0|6 7 20|"},
      // Insert tells the formatter the mode
      {"Ins Home \"x\" Enter", "[xabc]]", "41 1 0|42 0 0|41 0 0|43 0 0|45 120 0|49 0 0|6 7 20|"},
      // an incomplete text keeps the field until it is complete
      {"\"?\" Enter BS Enter", "[]",
       "41 1 0|42 0 0|48 0 0|47 0 0|45 63 0|49 0 0|44 0 0|49 0 0|6 7 20|"},
      // nothing changed: no check and nothing asked back
      {"Left Esc", "[abc]", "41 1 0|42 0 0|43 1 0|"},
  };
  for (const auto& c : cases) {
    const Edited e = edit(c.keys);
    EXPECT_EQ(e.status, 0) << c.keys;
    EXPECT_EQ(e.out, std::string(c.value) + "\n") << c.keys;
    EXPECT_EQ(e.calls, c.calls) << c.keys;
  }
}

TEST(FormattedEdit, TheTextStandsByTheFormattersAlignment) {
  // Right-aligned (the library's default) in the 12 cells of the field.
  Edited e = edit("\"xy\"");
  EXPECT_EQ(e.status, 97);
  EXPECT_EQ(e.top, std::string(10, ' ') + "xy" + std::string(28, ' '));
  e = edit("");
  EXPECT_EQ(e.top, std::string(7, ' ') + "[abc]" + std::string(28, ' '));
}

// The run loop's field turn takes the formatter's editor for a field whose
// formatter edits, and stores what the formatter holds.
class FormattedTurn : public RunTest {
 protected:
  std::string calls() { return editCalls(fakeFormatCalls(dir_.file("calls"))); }
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_FAKE_FORMAT_DIR};
  kttest::ScopedEnv log_{"KTFORMAT_FAKE_LOG", dir_.file("calls").c_str()};
};

TEST_F(FormattedTurn, ThePanelLoopEditsThroughTheFormatter) {
  // Enter stores what the formatter holds; the field, drawn through the
  // formatter, is edited again until Esc.
  const std::string formatted =
      "41 1 0|42 0 0|48 0 0|47 0 0|45 52 0|45 50 0|49 0 0|6 1 0|2 1 0 42|3 0 0|"
      "2 1 0 42|3 0 0|41 1 0|42 0 0|2 1 0 42|3 0 0|";
  const struct {
    const char* version;
    bool edits;  // the capability query 255 answers 1
    std::string calls;
  } cases[] = {
      {"5", false, formatted},
      // The plain editor, the formatter put aside, the typed text stored
      // as typed.
      {"6", false, ""},
      {"6", true, formatted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.edits ? " edits" : ""));
    kttest::ScopedEnv reported("KTFORMAT_FAKE_VERSION", c.version);
    kttest::ScopedEnv edits("KTFORMAT_FAKE_EDITS", c.edits ? "1" : nullptr);
    int32_t number = 1234;
    Panel* panel = panelNew(0x200, 1, 0, 5, 5, 30, 8, 0, kNoField, 0);
    PanelField* f =
        panelAddField(panel, kFieldInput, 0, FT_INT32, &number, 0, 2, 1, 10, 1, 0, 0, 0, 0, 0);
    f->picture = "Name:FMT_NUMBER";
    keys({'4', '2', kKeyEnter, kKeyEsc});
    panelRun(panel);
    panelFree(panel);
    EXPECT_EQ(number, 42);  // the fake's value: the number in its text
    EXPECT_EQ(calls(), c.calls);
  }
}

}  // namespace
