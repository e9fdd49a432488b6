/*
 * Formats values through a local work buffer: round, turn into text, set the decimals and the
 * point, and copy to the caller's buffer only once the length is known to fit. Alignment comes
 * last and works in that buffer. The reading functions fill a target owned by the caller.
 */
#include "numeric/numericformat.h"

#include <cstring>
#include <sstream>
#include <string>

#include "console/numtext.h"
#include "numeric/dectext.h"

int numericFormat(const Numeric96_t* value, char* buffer, size_t size, int width, int decimals,
                  bool left) {
  if (decimals < 0 || decimals > 29) decimals = 0;
  char work[kDecTextMax + 1] = "";
  if (value->state != kNumericNormal || value->exponent < 0 || value->exponent >= 100) {
    decShiftPoint(work, decimals, sizeof work);
  } else {
    Numeric96_t rounded = *value;
    // Rounds only when there are too many decimals; 1.5 shown with three keeps its value and is
    // padded as text.
    if (rounded.exponent > decimals) numericRound(&rounded, value, decimals, 0, 4);
    std::string text;
    numericTextString(text, &rounded);
    // At most 29 digits, a sign, a point and a leading zero: always fits.
    std::memcpy(work, text.c_str(), text.size() + 1);
    decFixDecimals(work, decimals, sizeof work);
    decInsertPoint(work, decimals, sizeof work);
  }
  const size_t len = std::strlen(work);
  // The terminator counts too: five characters need a size of 6. With size 0 not even the
  // terminator is written.
  if (len + 1 > size) {
    if (size) *buffer = '\0';
    return -1;
  }
  std::memcpy(buffer, work, len + 1);
  return decAlignRight(buffer, size, width, left);
}

int numericFormatChecked(const Numeric96_t* value, char* buffer, size_t size, int width,
                         int decimals, bool left) {
  return value ? numericFormat(value, buffer, size, width, decimals, left) : -1;
}

Numeric96_t* numericParseInto(Numeric96_t* target, const char* text) {
  numericParse(target, text);
  return target;
}

Numeric96_t* numericFromText(Numeric96_t* target, const char* text) {
  if (!target) return nullptr;
  std::istringstream in(text ? text : "");
  numericRead(in, target);
  return target;
}

void numericReadText(Numeric96_t* target, const char* text) { numericFromText(target, text); }

void numericBound(Numeric96_t* target, int decimals, bool largest) {
  numericMaxValue(target);
  if (!largest) numericMinValue(target);
  // Replaces the 12 decimals but keeps the mantissa, so decimals 2 gives 2^95 - 1 hundredths.
  target->exponent = static_cast<int16_t>(decimals);
}
