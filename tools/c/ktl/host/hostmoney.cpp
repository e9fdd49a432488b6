// The money bridge of input fields (hostmoney.h).
#include "ktl/host/hostmoney.h"

#include <atomic>
#include <cstring>

#include "ktl/host/hosthelpers.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"
#include "numeric/ext80.h"

namespace {

constexpr int kRepDecimal = 0, kRepExtended = 1, kRepDouble = 2;
constexpr int kVersionEntry = 0, kRepresentationEntry = 5;
constexpr int kFirstVersionWithEntry = 2;

// -1 means not asked yet. Threads that meet here before the first answer is stored may each ask,
// and the last store wins.
std::atomic<int> representation{-1};

// An answer other than 0 or 2 becomes 1, so 7 or -5 both give 1. The result is therefore not
// negative and cannot be taken for the "not asked yet" mark.
int askRepresentation() {
  KtlProviderQuery query{"system", nullptr};
  if (!ktlHostMsg(kMsgFindProvider, &query) || !query.result) return kRepExtended;
  auto* const* table = static_cast<void* const*>(query.result);
  auto version = reinterpret_cast<int32_t (*)()>(table[kVersionEntry]);
  auto entry = reinterpret_cast<int32_t (*)()>(table[kRepresentationEntry]);
  if (!version || version() < kFirstVersionWithEntry || !entry) return kRepExtended;
  const int32_t r = entry();
  return r == kRepDecimal || r == kRepDouble ? r : kRepExtended;
}

}  // namespace

int hostMoneyRepresentation() {
  int r = representation.load();
  if (r < 0) {
    r = askRepresentation();
    representation.store(r);
  }
  return r;
}

void hostMoneyResetRepresentation() { representation.store(-1); }

bool moneyCellToDouble(const ScriptValue* cell, double* out) {
  if (!cell || !out) return false;
  if (cell->type == kValMoneyL) {
    Ext80 e;
    std::memcpy(&e, cell->bytes, sizeof e);
    *out = ext80ToDouble(&e);
    return true;
  }
  if (cell->type != kValMoney) return false;
  if (hostMoneyRepresentation() == kRepDouble) {
    *out = cell->d;
  } else {
    FDecimal_t f;
    std::memcpy(&f, cell->bytes, sizeof f);
    *out = moneyToDouble(&f);
  }
  return true;
}

bool moneyCellToFDecimal(const ScriptValue* cell, FDecimal_t* out) {
  if (!cell || !out) return false;
  // The decimal bytes are copied as they are, without a detour through double and its rounding.
  // MONEYL cells and MONEY cells holding a double take the longer way below.
  if (cell->type == kValMoney && hostMoneyRepresentation() != kRepDouble) {
    std::memcpy(out, cell->bytes, sizeof *out);
    return true;
  }
  double d = 0;
  if (!moneyCellToDouble(cell, &d)) return false;
  // The conversion goes into a local first, so a failing moneyFromDouble leaves the caller's value
  // as it was.
  FDecimal_t f{};
  if (!moneyFromDouble(d, &f)) return false;
  *out = f;
  return true;
}

void moneyCellFromDouble(ScriptValue* cell, double value) {
  if (!cell) return;
  // The cell is cleared while its old type still stands; each branch then sets both the type and
  // the payload.
  ktlValClear(cell);
  switch (hostMoneyRepresentation()) {
    case kRepDecimal: {
      FDecimal_t f{};
      moneyFromDouble(value, &f);
      cell->type = kValMoney;
      std::memcpy(cell->bytes, &f, sizeof f);
      return;
    }
    case kRepDouble:
      cell->type = kValMoney;
      cell->d = value;
      return;
    default: {
      Ext80 e;
      ext80FromDouble(value, &e);
      cell->type = kValMoneyL;
      std::memcpy(cell->bytes, &e, sizeof e);
      return;
    }
  }
}

// The value must not point into the cell itself, because the decimal branch clears the cell before
// it copies. A null value leaves the cell untouched.
void moneyCellFromFDecimal(ScriptValue* cell, const FDecimal_t* value) {
  if (!cell || !value) return;
  if (hostMoneyRepresentation() == kRepDecimal) {
    ktlValClear(cell);
    cell->type = kValMoney;
    std::memcpy(cell->bytes, value, sizeof *value);
    return;
  }
  moneyCellFromDouble(cell, moneyToDouble(value));
}
