// The three error classes of Numeric96_t and the process-wide handlers that
// receive them.
//
// Each error carries the engine's operation code (0 "=", 1 "+", 2 "-", 3 "*",
// 4 "/", 5 "pow", 6 "pow10", 7 "conversion") and both operands; its message
// is the KTException text.  A handler returns an int that the reporting call
// passes back; the operation then goes on with what it has.  Handlers are
// swapped with the setters (which return the previous one) and restored by
// the caller; numericRegisterHandlers reinstates the defaults and is run at
// start-up.
#pragma once

#include <cstdint>
#include <string>

#include "core/ktexception.h"
#include "numeric/numeric96.h"

class __attribute__((visibility("default"))) Numeric96Err : public KTException {
 public:
  Numeric96Err(const char* message, int32_t op, const Numeric96_t& a, const Numeric96_t& b);
  Numeric96Err(const Numeric96Err& other);
  // The text of the operation code, "" for an unknown code.
  std::string numericErrOpText() const;

  int32_t op;
  Numeric96_t a, b;
};

class __attribute__((visibility("default"))) Numeric96InexactErr : public Numeric96Err {
  using Numeric96Err::Numeric96Err;
};
class __attribute__((visibility("default"))) Numeric96OverflowErr : public Numeric96Err {
  using Numeric96Err::Numeric96Err;
};
class __attribute__((visibility("default"))) Numeric96DivByZeroErr : public Numeric96Err {
  using Numeric96Err::Numeric96Err;
};

using NumericInexactHandler = int (*)(Numeric96InexactErr* error);
using NumericOverflowHandler = int (*)(Numeric96OverflowErr* error);
using NumericDivByZeroHandler = int (*)(Numeric96DivByZeroErr* error);

int numericIgnoreInexact(Numeric96InexactErr* error);
int numericThrowOverflow(Numeric96OverflowErr* error);
int numericThrowDivByZero(Numeric96DivByZeroErr* error);

NumericInexactHandler numericSetInexactHandler(NumericInexactHandler handler);
NumericOverflowHandler numericSetOverflowHandler(NumericOverflowHandler handler);
NumericDivByZeroHandler numericSetDivByZeroHandler(NumericDivByZeroHandler handler);
void numericRegisterHandlers();

// False while the inexact handler ignores every report (the default, or
// none), so that a report need not even be prepared.
bool numericInexactWanted();

// Build the error on the stack and call the current handler with it.
int numericRaiseInexact(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                        const char* message);
int numericRaiseOverflow(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                         const char* message);
int numericRaiseDivByZero(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                          const char* message);
