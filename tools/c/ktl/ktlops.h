// Operators on value cells: one rule table per two-operand operator,
// searched in order for the first rule of the operands' types (a rule of
// mode 1 only in money mode 1).  Without one the operand of lower
// promotion weight (the type table's first column, the second in money
// mode 2; the left on equal weights) is converted to the other's type and
// the search repeated; still none raises runtime error 37.  A rule writes
// the result into the left cell.  Unary operators search once; none raises
// error 36.
//
// Integer arithmetic wraps; INTEGER and BIGINT division truncates, a zero
// divisor raises error 48, the smallest value divided by -1 is itself.
// DOUBLE faults raise error 42 while the state runs (ktlcast.h); money and
// NUMERIC failures error 64.  Strings compare by their bytes, unsigned.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"

struct ScriptThreadState;

// Operator codes (the parser's tokens).
inline constexpr int kOpAdd = 15;
inline constexpr int kOpSub = 16;
inline constexpr int kOpMul = 19;
inline constexpr int kOpDiv = 20;
inline constexpr int kOpEq = 23;
inline constexpr int kOpNe = 24;
inline constexpr int kOpLt = 27;
inline constexpr int kOpGt = 28;
inline constexpr int kOpLe = 29;
inline constexpr int kOpGe = 30;
inline constexpr int kOpAnd = 31;
inline constexpr int kOpOr = 32;
inline constexpr int kOpNot = 34;
// Target of ktlValSetAs: the money type of the mode (NUMERIC in mode 2).
inline constexpr int kValMoneyOfMode = 99;

using ScriptOpFn = void (*)(ScriptValue* left, ScriptValue* right, ScriptThreadState* state);
struct ScriptOpRule {
  uint8_t mode;  // 0 every money mode, 1 money mode 1 only
  uint8_t left;
  uint8_t right;
  ScriptOpFn handler;
};

using ScriptUnaryFn = void (*)(ScriptValue* cell, ScriptThreadState* state);
struct ScriptUnaryRule {
  uint8_t mode;
  uint8_t type;
  ScriptUnaryFn handler;
};

// An operator's table in its order (null and 0 for a code without one);
// the unary tables of minus (op 16) and of NOT (any other code).
const ScriptOpRule* ktlOpRules(int op, int* count);
const ScriptUnaryRule* ktlUnaryRules(int op, int* count);

// The result is in left; false when an error was raised and came back.
bool ktlBinaryOp(int op, ScriptValue* left, ScriptValue* right, ScriptThreadState* state);
bool ktlBinaryOpCur(int op, ScriptValue* left, ScriptValue* right);
// The two top cells of the value stack, the lower one left; the top is
// popped and cleared.
bool ktlStackBinaryOp(int op, ScriptThreadState* state);
// Minus (op 16) or NOT (any other code, 34 from the parser: the cell is
// made BOOL first).
bool ktlStackUnaryOp(int op, ScriptThreadState* state);
bool ktlUnaryOpIn(int op, const ScriptUnaryRule* rules, int count, ScriptValue* cell,
                  ScriptThreadState* state);
// The top cell == BOOL true; the top becomes the BOOL answer.
uint8_t ktlStackIsTrue(ScriptThreadState* state);
// a < b by the < table; the answer is left in a.
bool ktlValLess(ScriptValue* a, ScriptValue* b);

// The cell (cleared first) set from a native value of the native type,
// then converted to the target (kValMoneyOfMode: the mode's money type);
// false and the cell cleared when no conversion applies.
bool ktlValSetAs(ScriptValue* cell, int target, int nativeType, const void* native);
// The native value of the cell as the type, through a converted copy in
// the spare cell; false (nothing written) when no conversion applies.  A
// converted text stays in the spare cell until its next use.
bool ktlValGetAs(const ScriptValue* cell, int type, void* native);
// The low word of an INTEGER or BIGINT cell, else 0.
int32_t ktlValIntOf(const ScriptValue* cell);
