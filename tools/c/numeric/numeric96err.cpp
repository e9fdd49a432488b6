/*
 * Keeps three plain global function pointers, one per error class, whose initial values ignore
 * inexact results and throw on overflow and division by zero. A report goes from a raise function
 * to the handler installed at that moment and comes back as the handler's int or as an exception.
 * The pointers belong to the whole process, not to a thread.
 */
#include "numeric/numeric96err.h"

namespace {

NumericInexactHandler gInexact = numericIgnoreInexact;
NumericOverflowHandler gOverflow = numericThrowOverflow;
NumericDivByZeroHandler gDivByZero = numericThrowDivByZero;

}  // namespace

Numeric96Err::Numeric96Err(const char* message, int32_t op, const Numeric96_t& a,
                           const Numeric96_t& b)
    : KTException(message), op(op), a(a), b(b) {}

Numeric96Err::Numeric96Err(const Numeric96Err& other)
    : KTException(other), op(other.op), a(other.a), b(other.b) {}

std::string Numeric96Err::numericErrOpText() const {
  static const char* const kTexts[] = {"=", "+", "-", "*", "/", "pow", "pow10", "conversion"};
  // The range test guards the table lookup: 5 gives "pow", while -1 or 8 gives "".
  return op >= 0 && op < 8 ? kTexts[op] : "";
}

int numericIgnoreInexact(Numeric96InexactErr*) { return 0; }
// Throws a copy, because the error pointed to is a local of the raise function and dies when the
// stack unwinds.
int numericThrowOverflow(Numeric96OverflowErr* error) { throw Numeric96OverflowErr(*error); }
int numericThrowDivByZero(Numeric96DivByZeroErr* error) { throw Numeric96DivByZeroErr(*error); }

NumericInexactHandler numericSetInexactHandler(NumericInexactHandler handler) {
  NumericInexactHandler old = gInexact;
  gInexact = handler;
  return old;
}

NumericOverflowHandler numericSetOverflowHandler(NumericOverflowHandler handler) {
  NumericOverflowHandler old = gOverflow;
  gOverflow = handler;
  return old;
}

NumericDivByZeroHandler numericSetDivByZeroHandler(NumericDivByZeroHandler handler) {
  NumericDivByZeroHandler old = gDivByZero;
  gDivByZero = handler;
  return old;
}

// Compares addresses, so a handler other than numericIgnoreInexact counts as wanted even if it
// does nothing.
bool numericInexactWanted() { return gInexact && gInexact != numericIgnoreInexact; }

// A handler set to null reports nothing: the operation goes on.  The
// default inexact handler ignores its error, which is then not even built.
int numericRaiseInexact(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                        const char* message) {
  if (!numericInexactWanted()) return 0;
  Numeric96InexactErr error(message, op, a, b);
  return gInexact(&error);
}

int numericRaiseOverflow(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                         const char* message) {
  Numeric96OverflowErr error(message, op, a, b);
  return gOverflow ? gOverflow(&error) : 0;
}

int numericRaiseDivByZero(int32_t op, const Numeric96_t& a, const Numeric96_t& b,
                          const char* message) {
  Numeric96DivByZeroErr error(message, op, a, b);
  // With a null handler the result is 0 and the caller carries on.
  return gDivByZero ? gDivByZero(&error) : 0;
}
