// Numeric96_t arithmetic and rounding against the bare __int128 operations
// that are its floor.  Operands are 64 values of about 20 significant digits
// with 12 decimals (divisors with 4), so sums align without scaling, products
// drop decimals to fit 96 bits and quotients fill 96 bits with digits.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "alloccount.h"
#include "numeric/numeric96.h"

namespace {

constexpr int kCount = 64;

struct Operands {
  std::vector<Numeric96_t> a, b, divisors;
  std::vector<__int128> rawA, rawB, rawDivisors;
};

const Operands& operands() {
  static const Operands ops = [] {
    Operands r;
    std::mt19937_64 rng(96);
    for (int i = 0; i < kCount; ++i) {
      const int64_t a = static_cast<int64_t>(rng() % 4000000000000000000ull) - 2000000000000000000;
      const int64_t b = static_cast<int64_t>(rng() % 4000000000000000000ull) + 1;
      const int64_t d = static_cast<int64_t>(rng() % 100000000) + 10000;
      Numeric96_t v;
      numericFromInt64(&v, a);
      v.exponent = 12;
      r.a.push_back(v);
      numericFromInt64(&v, b);
      v.exponent = 12;
      r.b.push_back(v);
      numericFromInt64(&v, d);
      v.exponent = 4;
      r.divisors.push_back(v);
      r.rawA.push_back(a);
      r.rawB.push_back(b);
      r.rawDivisors.push_back(d);
    }
    return r;
  }();
  return ops;
}

// Runs op over every operand index per iteration; reports the heap
// allocations of one pass apart from the framework's own.
template <class Op>
void each(benchmark::State& state, Op op) {
  const std::uint64_t start = benchAllocations();
  for (int i = 0; i < kCount; ++i) op(i);
  const std::uint64_t used = benchAllocations() - start;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) op(i);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["allocs/op"] = static_cast<double>(used) / kCount;
}

using NumericOp = void (*)(Numeric96_t*, const Numeric96_t*, const Numeric96_t*);

void numericBinary(benchmark::State& state, NumericOp op, bool byDivisor) {
  const Operands& o = operands();
  Numeric96_t out;
  each(state, [&](int i) {
    op(&out, &o.a[i], byDivisor ? &o.divisors[i] : &o.b[i]);
    benchmark::DoNotOptimize(out);
  });
}

void BM_Numeric96Add(benchmark::State& s) { numericBinary(s, numericAdd, false); }
void BM_Numeric96Mul(benchmark::State& s) { numericBinary(s, numericMul, false); }
void BM_Numeric96Div(benchmark::State& s) { numericBinary(s, numericDiv, true); }

void BM_Numeric96Round(benchmark::State& state) {
  const Operands& o = operands();
  Numeric96_t out;
  each(state, [&](int i) {
    numericRound(&out, &o.a[i], 2, 0, 4);
    benchmark::DoNotOptimize(out);
  });
}

void BM_RawInt128Add(benchmark::State& state) {
  const Operands& o = operands();
  each(state, [&](int i) { benchmark::DoNotOptimize(o.rawA[i] + o.rawB[i]); });
}

void BM_RawInt128Mul(benchmark::State& state) {
  const Operands& o = operands();
  each(state, [&](int i) { benchmark::DoNotOptimize(o.rawA[i] * o.rawB[i]); });
}

void BM_RawInt128Div(benchmark::State& state) {
  const Operands& o = operands();
  each(state, [&](int i) {
    benchmark::DoNotOptimize(o.rawA[i] * 1000000000000000000ll / o.rawDivisors[i]);
  });
}

void BM_RawInt128Round(benchmark::State& state) {
  const Operands& o = operands();
  each(state, [&](int i) {
    const __int128 m = o.rawA[i] < 0 ? -o.rawA[i] : o.rawA[i];
    const __int128 q = (m + 5000000000) / 10000000000;
    benchmark::DoNotOptimize(o.rawA[i] < 0 ? -q : q);
  });
}

BENCHMARK(BM_Numeric96Add);
BENCHMARK(BM_RawInt128Add);
BENCHMARK(BM_Numeric96Mul);
BENCHMARK(BM_RawInt128Mul);
BENCHMARK(BM_Numeric96Div);
BENCHMARK(BM_RawInt128Div);
BENCHMARK(BM_Numeric96Round);
BENCHMARK(BM_RawInt128Round);

}  // namespace
