// Making Numeric96_t values and converting them to integers, words and
// floating values.
#include <cmath>
#include <cstdio>

#include "numeric/numeric96.h"
#include "numeric/numeric96err.h"
#include "numeric/numericbridge.h"

namespace {

using u128 = unsigned __int128;

// The exponent counts decimal places: mantissa 150 with exponent 2 is 1.50. The mantissa is not
// range-checked here, so callers must pass one that fits in 96 signed bits.
void setNormal(Numeric96_t* out, int16_t exponent, __int128 mantissa) {
  numericFromEngine(N96Value{kN96Normal, exponent, mantissa}, out);
}

// The bounds are symmetric, plus or minus 2^95 - 1 with 12 decimals, so negating one gives the
// other.
Numeric96_t bound(bool max) {
  Numeric96_t v;
  const __int128 m = static_cast<__int128>((static_cast<u128>(1) << 95) - 1);
  setNormal(&v, 12, max ? m : -m);
  return v;
}

Numeric96_t nullValue() {
  Numeric96_t v{};
  v.state = kNumericNull;
  return v;
}

}  // namespace

// Exponent and words keep their old contents, so the state must be looked at before they are used.
void numericInit(Numeric96_t* v) {
  v->reserved = 0;
  v->state = kNumericNull;
}

void numericZero(Numeric96_t* out) {
  static const Numeric96_t zero{};
  *out = zero;
}

void numericFromLong(Numeric96_t* out, int32_t value) { setNormal(out, 0, value); }
void numericFromInt(Numeric96_t* out, int32_t value) { setNormal(out, 0, value); }
void numericFromLongExp(Numeric96_t* out, int32_t mantissa, int16_t exponent) {
  setNormal(out, exponent, mantissa);
}
void numericFromInt64(Numeric96_t* out, int64_t value) { setNormal(out, 0, value); }

// Takes a two's complement integer of n words, most significant first, already scaled by the
// exponent. No words at all give null, and a number too wide for 96 bits gives NaN.
void numericFromWords(Numeric96_t* out, int16_t exponent, const uint32_t* words, int n) {
  if (n <= 0) {
    out->state = kNumericNull;
    return;
  }
  const int first = n > 3 ? n - 3 : 0;
  // With more than three words the leading ones may only repeat the sign of the first kept word.
  // For n = 5, words 2 to 4 are kept and words 0 and 1 must equal this extension.
  const uint32_t extension = (words[first] & 0x80000000u) ? 0xFFFFFFFFu : 0;
  for (int i = 0; i < first; ++i) {
    if (words[i] != extension) {
      out->state = kNumericNaN;
      return;
    }
  }
  const uint32_t fill = (words[0] & 0x80000000u) ? 0xFFFFFFFFu : 0;
  out->reserved = 0;
  out->state = kNumericNormal;
  out->exponent = exponent;
  for (int i = 0; i < 3; ++i) {
    // Right-aligns a short input and fills the front with its sign. For n = 2, src runs -1, 0, 1,
    // so the first word is the fill and the other two are copied.
    const int src = first + i - (3 - (n - first));
    out->words[i] = src >= first ? words[src] : fill;
  }
}

void numericFromDouble(Numeric96_t* out, double value) {
  numericFromEngine(n96FromDouble(value), out);
}
void numericFromLongDouble(Numeric96_t* out, long double value) {
  numericFromEngine(n96FromLongDouble(value), out);
}

void numericNull(Numeric96_t* out) { numericFromEngine(n96Constant(kN96Null), out); }
void numericMissing(Numeric96_t* out) { numericFromEngine(n96Constant(kN96Missing), out); }
void numericNaN(Numeric96_t* out) { numericFromEngine(n96Constant(kN96NaN), out); }

