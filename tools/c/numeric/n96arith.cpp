// Engine arithmetic, rounding and comparison.
#include <array>
#include <type_traits>

#include "numeric/n96internal.h"

namespace {

using u128 = unsigned __int128;

N96Hook gInexactHook = nullptr;
N96Hook gOverflowHook = nullptr;

// "decimal: <what> in <operation>", by report kind and operation code.
const char* const kMessages[2][9] = {
    {"decimal: inexact result in assignment", "decimal: inexact result in addition",
     "decimal: inexact result in subtraction", "decimal: inexact result in multiplication",
     "decimal: inexact result in division", "decimal: inexact result in power",
     "decimal: inexact result in scaling", "decimal: inexact result in conversion",
     "decimal: inexact result"},
    {"decimal: overflow in assignment", "decimal: overflow in addition",
     "decimal: overflow in subtraction", "decimal: overflow in multiplication",
     "decimal: overflow in division", "decimal: overflow in power", "decimal: overflow in scaling",
     "decimal: overflow in conversion", "decimal: overflow"},
};

int report(N96Hook hook, int kind, int32_t op, const N96Value& a, const N96Value& b) {
  if (!hook) return 0;
  N96Error error{op, a, b, kMessages[kind][op >= 0 && op < 8 ? op : 8]};
  return hook(&error);
}

u128 magnitude(__int128 m) { return m < 0 ? -static_cast<u128>(m) : static_cast<u128>(m); }

__int128 withSign(bool negative, u128 mag) {
  return negative ? -static_cast<__int128>(mag) : static_cast<__int128>(mag);
}

u128 pow10(int k) {
  u128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

int signOf(__int128 m) { return m < 0 ? -1 : m > 0; }

// The state rules shared by every two-operand operation: true when the states
// alone decide the result.
bool decidedByState(const N96Value& a, const N96Value& b, N96Value* out) {
  auto known = [](int32_t s) { return s == kN96Normal || s == kN96Null || s == kN96CtorError; };
  if (a.state == kN96Missing || b.state == kN96Missing) {
    *out = n96Constant(kN96Missing);
  } else if (!known(a.state) || !known(b.state)) {
    *out = n96Constant(kN96NaN);
  } else if (a.state == kN96CtorError || b.state == kN96CtorError) {
    *out = n96Constant(kN96CtorError);
  } else if (a.state == kN96Null) {
    *out = b;
  } else if (b.state == kN96Null) {
    *out = a;
  } else {
    return false;
  }
  return true;
}

// The operations the fitting needs, on a 256-bit magnitude and on one that
// fits 128 bits, which most results do and which the machine's own
// instructions handle.
int bitsOf(const N96Wide& w) { return wideBits(w); }
int bitsOf(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
  return hi ? 128 - __builtin_clzll(hi) : lo ? 64 - __builtin_clzll(lo) : 0;
}
bool isZero(const N96Wide& w) { return wideIsZero(w); }
bool isZero(u128 v) { return v == 0; }
uint64_t divSmall(N96Wide& w, uint64_t d) { return wideDivSmall(w, d); }
uint64_t divSmall(u128& v, uint64_t d) { return narrowDivSmall(v, d); }
bool fitsMantissa(const N96Wide& w) { return wideFitsMantissa(w); }
bool fitsMantissa(u128 v) { return v <= kN96MaxMagnitude; }
void addOne(N96Wide& w) { wideMulAdd(w, 1, 1); }
void addOne(u128& v) { ++v; }
u128 lowOf(const N96Wide& w) { return wideLow(w); }
u128 lowOf(u128 v) { return v; }

// Divides mag by 10^k; true when a non-zero digit was lost.
template <typename Mag>
bool dropDigits(Mag& mag, int k) {
  bool lost = false;
  while (k > 0 && !isZero(mag)) {
    const int step = k < 19 ? k : 19;
    uint64_t divisor = 1;
    for (int i = 0; i < step; ++i) divisor *= 10;
    lost |= divSmall(mag, divisor) != 0;
    k -= step;
  }
  return lost;
}

// Compares |a| and |b| after aligning their exponents; both are normal.
int compareMagnitudes(const N96Value& a, const N96Value& b) {
  N96Wide wa = wideFrom(magnitude(a.mantissa)), wb = wideFrom(magnitude(b.mantissa));
  const int d = a.exponent - b.exponent;
  // A non-zero mantissa scaled by more than 10^40 exceeds every mantissa.
  if (d > 0) {
    if (wideIsZero(wb)) return wideIsZero(wa) ? 0 : 1;
    if (d > 40) return -1;
    wideScale10(wb, d);
  } else if (d < 0) {
    if (wideIsZero(wa)) return wideIsZero(wb) ? 0 : -1;
    if (-d > 40) return 1;
    wideScale10(wa, -d);
  }
  return wideCompare(wa, wb);
}

int compareValues(const N96Value& a, const N96Value& b) {
  const int sa = signOf(a.mantissa), sb = signOf(b.mantissa);
  if (sa != sb) return sa < sb ? -1 : 1;
  const int c = compareMagnitudes(a, b);
  return sa < 0 ? -c : c;
}

// Turns the exact result (-1)^negative * mag / 10^exponent into a value:
// decimals are dropped, rounding half away from zero, while the mantissa needs
// more than 96 bits or the exponent is too large.  Rounding only needs the
// most significant dropped digit, so the digits are dropped one by one and the
// last one decides; a round-up that no longer fits drops one more digit.
// 10^k for k from 0 to 19.
constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

// What the digit-by-digit fitting below comes to for a 128-bit magnitude
// whose decimals suffice and whose exponent is in range: with k the fewest
// digits whose dropping leaves at most 2^95 - 1, the value is mag / 10^k,
// rounded up when the first dropped digit is 5 or more.  False when the
// fitting must run itself (too few decimals, or a round-up past the range).
bool fitShort(u128 mag, int64_t exponent, u128& out, int& dropped) {
  if (exponent > kN96MaxExponent) return false;
  int k = 0;
  // 2^95 * 10^k passes 2^128 from k = 10 on, so k stops there.
  for (u128 limit = kN96MaxMagnitude + 1; k < 10 && mag >= limit; limit *= 10) ++k;
  if (k > exponent) return false;
  if (k == 0) {
    out = mag, dropped = 0;
    return true;
  }
  const uint64_t rest = narrowDivSmall(mag, kPow10[k]);
  if (rest >= 5 * kPow10[k - 1]) {
    if (mag == kN96MaxMagnitude) return false;
    ++mag;
  }
  out = mag, dropped = k;
  return true;
}

template <typename Mag>
N96Value fit(bool negative, Mag mag, int64_t exponent, int32_t op, const N96Value& a,
             const N96Value& b) {
  if constexpr (std::is_same_v<Mag, u128>) {
    u128 m;
    int k;
    if (fitShort(mag, exponent, m, k)) {
      if (k) report(gInexactHook, 0, op, a, b);
      return N96Value{kN96Normal, static_cast<int32_t>(exponent - k), withSign(negative, m)};
    }
  }
  bool dropped = false;
  // Digits below the most significant dropped one never matter, so most of
  // them go at once: 2^95 has 29 digits, so a value of b bits has at least
  // floor((b - 96) * log10(2)) digits too many.
  int64_t bulk = (static_cast<int64_t>(bitsOf(mag)) - 96) * 30103 / 100000;
  if (exponent - kN96MaxExponent > bulk) bulk = exponent - kN96MaxExponent;
  if (bulk > exponent) bulk = exponent;
  if (bulk > 1) {
    dropDigits(mag, static_cast<int>(bulk - 1));
    exponent -= bulk - 1;
    dropped = true;
  }
  while ((!fitsMantissa(mag) || exponent > kN96MaxExponent) && exponent > 0) {
    const uint64_t digit = divSmall(mag, 10);
    --exponent;
    dropped = true;
    if (digit >= 5 && fitsMantissa(mag) && exponent <= kN96MaxExponent) addOne(mag);
  }
  if (!fitsMantissa(mag)) {
    report(gOverflowHook, 1, op, a, b);
    return n96Constant(kN96NaN);
  }
  if (dropped) report(gInexactHook, 0, op, a, b);
  return N96Value{kN96Normal, static_cast<int32_t>(exponent), withSign(negative, lowOf(mag))};
}

}  // namespace

void n96SetHooks(N96Hook inexact, N96Hook overflow) {
  gInexactHook = inexact;
  gOverflowHook = overflow;
}

int n96ReportOverflow(int32_t op, const N96Value& a, const N96Value& b) {
  return report(gOverflowHook, 1, op, a, b);
}

N96Value n96Fit(bool negative, N96Wide mag, int64_t exponent, int32_t op, const N96Value& a,
                const N96Value& b) {
  if (!mag.limb[2] && !mag.limb[3]) return fit(negative, wideLow(mag), exponent, op, a, b);
  return fit(negative, mag, exponent, op, a, b);
}

N96Value n96Fit(bool negative, u128 mag, int64_t exponent, int32_t op, const N96Value& a,
                const N96Value& b) {
  return fit(negative, mag, exponent, op, a, b);
}

N96Value n96Constant(int32_t state) { return N96Value{state, 0, 0}; }

N96Value n96Add(const N96Value& a, const N96Value& b, int32_t op) {
  N96Value decided;
  if (decidedByState(a, b, &decided)) return decided;
  if (a.mantissa == 0) return b;
  if (b.mantissa == 0) return a;
  const N96Value& hi = a.exponent >= b.exponent ? a : b;
  const N96Value& lo = a.exponent >= b.exponent ? b : a;
  const int d = hi.exponent - lo.exponent;
  // Up to 10^9 apart the exact sum stays below 2^126.
  if (d <= 9) {
    static constexpr int64_t kScale[10] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    const __int128 sum = hi.mantissa + lo.mantissa * kScale[d];
    return n96Fit(sum < 0, magnitude(sum), hi.exponent, op, a, b);
  }
  int64_t exponent = hi.exponent;
  N96Wide mh = wideFrom(magnitude(hi.mantissa)), ml = wideFrom(magnitude(lo.mantissa));
  if (d <= 30) {
    wideScale10(ml, d);
  } else {
    // The sum then has at least d digits, so at least d - 29 of them are
    // dropped: the larger-exponent operand is cut to that position, with one
    // sticky digit that marks whether anything non-zero was cut, which keeps
    // every rounding decision exact.
    const int cut = d - 29;
    const bool lost = dropDigits(mh, cut);
    wideMulAdd(mh, 10, lost ? 1 : 0);
    wideScale10(ml, 30);
    exponent = hi.exponent - cut + 1;
  }
  const bool nh = hi.mantissa < 0, nl = lo.mantissa < 0;
  if (nh == nl) return n96Fit(nh, wideAdd(mh, ml), exponent, op, a, b);
  const int c = wideCompare(mh, ml);
  if (c >= 0) return n96Fit(nh, wideSub(mh, ml), exponent, op, a, b);
  return n96Fit(nl, wideSub(ml, mh), exponent, op, a, b);
}

N96Value n96Mul(const N96Value& a, const N96Value& b, int32_t op) {
  N96Value decided;
  if (decidedByState(a, b, &decided)) return decided;
  const bool negative = (a.mantissa < 0) != (b.mantissa < 0);
  const u128 ma = magnitude(a.mantissa), mb = magnitude(b.mantissa);
  const int64_t exponent = static_cast<int64_t>(a.exponent) + b.exponent;
  // Two magnitudes of 64 bits make a product of 128.
  if (!(ma >> 64) && !(mb >> 64))
    return n96Fit(negative,
                  static_cast<u128>(static_cast<uint64_t>(ma)) * static_cast<uint64_t>(mb),
                  exponent, op, a, b);
  return n96Fit(negative, wideMul(ma, mb), exponent, op, a, b);
}

namespace {

// The quotient of two normal values, the divisor's magnitude non-zero;
// divmod(v, rest) answers v / divisor and sets rest to v % divisor.
template <typename DivMod>
N96Value divide(const N96Value& a, const N96Value& b, u128 divisor, int maxChunk, DivMod divmod) {
  const bool negative = (a.mantissa < 0) != (b.mantissa < 0);
  u128 r;
  u128 q = divmod(magnitude(a.mantissa), r);
  int exponent = a.exponent - b.exponent;
  // Below exponent 0 every further digit is part of the integral quotient.
  for (; exponent < 0; ++exponent) {
    u128 rest;
    q = q * 10 + divmod(r * 10, rest);
    r = rest;
    if (q > kN96MaxMagnitude) {
      report(gOverflowHook, 1, kN96OpDiv, a, b);
      return n96Constant(kN96NaN);
    }
  }
  // Up to maxChunk digits at a time while they fit (r * 10^maxChunk must fit
  // 128 bits); a chunk that ends the quotient leaves trailing zeros, which
  // go again.
  // (2^95 - 1) / 10^k: a quotient below it takes k more digits.
  static constexpr auto kRoom = [] {
    std::array<u128, 20> room{};
    for (int k = 0; k < 20; ++k) room[k] = kN96MaxMagnitude / kPow10[k];
    return room;
  }();
  for (;;) {
    int k = maxChunk;
    while (k > 1 && q >= kRoom[k]) --k;
    if (r == 0 || k == 1 || exponent + k > kN96MaxExponent) break;
    q = q * kPow10[k] + divmod(r * kPow10[k], r);
    exponent += k;
    for (int i = 0; r == 0 && i < k - 1 && q % 10 == 0; ++i) {
      q /= 10;
      --exponent;
    }
  }
  for (; r != 0 && exponent < kN96MaxExponent; ++exponent) {
    u128 rest;
    const u128 next = q * 10 + divmod(r * 10, rest);
    if (next > kN96MaxMagnitude) break;
    q = next;
    r = rest;
  }
  if (r != 0) {
    if (2 * r >= divisor) {
      if (q < kN96MaxMagnitude) {
        ++q;
      } else if (exponent == 0) {
        report(gOverflowHook, 1, kN96OpDiv, a, b);
        return n96Constant(kN96NaN);
      } else {
        const unsigned digit = static_cast<unsigned>(q % 10);
        q = q / 10 + (digit >= 5);
        --exponent;
      }
    }
    report(gInexactHook, 0, kN96OpDiv, a, b);
  }
  return N96Value{kN96Normal, exponent, withSign(negative, q)};
}

}  // namespace

N96Value n96Div(const N96Value& a, const N96Value& b) {
  N96Value decided;
  if (decidedByState(a, b, &decided)) return decided;
  if (b.mantissa == 0) return n96Constant(kN96NaN);
  const u128 divisor = magnitude(b.mantissa);
  // A divisor of 64 bits divides with the machine's own instruction.
  if (!(divisor >> 64)) {
    // r < divisor < 2^64, so r * 10^19 fits 128 bits and each chunk one divide.
    return divide(a, b, divisor, 19, [d = static_cast<uint64_t>(divisor)](u128 v, u128& rest) {
      rest = narrowDivSmall(v, d);
      return v;
    });
  }
  // r < 2^95, so r * 10^9 < 2^125.
  return divide(a, b, divisor, 9, [divisor](u128 v, u128& rest) {
    rest = v % divisor;
    return v / divisor;
  });
}

N96Value n96Abs(const N96Value& a) {
  if (a.state != kN96Normal) return a;
  return N96Value{kN96Normal, a.exponent, static_cast<__int128>(magnitude(a.mantissa))};
}

N96Value n96Round(const N96Value& a, int decimals, int method, int roundDigit) {
  if (decimals < 0) decimals = 0;
  if (a.state != kN96Normal || a.exponent <= decimals) return a;
  u128 m = magnitude(a.mantissa);
  // 2^95 has 29 digits: dropping more than 30 leaves nothing.
  const int drop = a.exponent - decimals;
  unsigned first = 0;  // the most significant dropped digit
  bool rest = false;   // whether any less significant dropped digit is non-zero
  if (drop > 30) {
    rest = m != 0;
    m = 0;
  } else if (drop <= 20) {
    rest = narrowDivSmall(m, kPow10[drop - 1]) != 0;
    first = static_cast<unsigned>(narrowDivSmall(m, 10));
  } else {
    const u128 below = pow10(drop - 1);
    rest = m % below != 0;
    m /= below;
    first = static_cast<unsigned>(m % 10);
    m /= 10;
  }
  bool up;
  switch (method) {
    case 1:
      up = first != 0 || rest;
      break;
    case 2:
      up = false;
      break;
    case 3:
      up = first > 5 || (first == 5 && (rest || (m & 1)));
      break;
    default:
      up = static_cast<int>(first) > roundDigit;
      break;
  }
  return N96Value{kN96Normal, decimals, withSign(a.mantissa < 0, m + up)};
}

__int128 n96Scale10(__int128 mantissa, int k) {
  if (mantissa == 0 || k <= 0) return mantissa;
  N96Wide w = wideFrom(magnitude(mantissa));
  if (k > 30 || !wideScale10(w, k) || !wideFitsMantissa(w)) return kN96OverflowMarker;
  return withSign(mantissa < 0, wideLow(w));
}

bool n96Equal(const N96Value& a, const N96Value& b) {
  if (a.state != b.state) return false;
  if (a.state != kN96Normal) return true;
  return compareValues(a, b) == 0;
}

bool n96Less(const N96Value& a, const N96Value& b) {
  if (a.state != kN96Normal || b.state != kN96Normal) return false;
  return compareValues(a, b) < 0;
}
