// The operands every decimal benchmark of this directory runs over, so that
// Numeric96_t and its peers (_Decimal128, libmpdec) meet the same numbers:
// 64 values of about 19 significant digits with 12 decimals (a, b), and 64
// divisors of up to 8 digits with 4 decimals, each as Numeric96_t and as its
// text, with the mantissas as bare integers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloccount.h"
#include "numeric/numeric96.h"

struct DecimalOperands {
  static constexpr int kCount = 64;
  std::vector<Numeric96_t> a, b, divisors;
  std::vector<std::string> aText, bText, divisorText;
  std::vector<__int128> rawA, rawB, rawDivisors;
};

const DecimalOperands& decimalOperands();

// Runs op over every operand index per iteration; reports the heap
// allocations of one pass apart from the framework's own.
template <class Op>
void eachOperand(benchmark::State& state, Op op) {
  const std::uint64_t start = benchAllocations();
  for (int i = 0; i < DecimalOperands::kCount; ++i) op(i);
  const std::uint64_t used = benchAllocations() - start;
  for (auto _ : state) {
    for (int i = 0; i < DecimalOperands::kCount; ++i) op(i);
  }
  state.SetItemsProcessed(state.iterations() * DecimalOperands::kCount);
  state.counters["allocs/op"] = static_cast<double>(used) / DecimalOperands::kCount;
}
