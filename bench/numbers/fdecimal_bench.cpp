// FDecimal_t and int64 against the raw operations beneath them: parsing
// against strtoll, formatting against snprintf, products and quotients
// against the bare __int128 arithmetic.  Each benchmark runs over the same 64
// values and reports allocations per operation.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alloccount.h"
#include "money/fdecimal.h"
#include "money/int64.h"

namespace {

constexpr int kValues = 64;

// The vectors are parallel: index i names the same number in raw, amounts and integers, and the
// divisor it is paired with.
struct Inputs {
  std::vector<std::int64_t> raw, divisors;
  std::vector<std::string> amounts, integers;  // the same numbers with and without the point
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    std::mt19937_64 rng(7);
    for (int i = 0; i < kValues; ++i) {
      // From -5*10^13 up to 5*10^13 - 1; read with four decimals, that is -5000000000.0000 to
      // 4999999999.9999.
      const std::int64_t v = static_cast<std::int64_t>(rng() % 100000000000000) - 50000000000000;
      r.raw.push_back(v);
      // From 1.0000 to 100.9999 with four decimals, so no quotient divides by zero.
      r.divisors.push_back(static_cast<std::int64_t>(rng() % 1000000) + 10000);
      char text[32];
      std::snprintf(text, sizeof text, "%" PRId64, v);
      r.integers.push_back(text);
      // The sign is printed apart from the magnitude, since the whole part alone can lose it:
      // -5000 / 10000 is 0, yet the text must be -0.5000. Negating as unsigned is defined for
      // every int64, and %04 keeps the leading zeros of the fraction.
      const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
      char amount[32];
      std::snprintf(amount, sizeof amount, "%s%" PRIu64 ".%04" PRIu64, v < 0 ? "-" : "", m / 10000,
                    m % 10000);
      r.amounts.push_back(amount);
    }
    return r;
  }();
  return in;
}

// Runs op over every input index per iteration and reports the rate and the
// heap allocations of one pass, counted apart from the framework's own.
template <class Op>
void run(benchmark::State& state, Op op) {
  // This pass is untimed and runs before the state loop, so what the framework allocates there
  // stays out of the count. One allocation in each op gives 64 / 64 = 1.
  const std::uint64_t before = benchAllocations();
  for (int i = 0; i < kValues; ++i) op(i);
  const std::uint64_t allocations = benchAllocations() - before;
  for (auto _ : state)
    for (int i = 0; i < kValues; ++i) op(i);
  state.SetItemsProcessed(state.iterations() * kValues);
  state.counters["allocs/op"] = static_cast<double>(allocations) / kValues;
}

void FdecParse(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    FDecimal_t v;
    benchmark::DoNotOptimize(fdecParse(&v, in.amounts[i].c_str())->value);
  });
}
void RawStrtoll(benchmark::State& s) {
  const auto& in = inputs();
  run(s,
      [&](int i) { benchmark::DoNotOptimize(std::strtoll(in.integers[i].c_str(), nullptr, 10)); });
}
void Int64Parse(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) { benchmark::DoNotOptimize(int64::parse(in.integers[i].c_str()).value()); });
}

void FdecToText(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    char buf[32];
    benchmark::DoNotOptimize(fdecToText(FDecimal_t{in.raw[i]}, 4, buf, 31));
  });
}
void RawSnprintfAmount(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    char buf[32];
    const std::int64_t v = in.raw[i];
    // The same split as in inputs(), here inside the measured work because a caller formatting by
    // hand pays for it too.
    const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%04" PRIu64,
                                           v < 0 ? "-" : "", m / 10000, m % 10000));
  });
}
void Int64ToString(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    char buf[32];
    benchmark::DoNotOptimize(int64(in.raw[i]).toString(buf, sizeof buf));
  });
}
void RawSnprintfInteger(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    char buf[32];
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%" PRId64, in.raw[i]));
  });
}

void FdecMul(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    // A fresh value for each call: fdecMul takes it by non-const pointer, and in.raw has to stay
    // the same for every pass.
    FDecimal_t v{in.raw[i]};
    benchmark::DoNotOptimize(fdecMul(&v, decScaleFDecimal, FDecimal_t{in.divisors[i]})->value);
  });
}
void FDecimalTimes(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    benchmark::DoNotOptimize(FDecimal(FDecimal_t{in.raw[i]}) *
                             FDecimal(FDecimal_t{in.divisors[i]}));
  });
}
void RawInt128Mul(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    // Two factors with four decimals give a product with eight, and dividing by 10000 returns to
    // four: 15000 * 20000 / 10000 = 30000, or 1.5 * 2 = 3. The product can reach about 5*10^19,
    // beyond int64, hence __int128; the result fits again. The division truncates toward zero.
    benchmark::DoNotOptimize(
        static_cast<std::int64_t>(static_cast<__int128>(in.raw[i]) * in.divisors[i] / 10000));
  });
}

void FdecDiv(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    FDecimal_t v{in.raw[i]};
    benchmark::DoNotOptimize(fdecDiv(&v, decScaleFDecimal, FDecimal_t{in.divisors[i]})->value);
  });
}
void RawInt128Div(benchmark::State& s) {
  const auto& in = inputs();
  run(s, [&](int i) {
    // Scaling the dividend first keeps four decimals in the quotient: 30000 * 10000 / 20000 =
    // 15000, or 3 / 2 = 1.5. Dividing first would leave only 1.
    benchmark::DoNotOptimize(
        static_cast<std::int64_t>(static_cast<__int128>(in.raw[i]) * 10000 / in.divisors[i]));
  });
}
void RawInt64Div(benchmark::State& s) {
  const auto& in = inputs();
  // No scaling, so the quotient is a truncated whole number: 30000 / 20000 gives 1. It shows the
  // cost of the 64-bit division alone.
  run(s, [&](int i) { benchmark::DoNotOptimize(in.raw[i] / in.divisors[i]); });
}

}  // namespace

BENCHMARK(FdecParse);
BENCHMARK(Int64Parse);
BENCHMARK(RawStrtoll);
BENCHMARK(FdecToText);
BENCHMARK(RawSnprintfAmount);
BENCHMARK(Int64ToString);
BENCHMARK(RawSnprintfInteger);
BENCHMARK(FdecMul);
BENCHMARK(FDecimalTimes);
BENCHMARK(RawInt128Mul);
BENCHMARK(FdecDiv);
BENCHMARK(RawInt128Div);
BENCHMARK(RawInt64Div);
