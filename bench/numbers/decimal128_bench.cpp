// GCC's _Decimal128 (BID arithmetic in libgcc) over the operands of
// decimaloperands.h, beside Numeric96_t: add, multiply, divide, round to 2
// decimals half away from zero, text to value and back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "decimaloperands.h"

// libgcc's rounding mode for decimal arithmetic: 0 to nearest even, 4 to
// nearest with ties away from zero.
extern "C" int __dfp_set_round(int mode);

namespace {

// _Decimal128; C++ has no keyword for the type.
typedef float Dec128 __attribute__((mode(TD)));
using u128 = unsigned __int128;

constexpr int kBias = 6176;
constexpr u128 kSign = static_cast<u128>(1) << 127;
constexpr u128 kCoefficient = (static_cast<u128>(1) << 113) - 1;

u128 bitsOf(Dec128 d) {
  u128 b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

Dec128 fromBits(u128 b) {
  Dec128 d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

// libgcc converts no text and glibc's printf and strtod know no decimal
// types, so text goes straight to and from the BID fields: the sign, the
// exponent (biased by 6176) and the coefficient below 2^113.  Plain decimal
// text of at most 34 digits; nothing else is checked.
Dec128 fromText(const char* s) {
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  u128 coefficient = 0;
  int exponent = 0;
  bool point = false;
  for (; *s; ++s) {
    if (*s == '.') {
      point = true;
      continue;
    }
    coefficient = coefficient * 10 + static_cast<unsigned>(*s - '0');
    exponent -= point;
  }
  return fromBits((negative ? kSign : 0) | static_cast<u128>(exponent + kBias) << 113 |
                  coefficient);
}

// Finite values whose coefficient has the short form, which is every value
// the arithmetic here makes.
std::string toText(Dec128 d) {
  const u128 b = bitsOf(d);
  u128 coefficient = b & kCoefficient;
  const int exponent = static_cast<int>((b >> 113) & 0x3FFF) - kBias;
  char digits[48];  // least significant first
  int n = 0;
  uint64_t low = static_cast<uint64_t>(coefficient % 10000000000000000000ull);
  uint64_t high = static_cast<uint64_t>(coefficient / 10000000000000000000ull);
  if (high) {
    for (int k = 0; k < 19; ++k, low /= 10) digits[n++] = static_cast<char>('0' + low % 10);
    for (; high; high /= 10) digits[n++] = static_cast<char>('0' + high % 10);
  } else {
    do digits[n++] = static_cast<char>('0' + low % 10);
    while (low /= 10);
  }
  const int decimals = exponent < 0 ? -exponent : 0;
  while (n <= decimals) digits[n++] = '0';
  std::string text;
  if (b & kSign) text += '-';
  for (int i = n - 1; i >= 0; --i) {
    text += digits[i];
    if (i == decimals && i > 0) text += '.';
  }
  for (int i = 0; i < exponent; ++i) text += '0';
  return text;
}

struct Dec128Operands {
  std::vector<Dec128> a, b, divisors;
};

const Dec128Operands& operands() {
  static const Dec128Operands ops = [] {
    const DecimalOperands& o = decimalOperands();
    Dec128Operands r;
    for (int i = 0; i < DecimalOperands::kCount; ++i) {
      r.a.push_back(fromText(o.aText[i].c_str()));
      r.b.push_back(fromText(o.bText[i].c_str()));
      r.divisors.push_back(fromText(o.divisorText[i].c_str()));
    }
    return r;
  }();
  return ops;
}

// Every operation rounds half away from zero, as Numeric96_t does.
template <class Op>
void withTiesAway(benchmark::State& state, Op op) {
  __dfp_set_round(4);
  eachOperand(state, op);
  __dfp_set_round(0);
}

void BM_Decimal128Add(benchmark::State& state) {
  const Dec128Operands& o = operands();
  withTiesAway(state, [&](int i) { benchmark::DoNotOptimize(o.a[i] + o.b[i]); });
}

void BM_Decimal128Mul(benchmark::State& state) {
  const Dec128Operands& o = operands();
  withTiesAway(state, [&](int i) { benchmark::DoNotOptimize(o.a[i] * o.b[i]); });
}

void BM_Decimal128Div(benchmark::State& state) {
  const Dec128Operands& o = operands();
  withTiesAway(state, [&](int i) { benchmark::DoNotOptimize(o.a[i] / o.divisors[i]); });
}

// libgcc has no quantize: adding 10^31 to the magnitude leaves room for
// exactly 2 decimals of the 34 digits, and taking it off again is exact.
void BM_Decimal128Round(benchmark::State& state) {
  const Dec128Operands& o = operands();
  const Dec128 shift = fromBits(static_cast<u128>(31 + kBias) << 113 | 1);
  withTiesAway(state, [&](int i) {
    const u128 b = bitsOf(o.a[i]);
    const Dec128 rounded = (fromBits(b & ~kSign) + shift) - shift;
    benchmark::DoNotOptimize(fromBits(bitsOf(rounded) | (b & kSign)));
  });
}

void BM_Decimal128Parse(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  withTiesAway(state, [&](int i) { benchmark::DoNotOptimize(fromText(o.aText[i].c_str())); });
}

void BM_Decimal128Text(benchmark::State& state) {
  const Dec128Operands& o = operands();
  withTiesAway(state, [&](int i) {
    std::string text = toText(o.a[i]);
    benchmark::DoNotOptimize(text.data());
  });
}

BENCHMARK(BM_Decimal128Add);
BENCHMARK(BM_Decimal128Mul);
BENCHMARK(BM_Decimal128Div);
BENCHMARK(BM_Decimal128Round);
BENCHMARK(BM_Decimal128Parse);
BENCHMARK(BM_Decimal128Text);

}  // namespace
