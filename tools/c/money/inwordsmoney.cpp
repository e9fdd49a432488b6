// The money spellers and the date words.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpcase.h"
#include "money/inwords.h"
#include "money/inwordsdesc.h"
#include "numeric/amounttext.h"
#include "numeric/numericformat.h"

namespace {

// This overload pair, like the subDigits pair below, lets the templates serve FMoney and
// Numeric96_t pointers with the same body.
void units(const FMoney& v, std::string& text, const InWordsForms& f) {
  inWordsMoneyUnits(v, text, f);
}
void units(const Numeric96_t* v, std::string& text, const InWordsForms& f) {
  inWordsNumericUnits(v, text, f);
}

// The last two characters of the value with 2 decimals.
std::string subDigits(const FMoney& v) {
  char buf[64];
  int n = fmoneyFormatMoney(v, buf, sizeof buf, 23, 2, false);
  // With two decimals and right alignment the fraction is the last two characters, so 7.05 gives
  // "05". A failed format returns a negative length and yields "00".
  return n >= 2 ? std::string(buf + n - 2, 2) : "00";
}
std::string subDigits(const Numeric96_t* v) {
  char buf[96];
  int n = numericFormat(v, buf, sizeof buf, 28, 2, false);
  return n >= 2 ? std::string(buf + n - 2, 2) : "00";
}

// Keeps the count at 2 to 15, so the sub-unit text has at least its two whole digits: 0 becomes 2
// and 20 becomes 15.
int clampDecimals(int n) { return n < 2 ? 2 : n > 15 ? 15 : n; }

// inWordsAppend skips empty words, so these forms spell a number without a unit, while the gender
// still chooses between "один" and "одна".
InWordsForms noWords(int32_t gender) { return {{"", "", ""}, gender}; }

// The form that goes with the number a digit text holds.
const std::string& formFor(const InWordsForms& f, const std::string& digits) {
  // inWordsGroup is called just for the class it returns; its words go to scratch and are dropped.
  // "21" gives class 1 and form[0], "11" and "00" give class 3 and form[2]. The result refers into
  // f, which has to outlive its use.
  std::string scratch;
  return f.form[inWordsGroup(std::atoi(digits.c_str()), scratch, f.gender) - 1];
}

char* upperOut(std::string text, char* out, size_t outSize) {
  // Raises the first character alone. The cast to unsigned char keeps codes above 127 from turning
  // negative.
  if (!text.empty()) text[0] = static_cast<char>(cpToUpperDef(static_cast<unsigned char>(text[0])));
  return inWordsCopyOut(text, out, outSize);
}

template <class V>
char* moneyCur(V v, char* out, size_t outSize, int32_t code) {
  InWordsCurrency cur;
  inWordsCurrency(code, cur);
  std::string text, digits = subDigits(v);
  units(v, text, cur.unit);
  inWordsAppend(text, digits);
  inWordsAppend(text, formFor(cur.subunit, digits));
  return upperOut(text, out, outSize);
}

template <class V>
char* unitsApart(V v, char* out, size_t outSize, char* subunits, int32_t gender) {
  std::string text;
  units(v, text, noWords(gender));
  // The caller's sub-unit buffer needs 3 bytes, for two digits and the terminator. A null pointer
  // leaves the sub-units out.
  if (subunits) inWordsCopyOut(subDigits(v), subunits, 3);
  return upperOut(text, out, outSize);
}

// An unknown code answers gender 1, from the substitute entry inWordsCurrency fills in.
int32_t unitGender(int32_t code) {
  InWordsCurrency cur;
  inWordsCurrency(code, cur);
  return cur.unit.gender;
}

// Units with the short unit word, then the sub-unit part and the short
// sub-unit word.
template <class V>
char* shortForm(V v, char* out, size_t outSize, const std::string& subPart) {
  const InWordsDesc& d = inWordsDesc();
  std::string text;
  // The abbreviation does not inflect, so it fills all three forms. The gender still matters for
  // the words one and two: 2.05 gives "Два руб. 05 коп." with the built-in texts.
  units(v, text, {{d.unitShort, d.unitShort, d.unitShort}, d.unit.gender});
  inWordsAppend(text, subPart);
  inWordsAppend(text, d.subunitShort);
  return upperOut(text, out, outSize);
}

// With a text, the sub-units follow as a decimal part and the text takes the place of the unit
// words: 2.05 and "kg" give "Два .05 kg". A null text falls back to the short unit words.
template <class V>
char* withText(V v, char* out, size_t outSize, const char* what) {
  if (!what) return shortForm(v, out, outSize, subDigits(v));
  std::string text;
  units(v, text, noWords(1));
  text += " ." + subDigits(v);
  inWordsAppend(text, what);
  return upperOut(text, out, outSize);
}

}  // namespace

