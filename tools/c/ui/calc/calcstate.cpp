/*
 * Keeps the calculator's single state and carries out its keys. calcKey sorts a key into moves,
 * memory and clear commands or operators and changes the shared CalcState, while calcApply does
 * the arithmetic without touching it. An operator stays pending with its left operand until "=" or
 * the next operator brings the right one, so evaluation runs strictly left to right: 2 + 3 * 4 =
 * gives 20.
 */
#include "ui/calc/calcstate.h"

#include <cstring>

#include "money/cp866lit.h"
#include "ui/calc/calcerror.h"
#include "ui/con/keycodes.h"

namespace {

// Keys that leave the operand being typed.
constexpr int kMoves[] = {kKeyTab,   kKeyEnter, kKeyShiftTab, kKeyUp,       kKeyLeft,
                          kKeyRight, kKeyDown,  kKeyCtrlLeft, kKeyCtrlRight};

// The calculator's characters, the Cyrillic ones on the keys M, V, R, S and
// C of the Russian layout, in groups: store, recall, reset, clear, operators.
constexpr auto kChars = cp866Lit("mMмМьЬrRкКsSыЫcCсС+-*/%=");
// Each is the index just past its group in kChars, so a character added to a group shifts its
// bound and those after it.
constexpr int kStoreEnd = 6, kRecallEnd = 10, kResetEnd = 14, kClearEnd = 18;

Numeric96_t zero() {
  Numeric96_t n;
  numericZero(&n);
  return n;
}

bool isZero(const Numeric96_t& n) {
  const Numeric96_t z = zero();
  return numericEqual(&n, &z);
}

void clearResult(CalcState& s) {
  s.display = s.left = zero();
  s.shown = false;
  s.op = 0;
}

// The characters are compared unsigned, since CP866 letters lie above 127 and would be negative in
// a signed char.
int charIndex(int key) {
  for (int i = 0; kChars[i]; ++i)
    if (static_cast<uint8_t>(kChars[i]) == key) return i;
  return -1;
}

}  // namespace

CalcState& calcState() {
  static CalcState state{zero(), zero(), zero(), zero(), 0, false};
  return state;
}

Numeric96_t calcApply(char op, const Numeric96_t& left, const Numeric96_t& right) {
  Numeric96_t result = zero();
  if ((op == '/' || op == '%') && isZero(right)) return result;
  const bool ok = calcGuard([&] {
    switch (op) {
      case '+':
        numericAdd(&result, &left, &right);
        break;
      case '-':
        numericSub(&result, &left, &right);
        break;
      case '*':
        numericMul(&result, &left, &right);
        break;
      case '/':
        numericDiv(&result, &left, &right);
        break;
      case '%': {
        // For 7 % 3 the quotient 2.33... becomes 2, 2 x 3 is 6, and 7 - 6 leaves 1.
        Numeric96_t quotient;
        numericDiv(&quotient, &left, &right);
        numericRound(&quotient, &quotient, 0, 2, 0);
        numericMul(&quotient, &quotient, &right);
        numericSub(&result, &left, &quotient);
        break;
      }
    }
  });
  return ok ? result : zero();
}

int calcKey(int key) {
  CalcState& s = calcState();
  for (const int move : kMoves) {
    if (key != move) continue;
    if (s.shown) {
      clearResult(s);
      s.current = zero();
    }
    return key;
  }
  const int at = key > 255 ? -1 : charIndex(key);
  if (at < 0) return key;
  if (at < kStoreEnd) {
    s.memory = s.shown ? s.display : s.current;
  } else if (at < kRecallEnd) {
    if (s.shown) {
      clearResult(s);
      key = kKeyLeft;
    }
    s.current = s.memory;
  } else if (at < kResetEnd) {
    s.memory = zero();
  } else if (at < kClearEnd) {
    clearResult(s);
    s.current = zero();
    key = kKeyLeft;
  } else if (key == '=') {
    // A second "=" finds the result already shown and changes nothing.
    if (!s.shown && s.op) {
      s.display = calcApply(s.op, s.left, s.current);
      s.shown = true;
    }
  } else {
    // The shown result becomes the left operand: after 2 + 3 = the keys * 4 = give 20.
    if (s.shown) {
      s.left = s.display;
      s.shown = false;
      s.display = s.current = zero();
    } else {
      s.left = s.op ? calcApply(s.op, s.left, s.current) : s.current;
    }
    s.op = static_cast<char>(key);
    s.current = zero();
    key = kKeyLeft;
  }
  return key;
}
