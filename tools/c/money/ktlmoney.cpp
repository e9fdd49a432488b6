// Money values for the record-access library over the FDecimal_t routines.
#include "money/ktlmoney.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// An FDecimal_t counts ten-thousandths, so more than 4 decimals cannot be asked for; clampDecimals
// turns 9 into 4 and -1 into 0.
constexpr int kStoredDecimals = 4;

int clampDecimals(int decimals) { return std::clamp(decimals, 0, kStoredDecimals); }

}  // namespace

char* ktlMoneyToStr(const FDecimal_t* value, char* out, int width, int decimals, int) {
  if (!out) return nullptr;
  // Emptied first, so the failure returns below leave an empty string behind.
  out[0] = '\0';
  if (!value) return nullptr;
  char text[kKtlMoneyTextMax + 1];
  try {
    if (!fdecToText(*value, clampDecimals(decimals), text, kKtlMoneyTextMax)) return nullptr;
  } catch (const FDecimal_Exception&) {
    return nullptr;
  }
  const size_t n = std::strlen(text);
  // A text longer than width is written whole, not cut.
  const size_t pad = width > 0 && size_t(width) > n ? size_t(width) - n : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text, n + 1);
  return out;
}

bool ktlMoneyFromStr(const char* text, int decimals, int maxLength, FDecimal_t* out) {
  if (!out) return false;
  out->value = 0;
  // No text counts as the amount 0 and succeeds.
  if (!text || maxLength <= 0) return true;
  // The text need not be terminated within maxLength characters; the copy gives fdecParse a
  // terminated one.
  std::string cut(text, strnlen(text, size_t(maxLength)));
  const size_t start = cut.find_first_not_of(' ');
  try {
    // Parsing keeps 4 decimals and the next step rounds them: "1.235" with decimals 2 becomes
    // 1.24.
    fdecParse(out, start == std::string::npos ? "" : cut.c_str() + start);
    *out = fdecRound(*out, kStoredDecimals, clampDecimals(decimals), fdecRoundHalfAway);
  } catch (const FDecimal_Exception&) {
    out->value = 0;
    return false;
  }
  return true;
}

double ktlMoneyToDouble(const FDecimal_t* value) {
  return value ? fdecToDouble(*value, decScaleFDecimal) : 0.0;
}

bool ktlMoneyFromDouble(double value, FDecimal_t* out) {
  if (!out) return false;
  try {
    fdecFromDouble(out, decScaleFDecimal, value);
  } catch (const FDecimal_Exception&) {
    out->value = 0;
    return false;
  }
  return true;
}

void ktlMoneyLoad(const void* field, FDecimal_t* out) {
  // A byte copy works at any address, where reading the field as a 64-bit integer would need
  // alignment.
  if (field && out) std::memcpy(&out->value, field, sizeof out->value);
}

void ktlMoneyStore(const FDecimal_t* value, void* field) {
  if (value && field) std::memcpy(field, &value->value, sizeof value->value);
}
