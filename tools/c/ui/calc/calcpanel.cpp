/*
 * Runs the calculator as a panel of three text fields over the process-wide state of calcState. A
 * global key enters at calcHook, which may load the current field into the operand, runs the panel
 * and writes a shown result back. During the run each key passes through calcKeyProc: typed
 * characters build a text that is parsed into the operand, other keys go to calcKey, and then the
 * shown texts are rebuilt and redrawn.
 */
#include "ui/calc/calcpanel.h"

#include <cstring>
#include <string>

#include "money/cp866lit.h"
#include "ui/calc/calcerror.h"
#include "ui/calc/calcfield.h"
#include "ui/calc/calcstate.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/refresh.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr int kBackspace = 8;
constexpr uint8_t kTypeString = 7;
constexpr uint32_t kDoubleFrame = 0x100;
constexpr uint32_t kNoFieldFocus = 0x10000000;
constexpr int kWidth = 36, kTextSize = 32;
constexpr auto kTitle = cp866Lit("Калькулятор");
constexpr auto kStatus = cp866Lit("~ESC~ Выход  ~Shift-F1~ Результат в поле");
constexpr auto kMemoryLabel = cp866Lit("Память");
constexpr auto kOperandLabel = cp866Lit("Число");
constexpr auto kResultLabel = cp866Lit("Итог");

// The panel's shown texts: the memory, the operand with its pending
// operator, and the result.
struct Shown {
  char memory[kTextSize];
  char operand[kTextSize];
  char result[kTextSize];
};

Shown shown;
// The digits typed so far of the operand being entered; empty when the
// next digit starts a new one.
std::string typed;

// Cuts a longer text to 31 characters; strncpy alone would leave such a text without its closing
// zero.
void setText(char* to, const std::string& text) {
  std::strncpy(to, text.c_str(), kTextSize - 1);
  to[kTextSize - 1] = 0;
}

void updateShown() {
  const CalcState& s = calcState();
  setText(shown.memory, numericToString(&s.memory));
  const std::string op = s.op ? std::string(1, s.op) + " " : "";
  // An operand being typed is shown as typed, so "12." keeps its point.
  setText(shown.operand, op + (typed.empty() ? numericToString(&s.current) : typed));
  setText(shown.result, s.shown ? numericToString(&s.display) : "");
}

bool typeDigit(int key) {
  const bool digit = key >= '0' && key <= '9';
  if (!digit && key != '.' && key != kBackspace) return false;
  CalcState& s = calcState();
  // Tab makes calcKey drop a shown result and zero the operand, so this key starts a new
  // calculation.
  if (s.shown) calcKey(kKeyTab);
  if (key == kBackspace) {
    if (!typed.empty()) typed.pop_back();
  } else if (key != '.' || typed.find('.') == std::string::npos) {
    typed += static_cast<char>(key);
  }
  // A digit the wide decimal cannot hold shows the overflow box and is
  // refused: the operand stays as it was.
  Numeric96_t value;
  // An empty text or a lone point counts as 0, so taking back the last digit leaves a zero
  // operand.
  if (calcGuard([&] { numericParse(&value, typed.empty() || typed == "." ? "0" : typed.c_str()); }))
    s.current = value;
  else if (key != kBackspace)
    typed.pop_back();
  // A second point is ignored above but still counts as taken.
  return true;
}

int runCalculator() {
  // 80 columns give 22, so the panel spans columns 22 to 57.
  const int x1 = (conState().cols - kWidth) / 2;
  Panel* panel = panelNewProc(kDoubleFrame, 3, 3, x1, 8, x1 + kWidth - 1, 14, calcKeyProc, 0, 0,
                              kNoField, kStatus.data(), kTitle.data());
  // The same answer as after Esc, so calcHook stores nothing.
  if (!panel) return -kKeyEsc;
  panel->style |= kNoFieldFocus;
  char* texts[] = {shown.memory, shown.operand, shown.result};
  const char* labels[] = {kMemoryLabel.data(), kOperandLabel.data(), kResultLabel.data()};
  for (int i = 0; i < 3; ++i) {
    panelAddLabel(panel, 0, labels[i], 2, i + 2);
    panelAddField(panel, kFieldInput, 0, kTypeString, texts[i], kTextSize, 10, i + 2, kWidth - 13,
                  1, 0, 0, 0, 0, 0);
  }
  // Digits from an earlier run must not continue into this one; the calculator's state itself is
  // kept between runs.
  typed.clear();
  updateShown();
  const int answer = panelRun(panel);
  uiRefresh();
  panelFree(panel);
  return answer;
}

}  // namespace

int calcKeyProc(Panel* panel, int key) {
  if (key == kKeyEsc || key == kKeyShiftF1) return -key;
  if (key == kKeyCtrlF1 || key == kKeyAltF1) return 0;
  if (!typeDigit(key)) {
    // A copy, because calcKey changes the state in place and the two are compared below. Storing
    // to memory changes none of the compared values, so the keys 12, m, 3 still type 123.
    const CalcState before = calcState();
    key = calcKey(key);
    const CalcState& after = calcState();
    if (before.op != after.op || before.shown != after.shown ||
        !numericEqual(&before.current, &after.current))
      typed.clear();
  }
  updateShown();
  panelRedrawFields(panel);
  return key;
}

int calcHook(Panel* panel, int key) {
  if (key != kKeyShiftF1 && key != kKeyCtrlF1 && key != kKeyAltF1) return key;
  PanelField* field = panel && panel->fieldCount ? panel->currentField : nullptr;
  CalcState& s = calcState();
  if (key == kKeyCtrlF1) {
    if (s.shown) calcKey(kKeyTab);
    if (field)
      s.current = fieldToNumeric(field);
    else
      numericZero(&s.current);
  }
  // Shift+F1 goes straight on to the store without a run; the other two keys get past here only
  // when the run ended by Shift+F1.
  if (key != kKeyShiftF1 && runCalculator() != -kKeyShiftF1) return key;
  if (field && (field->kind & kKindMask) == kFieldInput && s.shown) {
    numericToField(field, s.display);
    panelRedrawFields(panel);
  }
  return key;
}
