#include "ui/calc/calcfield.h"

#include <cstdlib>
#include <cstring>

#include "core/fieldtype.h"
#include "money/fdecfail.h"
#include "money/fdecimal_t.h"
#include "ui/calc/calcerror.h"
#include "ui/field/valvalue.h"

namespace {

// Raw FDecimal_t units in one exchanged number: money of FMoney's layout
// exchanges minor units (100 raw units), the others 10,000.
int rawDecimals(int type) { return type == FT_DOUBLEM || type == FT_DOUBLER ? 2 : 4; }

bool isMoney(int type) {
  return type == FT_DOUBLEM || type == FT_LDMON || type == FT_LDMONR || type == FT_DOUBLER;
}
bool isDouble(int type) { return type == FT_MONEY_OLD || type == FT_MONEYR_OLD; }
bool isExtended(int type) { return type == FT_LMONEY_OLD || type == FT_LMONEYR_OLD; }
bool isCalculated(int type) {
  return isMoney(type) || isDouble(type) || isExtended(type) || type == FT_NUMERIC;
}

Numeric96_t powerOfTen(int n) {
  Numeric96_t ten, out;
  numericFromInt(&ten, 10);
  numericPow(&out, &ten, n);
  return out;
}

void fromInt64(Numeric96_t* out, int64_t value, int decimals) {
  const auto bits = static_cast<uint64_t>(value);
  const uint32_t words[3] = {value < 0 ? 0xFFFFFFFFu : 0u, static_cast<uint32_t>(bits >> 32),
                             static_cast<uint32_t>(bits)};
  numericFromWords(out, static_cast<int16_t>(decimals), words, 3);
}

// The integer value x 10^decimals, within 64 bits (money kind 1 beyond).
int64_t toInt64(const Numeric96_t& value, int decimals) {
  uint32_t words[3];
  numericToWords(&value, decimals, words, 3);
  const auto bits = (static_cast<uint64_t>(words[1]) << 32) | words[2];
  const auto result = static_cast<int64_t>(bits);
  if (words[0] != (result < 0 ? 0xFFFFFFFFu : 0u)) fdecRaise(fdecErrOverflow);
  return result;
}

}  // namespace

Numeric96_t fieldToNumeric(const PanelField* field) {
  Numeric96_t result;
  numericZero(&result);
  const int type = field->valueType & kFtCodeMask;
  const void* p = field->value;
  if (!p || !isCalculated(type)) return result;
  const int scale = std::abs(field->length);
  calcGuard([&] {
    Numeric96_t n;
    if (isMoney(type)) {
      fromInt64(&n, valLoad<FDecimal_t>(p).value, rawDecimals(type));
    } else if (isDouble(type)) {
      numericFromDouble(&n, valLoad<double>(p));
    } else if (isExtended(type)) {
      numericFromDouble(&n, valDoubleOf(p, true));
    } else {
      result = valNumericOf(p, field->length, (field->valueType & kFtComputed) != 0);
      return;
    }
    if (scale != 0) {
      const Numeric96_t divisor = powerOfTen(scale);
      numericDiv(&n, &n, &divisor);
    }
    result = n;
  });
  return result;
}

bool numericToField(PanelField* field, const Numeric96_t& value) {
  const int type = field->valueType & kFtCodeMask;
  void* p = field->value;
  if (!p || !isCalculated(type)) return false;
  return calcGuard([&] {
    if (type == FT_NUMERIC) {
      if (field->valueType & kFtComputed) {
        std::memcpy(p, &value, sizeof value);
      } else {
        BtrDecimal packed;
        numericToBtrDecimal(&packed, &value, valNumericScale(field->length));
        std::memcpy(p, &packed, sizeof packed);
      }
      return;
    }
    Numeric96_t n = value;
    if (const int scale = std::abs(field->length); scale != 0) {
      const Numeric96_t factor = powerOfTen(scale);
      numericMul(&n, &n, &factor);
    }
    if (isMoney(type)) {
      const FDecimal_t raw{toInt64(n, rawDecimals(type))};
      std::memcpy(p, &raw, sizeof raw);
    } else if (isDouble(type)) {
      const double d = numericToDouble(&n);
      std::memcpy(p, &d, sizeof d);
    } else {
      Ext80 e;
      ext80FromDouble(numericToDouble(&n), &e);
      std::memcpy(p, &e, sizeof e);
    }
  });
}
