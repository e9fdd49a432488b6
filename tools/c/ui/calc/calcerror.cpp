/*
 * Turns a caught arithmetic failure into a message box by throwing it again and sorting it by
 * type.
 */
#include "ui/calc/calcerror.h"

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96err.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

void calcShowFailure(const std::exception_ptr& failure) {
  const char* overflow = OEM("Переполнение!");
  const char* divByZero = OEM("Деление на ноль!");
  try {
    // The pointer must hold an exception. One of a type not caught below leaves this function, and
    // calcGuard with it.
    std::rethrow_exception(failure);
  } catch (const Numeric96OverflowErr&) {
    msgBoxf(1, "%s", overflow);
  } catch (const Numeric96DivByZeroErr&) {
    msgBoxf(1, "%s", divByZero);
  } catch (const FDecimal_Exception& e) {
    msgBoxf(1, "%s",
            e.kind == fdecErrOverflow    ? overflow
            : e.kind == fdecErrDivByZero ? divByZero
                                         : FDecimal_Exception::message(e.kind));
  }
}
