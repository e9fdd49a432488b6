// Amounts in words: RubToStrAlt, CurToStrAlt, rubtostr and NumToStr.
//
// Each offers the job to the host first and writes the words itself only
// when the host answers 0.  The money forms convert argument 0 in place
// (to NUMERIC with message 159 in money mode 2, else to MONEY with 109)
// and make two requests with one record: the split request (the integer
// part in words into the work buffer, the fraction digits into an 80-byte
// buffer; arguments 1 and 2 receive both when they are variables), then
// the whole request (the whole amount in words, the result).  A value
// that is neither MONEY nor NUMERIC gives "".  NumToStr converts argument
// 0 to NUMERIC (runtime error 38 when it cannot) and sends 158.
//
// The interpreter's own engines need the descriptions loaded:
// ktlInWordsEnsure loads them once per process and frees them at exit.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"
#include "numeric/numeric96.h"

inline constexpr int kMsgNumericWords = 158;
inline constexpr int kMsgNumericMoneyWords = 159;
inline constexpr int32_t kAmountFractionSize = 80;

// Data of 109 and 159.
struct KtlAmountReq {
  ScriptValue* value;  // MONEY or NUMERIC
  char* fraction;      // the split request's fraction digits, else null
  char* words;         // the split request's integer part in words, else null
  char* whole;         // the whole request's words, else null
  int32_t currency;    // 0 for the default currency
  uint8_t flag;
  int32_t digits;
};

// Data of 158.
struct KtlNumericWordsReq {
  const Numeric96_t* value;
  const char* units;
  const char* subunits;
  const char* third;
  int32_t mode;  // 1 or 2
  int32_t precision;
  char* out;  // the work buffer
};

void ktlInWordsEnsure();
// Registers the four built-ins into the current module.
void ktlInWordsRegister();

void ktlBiRubToStrAlt();
void ktlBiCurToStrAlt();
void ktlBiRubtostr();
void ktlBiNumToStr();
