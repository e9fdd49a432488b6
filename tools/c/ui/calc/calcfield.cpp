/*
 * Converts a field's stored bytes to the calculator's wide decimal and back. Both directions first
 * turn the type byte into a storage form and a scaling rule. Reading then loads the raw number and
 * divides it by a power of ten, while writing multiplies by the same power and stores, so a change
 * to one direction needs its counterpart in the other. The packed decimal goes its own way in
 * both, since it depends on the field's length and computed flag. The conversions run inside
 * calcGuard, whose answer tells whether they succeeded.
 */
#include "ui/calc/calcfield.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/fieldtype.h"
#include "money/fdecfail.h"
#include "money/fdecimal_t.h"
#include "ui/calc/calcerror.h"
#include "ui/field/valvalue.h"

namespace {

// How a numeric field type holds its value, and when its length word
// scales it: integers and money by their implied decimals, FT_DOUBLE and
// FT_LDOUBLE only below 0 (0 and above are the decimals shown), the other
// floating types and FT_DECIMAL never.
enum class Store : uint8_t {
  none,
  int16,
  int32,
  uint8,
  int64,
  float32,
  float64,
  ext80,
  money,
  fdec,
  numeric
};
enum class Scale : uint8_t { never, always, negative };

struct Form {
  Store store;
  Scale scale;
};

// The code bits choose the case; the computed flag matters only to FT_LDOUBLE here, which is held
// as a double when computed and as 80 bits otherwise. A code without a case gets Store::none,
// which both public functions treat as not numeric.
Form formOf(uint8_t valueType) {
  const bool computed = valueType & kFtComputed;
  switch (valueType & kFtCodeMask) {
    case FT_INT16:
      return {Store::int16, Scale::always};
    case FT_INT32:
      return {Store::int32, Scale::always};
    case FT_UCHR:
      return {Store::uint8, Scale::always};
    case FT_INT64:
      return {Store::int64, Scale::always};
    case FT_FLOAT:
    case FT_FLOATG:
      return {Store::float32, Scale::never};
    case FT_DOUBLEG:
      return {Store::float64, Scale::never};
    case FT_DOUBLE:
      return {Store::float64, Scale::negative};
    case FT_LDOUBLE:
      return {computed ? Store::float64 : Store::ext80, Scale::negative};
    case FT_DOUBLEM:
    case FT_DOUBLER:
      return {Store::money, Scale::always};
    case FT_LDMON:
    case FT_LDMONR:
      return {Store::fdec, Scale::always};
    case FT_DECIMAL:
      return {Store::fdec, Scale::never};
    case FT_MONEY_OLD:
    case FT_MONEYR_OLD:
      return {Store::float64, Scale::always};
    case FT_LMONEY_OLD:
    case FT_LMONEYR_OLD:
      return {Store::ext80, Scale::always};
    case FT_NUMERIC:
      return {Store::numeric, Scale::never};
    default:
      return {Store::none, Scale::never};
  }
}

// The power of ten that divides the stored number, 0 for none.
int scaleOf(const Form& form, int32_t length) {
  switch (form.scale) {
    case Scale::always:
      // The sign is ignored: an int32 of 12345 stands for 123.45 with length 2 and with length -2
      // alike.
      return std::abs(length);
    case Scale::negative:
      // Length -2 answers 2, while length 2 answers 0 and leaves the number as stored.
      return length < 0 ? -length : 0;
    case Scale::never:
      break;
  }
  return 0;
}

// Raw FDecimal_t units in one exchanged number: money of FMoney's layout
// exchanges minor units (100 raw units), the others 10,000.
int rawDecimals(Store store) { return store == Store::money ? 2 : 4; }

Numeric96_t powerOfTen(int n) {
  Numeric96_t ten, out;
  numericFromInt(&ten, 10);
  numericPow(&out, &ten, n);
  return out;
}

// Spreads the value over three 32-bit words, highest first, the top one filled with the sign: -5
// becomes FFFFFFFF, FFFFFFFF, FFFFFFFB. The decimals place the point, so 12345 with 2 decimals
// reads as 123.45.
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
  // The value fits 64 bits only if the top word merely repeats the sign of the lower two. 2^63,
  // for instance, leaves a top word of 0 while the result turns negative, so the two disagree and
  // the overflow is raised.
  if (words[0] != (result < 0 ? 0xFFFFFFFFu : 0u)) fdecRaise(fdecErrOverflow);
  return result;
}

// The rounded integer value within the limits of T (money kind 1 beyond).
template <class T>
T toInteger(const Numeric96_t& value) {
  // Rounding comes first, so the limits of T apply to the rounded number; for uint8_t both -1 and
  // 256 are refused.
  const int64_t n = toInt64(value, 0);
  if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
    fdecRaise(fdecErrOverflow);
  return static_cast<T>(n);
}

