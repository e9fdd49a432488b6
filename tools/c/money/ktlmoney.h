// The money helpers the record-access library takes from the script
// interpreter: an 8-byte money value is an FDecimal_t (the amount times
// 10,000), stored in records as two 32-bit words, low word first.
//
// ktlMoneyToStr (value, out, width, decimals, flags) writes the amount
// rounded half away from zero to decimals (0 to 4) places, right-aligned
// in width characters (0: no padding); out holds kKtlMoneyTextMax + 1
// characters or width + 1, whichever is more; flags are reserved (0).
// Answers out, or null when the value does not fit (out then "").
// ktlMoneyFromStr (text, decimals, maximum length, out) parses at most
// that many characters (sign, digits, '.', fraction; leading blanks
// skipped) and rounds to decimals places; a text out of range stores 0
// and answers false.
// ktlMoneyToDouble and ktlMoneyFromDouble convert to and from doubles; a
// double out of range stores 0 and answers false.
// ktlMoneyLoad (field, out) and ktlMoneyStore (value, field) move the two
// words between a record field (any alignment) and a value.
#pragma once

#include "money/fdecimal_t.h"

inline constexpr int kKtlMoneyTextMax = 24;

char* ktlMoneyToStr(const FDecimal_t* value, char* out, int width, int decimals, int flags);
bool ktlMoneyFromStr(const char* text, int decimals, int maxLength, FDecimal_t* out);
double ktlMoneyToDouble(const FDecimal_t* value);
bool ktlMoneyFromDouble(double value, FDecimal_t* out);
void ktlMoneyLoad(const void* field, FDecimal_t* out);
void ktlMoneyStore(const FDecimal_t* value, void* field);
