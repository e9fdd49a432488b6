// The calculator's arithmetic: process-wide state in the wide decimal
// (memory, current operand, left operand, display, pending operator and
// whether a result is shown; all 0 and none at start) and the keys that
// work on it.  The calculator panel types digits into the current operand
// and redraws its fields after each key.
//
// calcApply (op, left, right): + - * / as the decimal's operations; "%"
// gives left - trunc(left / right) x right; "/" and "%" by a zero right
// give 0 silently.  Overflow and division failures show their box
// (calcerror.h) and give 0.
// calcKey (key): the moving keys (Tab, Enter, Shift+Tab, the arrows,
// Ctrl+Left/Right) clear a shown result; m M м М ь Ь store into the
// memory, r R к К recall it, s S ы Ы clear it, c C с С clear the rest;
// "=" computes the pending operation, + - * / % make it pending.  Answers
// the key passed on (331, Left, after the keys that start a new operand).
#pragma once

#include "numeric/numeric96.h"

struct CalcState {
  Numeric96_t memory;
  Numeric96_t current;
  Numeric96_t left;
  Numeric96_t display;
  char op;  // 0: none
  bool shown;
};

CalcState& calcState();
Numeric96_t calcApply(char op, const Numeric96_t& left, const Numeric96_t& right);
int calcKey(int key);
