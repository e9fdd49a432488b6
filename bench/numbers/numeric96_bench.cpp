// Numeric96_t arithmetic, rounding and text against the bare __int128
// operations that are its floor.  Sums of the operands (decimaloperands.h)
// align without scaling, products drop decimals to fit 96 bits and quotients
// fill 96 bits with digits.
#include <benchmark/benchmark.h>

#include <string>

#include "decimaloperands.h"
#include "numeric/numeric96.h"

namespace {

using NumericOp = void (*)(Numeric96_t*, const Numeric96_t*, const Numeric96_t*);

// The operations share one signature, so one loop serves all three. out is reused across calls,
// and byDivisor picks the second operand for the quotients.
void numericBinary(benchmark::State& state, NumericOp op, bool byDivisor) {
  const DecimalOperands& o = decimalOperands();
  Numeric96_t out;
  eachOperand(state, [&](int i) {
    op(&out, &o.a[i], byDivisor ? &o.divisors[i] : &o.b[i]);
    benchmark::DoNotOptimize(out);
  });
}

void BM_Numeric96Add(benchmark::State& s) { numericBinary(s, numericAdd, false); }
void BM_Numeric96Mul(benchmark::State& s) { numericBinary(s, numericMul, false); }
void BM_Numeric96Div(benchmark::State& s) { numericBinary(s, numericDiv, true); }

void BM_Numeric96Round(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  Numeric96_t out;
  eachOperand(state, [&](int i) {
    numericRound(&out, &o.a[i], 2, 0, 4);
    benchmark::DoNotOptimize(out);
  });
}

void BM_Numeric96Parse(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  Numeric96_t out;
  eachOperand(state, [&](int i) {
    numericParse(&out, o.aText[i].c_str());
    benchmark::DoNotOptimize(out);
  });
}

void BM_Numeric96Text(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  eachOperand(state, [&](int i) {
    // The string is built and destroyed inside op, so the time and the allocation count include
    // both.
    std::string text = numericToString(&o.a[i]);
    benchmark::DoNotOptimize(text.data());
  });
}

void BM_RawInt128Add(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  // Both mantissas have 12 decimals, so they add without alignment.
  eachOperand(state, [&](int i) { benchmark::DoNotOptimize(o.rawA[i] + o.rawB[i]); });
}

void BM_RawInt128Mul(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  // At most about 8*10^36, which fits __int128; the product keeps all 24 decimals.
  eachOperand(state, [&](int i) { benchmark::DoNotOptimize(o.rawA[i] * o.rawB[i]); });
}

void BM_RawInt128Div(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  eachOperand(state, [&](int i) {
    // Scaling by 10^18 first gives the quotient 12 + 18 - 4 = 26 decimals; the scaled dividend, up
    // to 2*10^36, still fits.
    benchmark::DoNotOptimize(o.rawA[i] * 1000000000000000000ll / o.rawDivisors[i]);
  });
}

void BM_RawInt128Round(benchmark::State& state) {
  const DecimalOperands& o = decimalOperands();
  eachOperand(state, [&](int i) {
    // Rounding the magnitude sends ties away from zero for both signs. Going from 12 decimals to 2
    // divides by 10^10 after adding half of it: 1.005 is 1005000000000, which becomes 101, or
    // 1.01, and -1.005 becomes -101.
    const __int128 m = o.rawA[i] < 0 ? -o.rawA[i] : o.rawA[i];
    const __int128 q = (m + 5000000000) / 10000000000;
    benchmark::DoNotOptimize(o.rawA[i] < 0 ? -q : q);
  });
}

// Each arithmetic row is followed by its __int128 counterpart; parsing and text have none.
BENCHMARK(BM_Numeric96Add);
BENCHMARK(BM_RawInt128Add);
BENCHMARK(BM_Numeric96Mul);
BENCHMARK(BM_RawInt128Mul);
BENCHMARK(BM_Numeric96Div);
BENCHMARK(BM_RawInt128Div);
BENCHMARK(BM_Numeric96Round);
BENCHMARK(BM_RawInt128Round);
BENCHMARK(BM_Numeric96Parse);
BENCHMARK(BM_Numeric96Text);

}  // namespace