char* inWordsDecimalMoneyCur(const FMoney& value, char* out, size_t outSize, int32_t code) {
  return moneyCur(value, out, outSize, code);
}
char* inWordsDecimalMoney(const FMoney& value, char* out, size_t outSize) {
  // Code 0 is the head entry of the currency list, which carries the RUB and KOP forms.
  return moneyCur(value, out, outSize, 0);
}
char* inWordsNumericMoneyCur(const Numeric96_t* value, char* out, size_t outSize, int32_t code) {
  return moneyCur(value, out, outSize, code);
}
char* inWordsNumericMoney(const Numeric96_t* value, char* out, size_t outSize) {
  return moneyCur(value, out, outSize, 0);
}

char* inWordsNumericFractionCur(const Numeric96_t* value, char* out, size_t outSize, int32_t code,
                                int n) {
  InWordsCurrency cur;
  inWordsCurrency(code, cur);
  std::string text, sub;
  inWordsNumericUnits(value, text, cur.unit);
  // decimals counts the digits left after the point in sub once trailing zeros are gone: 1.2150
  // with n = 4 gives sub "21.5" and 1.
  int decimals = inWordsNumericSubunits(value, sub, clampDecimals(n));
  inWordsAppend(text, sub);
  // A fractional count takes the second form whatever its digits: "21.5 копейки", against "21
  // копейка" for a whole count.
  inWordsAppend(text, decimals > 0 ? cur.subunit.form[1] : formFor(cur.subunit, sub));
  return upperOut(text, out, outSize);
}
char* inWordsNumericFraction(const Numeric96_t* value, char* out, size_t outSize, int n) {
  return inWordsNumericFractionCur(value, out, outSize, 0, n);
}

char* inWordsDecimalUnitsPlain(const FMoney& value, char* out, size_t outSize, char* subunits) {
  return unitsApart(value, out, outSize, subunits, 1);
}
char* inWordsDecimalUnitsCur(const FMoney& value, char* out, size_t outSize, char* subunits,
                             int32_t code) {
  // The unit word is not written, but its gender still decides the spelling of one and two.
  return unitsApart(value, out, outSize, subunits, unitGender(code));
}
char* inWordsNumericUnitsSplit(const Numeric96_t* value, char* out, size_t outSize,
                               char* subunits) {
  return unitsApart(value, out, outSize, subunits, 1);
}
char* inWordsNumericUnitsSplitCur(const Numeric96_t* value, char* out, size_t outSize,
                                  char* subunits, int32_t code) {
  return unitsApart(value, out, outSize, subunits, unitGender(code));
}

char* inWordsNumericSplit(const Numeric96_t* value, char* out, size_t outSize, char* subText,
                          size_t subSize, int n, int32_t code) {
  std::string sub;
  inWordsNumericSubunits(value, sub, clampDecimals(n));
  if (subText) inWordsCopyOut(sub, subText, subSize);
  // The sub-unit text has been written above with up to 15 decimals, so null is passed to keep
  // unitsApart from writing its two-digit version.
  return unitsApart(value, out, outSize, nullptr, unitGender(code));
}
char* inWordsNumericSplitPlain(const Numeric96_t* value, char* out, size_t outSize, char* subText,
                               size_t subSize, int n) {
  std::string sub;
  inWordsNumericSubunits(value, sub, clampDecimals(n));
  if (subText) inWordsCopyOut(sub, subText, subSize);
  return unitsApart(value, out, outSize, nullptr, 1);
}

char* inWordsDecimalUnits(const FMoney& value, char* out, size_t outSize) {
  return shortForm(value, out, outSize, subDigits(value));
}
char* inWordsNumericShort(const Numeric96_t* value, char* out, size_t outSize) {
  return shortForm(value, out, outSize, subDigits(value));
}
char* inWordsNumber(const Numeric96_t* value, char* out, size_t outSize, int n) {
  // Sub-units beyond the second decimal appear after a point, so 0.125 with n = 3 ends in "12.5
  // коп.".
  std::string sub;
  inWordsNumericSubunits(value, sub, clampDecimals(n));
  return shortForm(value, out, outSize, sub);
}
char* inWordsDecimalText(const FMoney& value, char* out, size_t outSize, const char* text) {
  return withText(value, out, outSize, text);
}
char* inWordsNumericText(const Numeric96_t* value, char* out, size_t outSize, const char* text) {
  return withText(value, out, outSize, text);
}

char* inWordsYearText(char* out, size_t outSize) {
  return inWordsCopyOut(inWordsDesc().year, out, outSize);
}
char* inWordsMonthText(int month, char* out, size_t outSize) {
  // A month outside 1 to 12 gives asterisks instead of reading past the table; inWordsDayText does
  // the same for days outside 1 to 31.
  return inWordsCopyOut(month >= 1 && month <= 12 ? inWordsDesc().months[month - 1] : "***", out,
                        outSize);
}
char* inWordsDayText(int day, char* out, size_t outSize) {
  return inWordsCopyOut(day >= 1 && day <= 31 ? inWordsDesc().days[day - 1] : "**", out, outSize);
}
