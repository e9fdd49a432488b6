/*
 * Small stateless conversions for the script host: a fixed date word, character masks built and
 * applied, and money to and from double.
 */
#include "ktl/host/hosthelpers.h"

#include <cstring>

#include "money/ktlmoney.h"

uint32_t dateLowValue() {
  const uint8_t bytes[4] = {1, 1, 2, 0};
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t maskFromPattern(const char* pattern) {
  uint32_t mask = 0;
  // Stops at 32 because a wider shift is undefined; "X X" gives bits 0 and 2, mask 5.
  for (int i = 0; pattern && pattern[i] && i < 32; ++i)
    if (pattern[i] != ' ') mask |= uint32_t(1) << i;
  return mask;
}

size_t applyMask(const char* name, uint32_t mask, char* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  // Keeps one byte for the terminator: "ABC" with mask 5 gives "AC", length 2.
  for (int i = 0; name && name[i] && i < 32 && n + 1 < size; ++i)
    if (mask & (uint32_t(1) << i)) out[n++] = name[i];
  out[n] = 0;
  return n;
}

bool moneyFromDouble(double value, FDecimal_t* out) { return ktlMoneyFromDouble(value, out); }

double moneyToDouble(const FDecimal_t* value) { return ktlMoneyToDouble(value); }
