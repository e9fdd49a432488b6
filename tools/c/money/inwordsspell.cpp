// Numbers in words: groups of three digits, whole numbers, the integral
// part of amounts and the sub-unit texts.
#include <cstring>
#include <string>

#include "money/inwordsdesc.h"
#include "numeric/amounttext.h"
#include "numeric/numericformat.h"

namespace {

// An empty text counts as zero too, so a value whose formatting failed is spelled with the word
// for zero.
bool allZero(const std::string& digits) {
  return digits.find_first_not_of(" 0") == std::string::npos;
}

// Reads up to three characters before end, taking blanks as 0, so "  1" gives 1. A group cut short
// at the front starts at index 0.
int groupAt(const std::string& digits, size_t end) {
  int v = 0;
  for (size_t i = end >= 3 ? end - 3 : 0; i < end; ++i)
    v = v * 10 + (digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0);
  return v;
}

// The integral part of a formatted value (width characters, the last
// decimals + 1 of them the point and the fraction): sign taken off into
// the minus word.
void spellIntegral(std::string formatted, size_t intWidth, std::string& text,
                   const InWordsForms& unit) {
  // Replaces what text held, unlike inWordsNumberGroups, which appends.
  text.clear();
  size_t minus = formatted.find('-');
  if (minus != std::string::npos) {
    inWordsAppend(text, inWordsDesc().minus);
    // A blank takes the place of the sign so the digits keep their columns. The sign is handled
    // before the zero test, so -0.50 still begins with the minus word.
    formatted[minus] = ' ';
  }
  std::string digits = formatted.substr(0, intWidth);
  // Zero is handled here because inWordsNumberGroups writes just the unit word when its groups are
  // all zero.
  if (allZero(digits)) {
    inWordsAppend(text, inWordsDesc().numbers[0]);
    inWordsAppend(text, unit.form[2]);
    return;
  }
  inWordsNumberGroups(digits, text, unit);
}

}  // namespace

void inWordsAppend(std::string& text, const std::string& word) {
  if (word.empty()) return;
  if (!text.empty()) text += ' ';
  text += word;
}

// Appends the words for 0 to 999 and returns the class of the noun that follows: 1 for one, 2 for
// two to four, 3 for the rest. 121 in gender 2 gives "сто двадцать одна" and 1; 112 gives "сто
// двенадцать" and 3. The sign and anything above the last three digits are dropped.
int inWordsGroup(int value, std::string& text, int32_t gender) {
  const InWordsDesc& d = inWordsDesc();
  int v = (value < 0 ? -value : value) % 1000;
  if (v == 0) {
    inWordsAppend(text, d.numbers[0]);
    return 3;
  }
  int h = v / 100, t = v / 10 % 10, u = v % 10;
  if (h > 0) inWordsAppend(text, d.hundreds[h - 1]);
  // 10 to 19 are single words and take class 3 whatever the last digit, so this has to come before
  // the tests on u.
  if (t == 1) {
    inWordsAppend(text, d.numbers[10 + u]);
    return 3;
  }
  if (t >= 2) inWordsAppend(text, d.tens[t - 1]);
  if (u == 0) return 3;
  if (u == 1) {
    inWordsAppend(text, gender == 2 ? d.oneFeminine : d.numbers[1]);
    return 1;
  }
  if (u == 2) {
    inWordsAppend(text, gender == 2 ? d.twoFeminine : d.numbers[2]);
    return 2;
  }
  inWordsAppend(text, d.numbers[u]);
  return u <= 4 ? 2 : 3;
}

void inWordsNumberGroups(const std::string& digits, std::string& text, const InWordsForms& unit) {
  const InWordsDesc& d = inWordsDesc();
  size_t n = digits.size();
  // The scales end at trillions, so a number from 10^15 up is written as a bound: ">тысячи
  // триллионов рублей".
  if (n > 15 && !allZero(digits.substr(0, n - 15))) {
    text += '>';
    text += d.thousands.form[1];
    inWordsAppend(text, d.trillions.form[2]);
    inWordsAppend(text, unit.form[2]);
    return;
  }
  const InWordsForms* scales[4] = {&d.trillions, &d.billions, &d.millions, &d.thousands};
  for (size_t i = 0; i < 4; ++i) {
    // Counts the digits to the right of the group: 12 for trillions down to 3 for thousands.
    // Shorter numbers skip the scales they do not reach.
    size_t below = 3 * (4 - i);
    if (n <= below) continue;
    size_t end = n - below;
    int g = groupAt(digits, end);
    // An empty group gets no scale word: 1000005 gives "один миллион пять рублей".
    if (g == 0) continue;
    int cls = inWordsGroup(g, text, scales[i]->gender);
    inWordsAppend(text, scales[i]->form[cls - 1]);
  }
  int units = groupAt(digits, n);
  // The unit word still follows a round number, in its third form, without a zero word: 2000 gives
  // "две тысячи рублей".
  if (units == 0) {
    inWordsAppend(text, unit.form[2]);
    return;
  }
  int cls = inWordsGroup(units, text, unit.gender);
  inWordsAppend(text, unit.form[cls - 1]);
}

void inWordsMoneyUnits(const FMoney& value, std::string& text, const InWordsForms& unit) {
  char buf[64];
  if (fmoneyFormatMoney(value, buf, sizeof buf, 23, 2, false) < 0) buf[0] = '\0';
  // The field of 23 holds 20 integral places, the point and 2 decimals.
  spellIntegral(buf, 20, text, unit);
}

void inWordsNumericUnits(const Numeric96_t* value, std::string& text, const InWordsForms& unit) {
  char buf[64];
  if (numericFormat(value, buf, sizeof buf, 28, 2, false) < 0) buf[0] = '\0';
  std::string formatted = buf;
  // A text longer than its field keeps its integral digits in front.
  spellIntegral(formatted, formatted.size() - 3, text, unit);
}

int inWordsNumericSubunits(const Numeric96_t* value, std::string& out, int n) {
  char buf[96];
  if (numericFormat(value, buf, sizeof buf, 28, n, false) < 0) buf[0] = '\0';
  std::string formatted = buf;
  std::string sub = formatted.size() >= static_cast<size_t>(n)
                        ? formatted.substr(formatted.size() - n)
                        : std::string(n, '0');
  if (n <= 2) {
    out = sub;
    return 0;
  }
  // Beyond two digits, the rest becomes a decimal part without trailing zeros: "12500" gives
  // "12.5" and returns 1, while "12000" gives "12" and returns 0.
  std::string rest = sub.substr(2);
  size_t last = rest.find_last_not_of('0');
  rest = last == std::string::npos ? "" : rest.substr(0, last + 1);
  out = sub.substr(0, 2);
  if (rest.empty()) return 0;
  out += "." + rest;
  return static_cast<int>(rest.size());
}

bool inWordsCurrency(int32_t code, InWordsCurrency& out) {
  for (const InWordsCurrency& c : inWordsDesc().currencies)
    if (c.code == code) {
      out = c;
      return true;
    }
  // The entry is filled even on failure, so callers may use it without testing the result.
  out = {code, {{"???", "???", "???"}, 1}, {{"???", "???", "???"}, 1}};
  return false;
}

char* inWordsCopyOut(const std::string& text, char* out, size_t outSize) {
  if (!out || outSize == 0) return nullptr;
  size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out;
}
