// FDecimal_Exception, the error hook and the one place every FDecimal error
// is thrown from.
#include <atomic>

#include "money/cp866lit.h"
#include "money/fdecimal_t.h"

namespace {

constexpr auto kOverflow = cp866Lit("Ошибка FDecimal: переполнение");
constexpr auto kDivByZero = cp866Lit("Ошибка FDecimal: деление на ноль");
constexpr auto kBadFormat = cp866Lit("Ошибка FDecimal: неверный формат денег");

// Read on every error from any thread; relaxed order is enough for a pointer
// that callers swap and restore around their own work.
std::atomic<FDecimalErrorHook> errorHook{nullptr};

}  // namespace

FDecimal_Exception::FDecimal_Exception(int k) noexcept : KTException(message(k)), kind(k) {}

FDecimal_Exception::~FDecimal_Exception() = default;

const char* FDecimal_Exception::message(int kind) noexcept {
  switch (kind) {
    case fdecErrOverflow:
      return kOverflow.data();
    case fdecErrDivByZero:
      return kDivByZero.data();
    case fdecErrBadFormat:
      return kBadFormat.data();
    default:
      return "Unknown FDecimal exception";
  }
}

FDecimalErrorHook fdecSetErrorHook(FDecimalErrorHook hook) noexcept {
  return errorHook.exchange(hook, std::memory_order_relaxed);
}

void fdecThrow(const FDecimal_Exception& e) {
  if (FDecimalErrorHook hook = errorHook.load(std::memory_order_relaxed))
    hook(e.kind, FDecimal_Exception::message(e.kind));
  throw e;
}