template <class T>
void put(void* p, const T& value) {
  // Copied as bytes, so p need not be aligned for T.
  std::memcpy(p, &value, sizeof value);
}

// The stored number as a decimal, before scaling.
Numeric96_t load(Store store, const void* p) {
  Numeric96_t n;
  switch (store) {
    case Store::int16:
      fromInt64(&n, valLoad<int16_t>(p), 0);
      break;
    case Store::int32:
      fromInt64(&n, valLoad<int32_t>(p), 0);
      break;
    case Store::uint8:
      fromInt64(&n, valLoad<uint8_t>(p), 0);
      break;
    case Store::int64:
      fromInt64(&n, valLoad<int64_t>(p), 0);
      break;
    case Store::float32:
      numericFromDouble(&n, valLoad<float>(p));
      break;
    case Store::float64:
      numericFromDouble(&n, valLoad<double>(p));
      break;
    case Store::ext80:
      numericFromDouble(&n, valDoubleOf(p, true));
      break;
    case Store::money:
    case Store::fdec:
      // A raw 1234500 loads as 12345 minor units for money (2 decimals) but as 123.45 for fdec (4
      // decimals); a money length of 2 then brings the first to 123.45 as well.
      fromInt64(&n, valLoad<FDecimal_t>(p).value, rawDecimals(store));
      break;
    // fieldToNumeric deals with both forms before it loads; the zero keeps n defined.
    case Store::numeric:
    case Store::none:
      numericZero(&n);
      break;
  }
  return n;
}

// Each case finishes its conversion before put touches the field, so one that raises leaves the
// old bytes in place. The integer and FDecimal_t forms pass the 64-bit check of toInt64, the
// floating ones go through double.
void store(Store store, void* p, const Numeric96_t& n) {
  switch (store) {
    case Store::int16:
      put(p, toInteger<int16_t>(n));
      break;
    case Store::int32:
      put(p, toInteger<int32_t>(n));
      break;
    case Store::uint8:
      put(p, toInteger<uint8_t>(n));
      break;
    case Store::int64:
      put(p, toInt64(n, 0));
      break;
    case Store::float32:
      put(p, static_cast<float>(numericToDouble(&n)));
      break;
    case Store::float64:
      put(p, numericToDouble(&n));
      break;
    case Store::ext80: {
      Ext80 e;
      ext80FromDouble(numericToDouble(&n), &e);
      put(p, e);
      break;
    }
    case Store::money:
    case Store::fdec:
      put(p, FDecimal_t{toInt64(n, rawDecimals(store))});
      break;
    case Store::numeric:
    case Store::none:
      break;
  }
}

}  // namespace

Numeric96_t fieldToNumeric(const PanelField* field) {
  Numeric96_t result;
  // Zero from the start and assigned only when the whole conversion is through, so a failure
  // midway answers 0 and not an unscaled number.
  numericZero(&result);
  const Form form = formOf(field->valueType);
  const void* p = field->value;
  if (!p || form.store == Store::none) return result;
  calcGuard([&] {
    if (form.store == Store::numeric) {
      result = valNumericOf(p, field->length, (field->valueType & kFtComputed) != 0);
      return;
    }
    Numeric96_t n = load(form.store, p);
    if (const int scale = scaleOf(form, field->length); scale != 0) {
      const Numeric96_t divisor = powerOfTen(scale);
      numericDiv(&n, &n, &divisor);
    }
    result = n;
  });
  return result;
}

bool numericToField(PanelField* field, const Numeric96_t& value) {
  const Form form = formOf(field->valueType);
  void* p = field->value;
  // Refused before the guard, so no box is shown for these.
  if (!p || form.store == Store::none) return false;
  return calcGuard([&] {
    if (form.store == Store::numeric) {
      // A computed field holds the wide decimal itself; otherwise the value is packed at the scale
      // taken from the length word.
      if (field->valueType & kFtComputed) {
        put(p, value);
      } else {
        BtrDecimal packed;
        numericToBtrDecimal(&packed, &value, valNumericScale(field->length));
        put(p, packed);
      }
      return;
    }
    Numeric96_t n = value;
    // Undoes the division of fieldToNumeric: 123.45 goes into an int32 of length 2 as 12345.
    // Multiplying before the store keeps the implied decimals from being rounded away.
    if (const int scale = scaleOf(form, field->length); scale != 0) {
      const Numeric96_t factor = powerOfTen(scale);
      numericMul(&n, &n, &factor);
    }
    store(form.store, p, n);
  });
}
