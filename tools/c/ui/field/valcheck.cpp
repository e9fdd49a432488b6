#include "ui/field/valcheck.h"

#include <cstdint>
#include <cstring>

#include "appsvc/bapp.h"
#include "core/fieldtype.h"
#include "dates/dates.h"
#include "ui/field/valfromtext.h"
#include "ui/field/valtotext.h"

namespace {

constexpr int kFreeDecimals = 28;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number text of an integer type: its digits first, then the value it
// stores (the text's value times 10^dec) against the type's range.
int integerCheck(const char* text, int dec, int type, int maxDigits) {
  const int rc = numCheck(dec, text, maxDigits);
  if (rc != 0) return rc;
  int64_t scratch = 0;
  return valFromText(text, &scratch, dec, type, 0) == 0 ? 0 : 1;
}

// FT_NUMERIC: the scan by the decimals shown (free with kStateFreeDecimals)
// and, outside SQL mode, by the stored scale.
int numericCheck(const char* text, int dec, bool computed, uint32_t state) {
  const int shown = dec & 0xFF;
  const int free = (state & kStateFreeDecimals) ? -1 : shown;
  if (!bappSqlMode) return numCheckScaled(free, text, 28, (dec >> 8) & 0xFF);
  if (computed) return numCheck(free, text, 28);
  return shown > 12 ? numCheck(12, text, 28) : numCheck(shown, text, shown + 16);
}

}  // namespace

const char* numScan(const char* text, int maxDigits, int dec, int* intDigits, int* fracDigits) {
  const int intLimit = dec == -1 ? maxDigits : maxDigits - dec;
  const int fracLimit = dec == -1 ? kFreeDecimals : dec;
  int ints = 0, fracs = 0;
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '+' || *p == '-') ++p;
  enum { kInteger, kFraction, kTrailing } part = kInteger;
  for (; *p; ++p) {
    const char c = *p;
    if (part == kTrailing) {
      if (c != ' ') break;
    } else if (c == ' ') {
      part = kTrailing;
    } else if (part == kInteger && isDigit(c)) {
      if (ints + 1 > intLimit) break;
      ++ints;
    } else if (part == kInteger && c == '.' && dec != 0) {
      part = kFraction;
    } else if (part == kFraction && isDigit(c)) {
      if (fracs + 1 > fracLimit || ints + fracs + 1 > maxDigits) break;
      ++fracs;
    } else {
      break;
    }
  }
  if (intDigits) *intDigits = ints;
  if (fracDigits) *fracDigits = fracs;
  return p;
}

int numCheck(int dec, const char* text, int maxDigits) {
  int ints = 0, fracs = 0;
  if (*numScan(text, maxDigits, dec, &ints, &fracs)) return 1;
  return ints + fracs == 0 ? -1 : 0;
}

int numCheckScaled(int dec, const char* text, int maxDigits, int scale) {
  int ints = 0, fracs = 0;
  if (*numScan(text, maxDigits, dec, &ints, &fracs)) return 1;
  if (ints + fracs == 0) return -1;
  return ints <= maxDigits - scale ? 0 : 1;
}

int valCheckDate(const char* text, bool checked) {
  DateRec d;
  return -(checked ? dateParseSep(text, &d, '.') : dateParseRaw(text, &d, '.'));
}

int valCheckTime(const char* text) {
  TimeRec t;
  return -timeParse(text, &t);
}

int valCheckShortTime(const char* text) {
  TimeRec t;
  return -timeParseHM(text, &t);
}

int valCheckText(const char* text, const PanelField* field) {
  if (!text || !field) return 0;
  const int code = field->valueType & kFtCodeMask;
  const bool computed = (field->valueType & kFtComputed) != 0;
  const int dec = field->length;
  const bool longer =
      std::strlen(text) > static_cast<std::size_t>(field->width < 0 ? 0 : field->width);
  switch (code) {
    case FT_INT16:
    case FT_INT32:
    case FT_UCHR:
      if (longer) return 1;
      return integerCheck(text, dec, code, valMaxDigits(code, 0));
    case FT_INT64:
      return longer ? 1 : integerCheck(text, dec, code, 19);
    case FT_FLOAT:
    case FT_FLOATG:
      return longer ? 1 : numCheck(dec, text, 8);
    case FT_DOUBLE:
    case FT_DOUBLEG:
    case FT_LDOUBLE:
      return longer ? 1 : numCheck(dec < 0 ? -dec : dec, text, 16);
    case FT_DOUBLEM:
    case FT_LDMON:
    case FT_LDMONR:
    case FT_DOUBLER:
    case FT_MONEY_OLD:
    case FT_LMONEY_OLD:
    case FT_MONEYR_OLD:
    case FT_LMONEYR_OLD:
      if (longer) return 1;
      return dec >= 0 ? numCheck(dec, text, 16) : numCheck(0, text, 16 + dec);
    case FT_DATE:
      return valCheckDate(text, !(field->state & kStateRawDate));
    case FT_TIME:
      return valCheckTime(text);
    case FT_SHTM:
      return valCheckShortTime(text);
    case FT_CHR:
      return std::strlen(text) > 1 ? 1 : 0;
    case FT_NUMSTR:
      return numCheck(0, text, dec - 1);
    case FT_DECIMAL:
      if (longer) return 1;
      return dec > 4 ? numCheck(4, text, 18) : numCheck(dec, text, dec + 14);
    case FT_NUMERIC:
      return longer ? 1 : numericCheck(text, dec, computed, field->state);
    default:
      return 0;
  }
}

int numericLessBool(const Numeric96_t* a, const Numeric96_t* b) {
  return numericLess(a, b) ? 1 : 0;
}
int numericGreaterBool(const Numeric96_t* a, const Numeric96_t* b) {
  return numericLess(b, a) ? 1 : 0;
}
