// The calculator's arithmetic failures as the user sees them: an overflow
// of the wide decimal, or an 8-byte money error of kind 1, shows
// "Переполнение!"; a zero divisor, or money kind 2, "Деление на ноль!"; any
// other money kind its own message.  calcGuard runs a step and answers
// false, after the box, when it failed.
#pragma once

#include <exception>

void calcShowFailure(const std::exception_ptr& failure);

template <typename Step>
bool calcGuard(Step step) {
  try {
    step();
    return true;
  } catch (...) {
    calcShowFailure(std::current_exception());
    return false;
  }
}
