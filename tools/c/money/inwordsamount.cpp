// The general amounts: whole numbers with the caller's forms, or whole and
// fraction parts ("одна целая пять десятых рубля").
#include <charconv>
#include <string>

#include "money/inwords.h"
#include "money/inwordsdesc.h"
#include "numeric/numericformat.h"

namespace {

// Spells a number in words followed by a form supplied by the caller. Both entry points reduce
// their value to a sign flag and unsigned decimal text, which spellAmount splits at the point and
// strips of padding zeros. A whole number is spelled with the caller's forms; otherwise the
// description's words name the whole and fraction parts, and the caller's second form ends the
// text.
constexpr int maxFractionDigits = 14;

// Limits the fraction length that later indexes d.fractions: -1, 15 and 99 all give 14.
int clampPrecision(int p) {
  if (p < 0 || p > 15) p = 15;
  return p < maxFractionDigits ? p : maxFractionDigits;
}

// Form 1 for class 1, form 3 for classes 2 and 3.
InWordsForms wholeStyle(const InWordsForms& f) {
  return {{f.form[0], f.form[2], f.form[2]}, f.gender};
}

// number: the unsigned value as text, with or without a point.
std::string spellAmount(bool negative, const std::string& number, const InWordsForms& f) {
  const InWordsDesc& d = inWordsDesc();
  std::string text;
  if (negative) inWordsAppend(text, d.minus);
  size_t point = number.find('.');
  std::string whole = number.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
  // Blanks are skipped along with zeros because inWordsNumericAmount overwrites the minus sign
  // with one.
  size_t lead = whole.find_first_not_of(" 0");
  whole = lead == std::string::npos ? "" : whole.substr(lead);
  size_t last = fraction.find_last_not_of('0');
  // Trailing zeros must go, since the remaining length picks the fraction's name: "50" becomes "5"
  // and uses entry 0, while "25" uses entry 1.
  fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);
  if (fraction.empty()) {
    if (whole.empty()) {
      inWordsAppend(text, d.numbers[0]);
      inWordsAppend(text, f.form[2]);
    } else {
      inWordsNumberGroups(whole, text, f);
    }
    return text;
  }
  // A zero whole part is left out, so 0.5 spells only its fraction.
  if (!whole.empty()) inWordsNumberGroups(whole, text, wholeStyle(d.whole));
  std::string scratch;
  inWordsNumberGroups(fraction, scratch, wholeStyle(d.fractions[fraction.size() - 1]));
  inWordsAppend(text, scratch);
  inWordsAppend(text, f.form[1]);
  return text;
}

bool formsGiven(char* out, size_t outSize, const char* f1, const char* f2, const char* f3) {
  return out && outSize > 0 && f1 && f2 && f3;
}

}  // namespace

char* inWordsDoubleAmount(double value, char* out, size_t outSize, const char* form1,
                          const char* form2, const char* form3, int32_t gender, int precision) {
  if (!formsGiven(out, outSize, form1, form2, form3)) return nullptr;
  bool negative = value < 0;
  if (negative) value = -value;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                         clampPrecision(precision));
  std::string number = r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
  return inWordsCopyOut(spellAmount(negative, number, {{form1, form2, form3}, gender}), out,
                        outSize);
}

char* inWordsNumericAmount(const Numeric96_t* value, char* out, size_t outSize, const char* form1,
                           const char* form2, const char* form3, int32_t gender, int precision) {
  if (!value || !formsGiven(out, outSize, form1, form2, form3)) return nullptr;
  char buf[96];
  // A failed format leaves an empty text, which spellAmount spells as zero.
  if (numericFormat(value, buf, sizeof buf, 28, clampPrecision(precision), false) < 0)
    buf[0] = '\0';
  std::string number = buf;
  size_t minus = number.find('-');
  if (minus != std::string::npos) number[minus] = ' ';
  return inWordsCopyOut(
      spellAmount(minus != std::string::npos, number, {{form1, form2, form3}, gender}), out,
      outSize);
}