void numericMaxValue(Numeric96_t* out) {
  static const Numeric96_t v = bound(true);
  *out = v;
}
void numericMinValue(Numeric96_t* out) {
  static const Numeric96_t v = bound(false);
  *out = v;
}
// Unlike numericZero, this zero carries 12 decimals.
void numericZero12(Numeric96_t* out) {
  static const Numeric96_t v = [] {
    Numeric96_t z;
    setNormal(&z, 12, 0);
    return z;
  }();
  *out = v;
}

// The state is not looked at, so a caller must sort out null and NaN first.
double numericToDouble(const Numeric96_t* v) {
  return static_cast<double>(numericMantissa(*v)) / std::pow(10.0, v->exponent);
}

long double numericToLongDouble(const Numeric96_t* v) {
  return static_cast<long double>(numericMantissa(*v)) / std::pow(10.0L, v->exponent);
}

int64_t numericToInt64(const Numeric96_t* v, int method, int roundDigit) {
  const N96Value r = n96Round(numericToEngine(*v), 0, method, roundDigit);
  // Keeps the low 64 bits of the rounded mantissa, so larger values come back modulo 2^64 without
  // a report.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<u128>(r.mantissa)));
}

int32_t numericToLong(const Numeric96_t* v, int method, int roundDigit) {
  // Narrows once more, modulo 2^32: 4294967301 becomes 5.
  return static_cast<int32_t>(static_cast<uint32_t>(numericToInt64(v, method, roundDigit)));
}

void numericToWords(const Numeric96_t* v, int decimals, uint32_t* words, int n) {
  // A value that is not normal leaves words untouched.
  if (v->state != kNumericNormal) return;
  const Numeric96_t none = nullValue();
  char message[64];
  if (decimals)
    std::snprintf(message, sizeof message, "overflow in assignment to int%u(%d)", 32u * n,
                  decimals);
  else
    std::snprintf(message, sizeof message, "overflow in assignment to int%u", 32u * n);
  const N96Value e = numericToEngine(*v);
  __int128 m = e.mantissa;
  if (e.exponent < decimals) {
    // Brings the value to the wanted decimals: 1.5 with decimals 4 becomes 15 * 10^3 = 15000.
    m = n96Scale10(m, decimals - e.exponent);
    if (m == kN96OverflowMarker) numericRaiseOverflow(kN96OpAssign, none, *v, message);
  } else if (e.exponent > decimals) {
    m = n96Round(e, decimals, 0, 4).mantissa;
  }
  // Tested after the scaling, so an overflow there is reported even when no word is to be written.
  if (n <= 0) return;
  const u128 bits = static_cast<u128>(m);
  const uint32_t w[3] = {static_cast<uint32_t>(bits >> 64), static_cast<uint32_t>(bits >> 32),
                         static_cast<uint32_t>(bits)};
  if (n >= 3) {
    // Wider targets get the sign in front: for n = 4, word 0 is the extension and words 1 to 3
    // hold the mantissa.
    const uint32_t extension = (w[0] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    for (int i = 0; i < n - 3; ++i) words[i] = extension;
    for (int i = 0; i < 3; ++i) words[n - 3 + i] = w[i];
    return;
  }
  // One or two words: what is dropped must be the sign extension of the
  // first kept word's sign, which must be the value's sign.
  const uint32_t extension = (w[0] & 0x80000000u) ? 0xFFFFFFFFu : 0;
  for (int i = 0; i < 3 - n; ++i) {
    if (w[i] != extension) {
      numericRaiseOverflow(kN96OpAssign, none, *v, message);
      break;
    }
  }
  // Catches what the loop cannot: 3000000000 into one word drops only zero words, but the kept
  // 0xB2D05E00 would read as negative.
  if ((w[3 - n] ^ w[0]) & 0x80000000u) numericRaiseOverflow(kN96OpAssign, none, *v, message);
  // Reached after an overflow only if the handler returned; the low words are then stored as they
  // are.
  for (int i = 0; i < n; ++i) words[i] = w[3 - n + i];
}
