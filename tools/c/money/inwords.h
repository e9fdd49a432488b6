// Amounts, numbers, days and months spelled in Russian (CP866 texts).
//
// Every word comes from one process-wide description: the built-in Russian
// texts, replaced key by key from the settings file "locale.ini" (or the
// file given) when inWordsInit first loads it.  Loads are counted: a second
// inWordsInit only counts, whatever file it names; the last inWordsDone
// frees the currencies the file added, and the next load starts afresh.
// Not locked: load, release and spell from one thread.
//
// Forms: form 1 with a last group ending in 1 but not 11, form 2 with 2 to
// 4 but not 12 to 14 (and after fractions), form 3 otherwise; gender 1
// masculine, 2 feminine.  An integral part of 10^15 or more spells only the
// overflow text.  An unknown currency spells "???" for every word.
//
// Spellers write a terminated text into out, cut to outSize - 1 bytes, and
// return out (null when out is null or outSize is 0).  Sub-unit digit
// outputs hold 3 bytes.  Except the general amounts and the date words,
// results start with a capital (the default OEM case rule).
// Decimals n of the fraction forms are clamped to 2 to 15; the precision of
// the general amounts is 15 when below 0 or above 15 (a 15th decimal is
// rounded into the 14th, the last one the description names).
#pragma once

#include <cstddef>
#include <cstdint>

#include "money/fmoney.h"
#include "numeric/numeric96.h"

void inWordsInit(const char* fileName);
void inWordsInitDefault();
void inWordsDone();

// General amounts with the caller's forms; nothing is written when out or a
// form is null.  Not capitalised.
char* inWordsDoubleAmount(double value, char* out, size_t outSize, const char* form1,
                          const char* form2, const char* form3, int32_t gender, int precision);
char* inWordsNumericAmount(const Numeric96_t* value, char* out, size_t outSize, const char* form1,
                           const char* form2, const char* form3, int32_t gender, int precision);

// Units in words with the currency's unit word, the two sub-unit digits and
// the sub-unit word (code 0 is the description's own currency).
char* inWordsDecimalMoneyCur(const FMoney& value, char* out, size_t outSize, int32_t code);
char* inWordsDecimalMoney(const FMoney& value, char* out, size_t outSize);
char* inWordsNumericMoneyCur(const Numeric96_t* value, char* out, size_t outSize, int32_t code);
char* inWordsNumericMoney(const Numeric96_t* value, char* out, size_t outSize);
// As the money forms with the sub-units as digits with up to n - 2 further
// decimals ("23.5 копейки").
char* inWordsNumericFractionCur(const Numeric96_t* value, char* out, size_t outSize, int32_t code,
                                int n);
char* inWordsNumericFraction(const Numeric96_t* value, char* out, size_t outSize, int n);

// Units in words without unit words (masculine, or the currency unit's
// gender) and the two sub-unit digits apart.
char* inWordsDecimalUnitsPlain(const FMoney& value, char* out, size_t outSize, char* subunits);
char* inWordsDecimalUnitsCur(const FMoney& value, char* out, size_t outSize, char* subunits,
                             int32_t code);
char* inWordsNumericUnitsSplit(const Numeric96_t* value, char* out, size_t outSize, char* subunits);
char* inWordsNumericUnitsSplitCur(const Numeric96_t* value, char* out, size_t outSize,
                                  char* subunits, int32_t code);
// The same with the sub-unit text of n decimals apart.
char* inWordsNumericSplitPlain(const Numeric96_t* value, char* out, size_t outSize, char* subText,
                               size_t subSize, int n);
char* inWordsNumericSplit(const Numeric96_t* value, char* out, size_t outSize, char* subText,
                          size_t subSize, int n, int32_t code);

// Units in words, the short unit word, the sub-unit digits (or the sub-unit
// text of n decimals) and the short sub-unit word.
char* inWordsDecimalUnits(const FMoney& value, char* out, size_t outSize);
char* inWordsNumericShort(const Numeric96_t* value, char* out, size_t outSize);
char* inWordsNumber(const Numeric96_t* value, char* out, size_t outSize, int n);
// Null text: the short forms above; else the plain units in words, " .",
// the two sub-unit digits, a blank and the text.
char* inWordsDecimalText(const FMoney& value, char* out, size_t outSize, const char* text);
char* inWordsNumericText(const Numeric96_t* value, char* out, size_t outSize, const char* text);

char* inWordsYearText(char* out, size_t outSize);
// "***" for a month outside 1 to 12, "**" for a day outside 1 to 31.
char* inWordsMonthText(int month, char* out, size_t outSize);
char* inWordsDayText(int day, char* out, size_t outSize);
