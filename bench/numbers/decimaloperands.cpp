/*
 * Builds the shared operands once, on the first call, from a fixed seed, so every benchmark gets
 * the same numbers in every run.
 */
#include "decimaloperands.h"

#include <random>

const DecimalOperands& decimalOperands() {
  static const DecimalOperands ops = [] {
    DecimalOperands r;
    std::mt19937_64 rng(96);
    auto add = [](std::vector<Numeric96_t>& values, std::vector<std::string>& texts,
                  std::vector<__int128>& raw, int64_t mantissa, int16_t exponent) {
      // Each number is stored three ways at the same index: value, text and bare mantissa.
      Numeric96_t v;
      numericFromInt64(&v, mantissa);
      v.exponent = exponent;
      values.push_back(v);
      texts.push_back(numericToString(&v));
      raw.push_back(mantissa);
    };
    for (int i = 0; i < DecimalOperands::kCount; ++i) {
      const int64_t a = static_cast<int64_t>(rng() % 4000000000000000000ull) - 2000000000000000000;
      const int64_t b = static_cast<int64_t>(rng() % 4000000000000000000ull) + 1;
      // At least 10000, so divisors run from 1.0000 to 10000.9999 and are never zero.
      const int64_t d = static_cast<int64_t>(rng() % 100000000) + 10000;
      add(r.a, r.aText, r.rawA, a, 12);
      add(r.b, r.bText, r.rawB, b, 12);
      add(r.divisors, r.divisorText, r.rawDivisors, d, 4);
    }
    return r;
  }();
  return ops;
}
