#include "ui/field/valtotext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "dates/dates.h"
#include "money/fmoney.h"
#include "numeric/amounttext.h"
#include "numeric/decfloat.h"
#include "numeric/dectext.h"
#include "numeric/numericformat.h"
#include "ui/field/valsnr.h"
#include "ui/field/valvalue.h"

namespace {

// A number's text is built in a buffer of this size; no type's text comes
// near it.
constexpr std::size_t kWork = 512;
// The digit helpers take texts of at most kDecTextMax characters, so a
// number is formatted at most this wide and blank-filled to a wider field
// afterwards, which gives the same text.
constexpr int kNumberWidth = 48;

struct CLocale {
  CLocale() { decSetCLocale(); }
  ~CLocale() { decRestoreLocale(); }
};

// The table's printf conversion ("*hd", "*.*f", ...) behind "%" and, in
// edit mode, "-" with the width 1, so the text is not padded.
template <class T>
int printed(char* buf, const char* conversion, bool edit, int width, int precision, T value) {
  const std::string format = std::string("%") + (edit ? "-" : "") + conversion;
  const int w = edit ? 1 : width;
  CLocale c;
  const int n = std::strstr(conversion, ".*")
                    ? std::snprintf(buf, kWork, format.c_str(), w, precision, value)
                    : std::snprintf(buf, kWork, format.c_str(), w, value);
  return n < 0 || static_cast<std::size_t>(n) >= kWork ? -1 : n;
}

// An integer with dec implied decimals: the point goes in after printing.
template <class T>
int integer(char* buf, const char* conversion, bool edit, int width, int dec, T value) {
  int n = printed(buf, conversion, edit, width, 0, value);
  if (n < 0 || dec <= 0) return n;
  if (decInsertPoint(buf, dec, kWork) < 0) return -1;
  return static_cast<int>(std::strlen(buf));
}

bool separated(int type, uint32_t state) {
  switch (type) {
    case FT_LDMONR:
    case FT_DOUBLER:
    case FT_LDMONR | kFtComputed:
    case FT_DOUBLER | kFtComputed:
    case FT_MONEYR_OLD:
    case FT_LMONEYR_OLD:
      return true;
    case FT_LDOUBLE:
    case FT_DECIMAL:
    case FT_NUMERIC:
    case FT_LDOUBLE | kFtComputed:
    case FT_DECIMAL | kFtComputed:
    case FT_NUMERIC | kFtComputed:
      return (state & kStateType25) != 0;
    default:
      return false;
  }
}

// The text of a number type into buf: its length (at least the width when
// the formatter pads or reserves it), -1 when formatting fails, -2 when the
// type has no number text.
int number(const void* v, int width, int dec, int type, bool edit, char* buf) {
  const int code = type & kFtCodeMask;
  const bool computed = (type & kFtComputed) != 0;
  switch (code) {
    case FT_INT16:
      return integer(buf, "*hd", edit, width, dec, valLoad<int16_t>(v));
    case FT_INT32:
      return integer(buf, "*ld", edit, width, dec, static_cast<long>(valLoad<int32_t>(v)));
    case FT_UCHR:
      if (computed) return -2;
      return integer(buf, "*i", edit, width, dec, static_cast<int>(valLoad<uint8_t>(v)));
    case FT_INT64:
      return integer(buf, "*lld", edit, width, dec, static_cast<long long>(valLoad<int64_t>(v)));
    case FT_FLOAT:
      return printed(buf, "*.*f", edit, width, dec, static_cast<double>(valLoad<float>(v)));
    case FT_FLOATG:
      return printed(buf, "*.*g", edit, width, dec, static_cast<double>(valLoad<float>(v)));
    case FT_DOUBLEG:
      return printed(buf, "*.*lg", edit, width, dec, valLoad<double>(v));
    case FT_DOUBLE:
      return decFormatDouble(valLoad<double>(v), buf, kWork, width, dec, edit);
    case FT_LDOUBLE:
      return decFormatLongDouble(valDoubleOf(v, !computed), buf, kWork, width, dec, edit);
    case FT_DOUBLEM:
    case FT_DOUBLER:
      return fmoneyFormatMoney(FMoney(valLoad<FDecimal_t>(v)), buf, kWork, width, dec, edit);
    case FT_LDMON:
    case FT_LDMONR:
      return fdecFormatMoney(FDecimal(valLoad<FDecimal_t>(v)), buf, kWork, width, dec, edit);
    case FT_DECIMAL:
      return fdecFormat(FDecimal(valLoad<FDecimal_t>(v)), buf, kWork, width, dec, edit);
    case FT_MONEY_OLD:
    case FT_MONEYR_OLD:
      if (computed) return -2;
      return decFormatScaled(valLoad<double>(v), buf, kWork, width, dec, edit);
    case FT_LMONEY_OLD:
    case FT_LMONEYR_OLD:
      if (computed) return -2;
      return decFormatScaledL(valDoubleOf(v, true), buf, kWork, width, dec, edit);
    case FT_NUMERIC: {
      Numeric96_t n = valNumericOf(v, dec, computed);
      return numericFormat(&n, buf, kWork, width, dec & 0xFF, edit);
    }
    default:
      return -2;
  }
}

// v in decimal with at least `digits` digits, zeros before it, as printf's
// "%0*u" writes it; answers the end of the digits written.
char* zeroPadded(char* out, unsigned v, int digits) {
  if (digits == 2 && v < 100) {  // a day, a month, an hour: the usual case
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
  }
  char reversed[10];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (; digits > n; --digits) *out++ = '0';
  while (n > 0) *out++ = reversed[--n];
  return out;
}

// Dates, times and characters into buf (32 bytes): the text's length, or
// -1 for a type without such a text.
int calendar(const void* v, int type, char* buf) {
  char* end = buf;
  switch (type & kFtCodeMask) {
    case FT_DATE: {
      const auto d = valLoad<DateRec>(v);
      end = zeroPadded(end, d.day, 2);
      *end++ = '.';
      end = zeroPadded(end, d.month, 2);
      *end++ = '.';
      end = zeroPadded(end, d.year, 4);
      break;
    }
    case FT_TIME:
    case FT_SHTM: {
      const auto t = valLoad<TimeRec>(v);
      end = zeroPadded(end, t.hour, 2);
      *end++ = ':';
      end = zeroPadded(end, t.min, 2);
      if ((type & kFtCodeMask) == FT_TIME) {
        *end++ = ':';
        end = zeroPadded(end, t.sec, 2);
      }
      break;
    }
    case FT_CHR:
      if (type & kFtComputed) return -1;
      *end = *static_cast<const char*>(v);
      end += *end != '\0';
      break;
    default:
      return -1;
  }
  *end = '\0';
  return static_cast<int>(end - buf);
}

// The stored text of a string type, never read past its dec bytes.
std::string stored(const void* v, int dec) {
  const char* s = static_cast<const char*>(v);
  return dec > 0 ? std::string(s, strnlen(s, static_cast<std::size_t>(dec))) : std::string(s);
}

// Strings: their text and the least number of characters the buffer holds.
std::string stringText(const void* v, int width, int dec, int type, bool edit, int* least) {
  std::string s = stored(v, dec);
  *least = dec - 1;
  if (type == FT_NUMSTR && edit) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  if (type != FT_SNR) return s;
  if (valSnrMaxLen() > 0 && *least > valSnrMaxLen()) *least = valSnrMaxLen();
  if (edit) return s;
  const char* mask = valSnrMask();
  if (mask && *mask) {
    s.resize(s.size() + std::strlen(mask) + 1);
    s.resize(static_cast<std::size_t>(valApplySnrMask(s.data(), s.size())));
  }
  const auto tail = static_cast<std::size_t>(valSnrTail());
  if (tail > 0 && tail < s.size() && width > 0 && static_cast<std::size_t>(width) < s.size())
    s.erase(0, tail);
  return s;
}

// The result buffer: the text after `pad` blanks in a zero-filled block of
// at least `least` characters plus the terminator.
char* result(const char* text, std::size_t length, std::size_t pad, int least, int* outSize) {
  std::size_t size = pad + length + 1;
  if (least > 0 && static_cast<std::size_t>(least) + 1 > size)
    size = static_cast<std::size_t>(least) + 1;
  char* out = static_cast<char*>(std::calloc(size, 1));
  if (!out) return nullptr;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text, length);
  if (outSize) *outSize = static_cast<int>(size);
  return out;
}

char* result(const std::string& text, int least, int* outSize) {
  return result(text.data(), text.size(), 0, least, outSize);
}

// A value's text before it is copied out: `pad` blanks, then `length`
// characters at `text` (the stored string itself, `held` or `buf`), in a
// block of at least `least` characters.
struct Shown {
  const char* text = "";
  std::size_t length = 0, pad = 0;
  int least = 0;
  std::string held;
  char buf[kWork];
};

// The text of valToText into s; false where valToText answers null.
bool shownText(const void* value, int width, int dec, int type, bool edit, uint32_t state,
               Shown& s) {
  type &= 0xFF;
  s.least = edit ? width : 0;
  if (!value) return true;
  if (type == FT_STRING || type == FT_SNR || type == FT_NUMSTR) {
    s.least = std::max(s.least, dec - 1);
    if (type == FT_STRING) {
      // The stored text as it stands: nothing to copy before the caller's copy.
      s.text = static_cast<const char*>(value);
      s.length = dec > 0 ? strnlen(s.text, static_cast<std::size_t>(dec)) : std::strlen(s.text);
      return true;
    }
    int strLeast = 0;
    s.held = stringText(value, width, dec, type, edit, &strLeast);
    s.least = std::max(edit ? width : 0, strLeast);
    s.text = s.held.data();
    s.length = s.held.size();
    return true;
  }
  const int dated = calendar(value, type, s.buf);
  if (dated >= 0) {
    s.text = s.buf;
    s.length = static_cast<std::size_t>(dated);
    return true;
  }
  const int formatWidth = std::min(width, kNumberWidth);
  const int n = number(value, formatWidth, dec, type, edit, s.buf);
  if (n == -2) return true;
  if (n < 0) return false;
  if (n > s.least) s.least = n;
  if (!edit && *s.buf && separated(type, state) && decInsertThousands(s.buf, kWork) < 0)
    return false;
  if ((type & kFtCodeMask) == FT_NUMERIC && (state & kStateFreeDecimals) &&
      decTrimFraction(s.buf) && !edit && decAlignRight(s.buf, kWork, formatWidth, false) < 0)
    return false;
  s.text = s.buf;
  s.length = std::strlen(s.buf);
  if (!edit && static_cast<int>(s.length) < width)
    s.pad = static_cast<std::size_t>(width) - s.length;
  return true;
}

}  // namespace

char* valToText(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                uint32_t state) {
  Shown s;
  if (!shownText(value, width, dec, type, forEdit != 0, state, s)) return nullptr;
  return result(s.text, s.length, s.pad, s.least, outSize);
}

int valToTextInto(char* out, int room, const void* value, int width, int dec, int type, int forEdit,
                  uint32_t state) {
  Shown s;
  if (!shownText(value, width, dec, type, forEdit != 0, state, s)) {
    *out = '\0';
    return -1;
  }
  const auto cap = static_cast<std::size_t>(std::max(room, 0));
  const std::size_t pad = std::min(s.pad, cap), length = std::min(s.length, cap - pad);
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, s.text, length);
  out[pad + length] = '\0';
  return static_cast<int>(pad + length);
}

char* valToTextPlain(const void* value, int width, int dec, int type, int* outSize, int forEdit) {
  return valToText(value, width, dec, type, outSize, forEdit, 0);
}

char* valToTextField(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                     const PanelField* field) {
  if (field && (field->state & kStateNoText)) return result("", 0, outSize);
  if (field && field->att && field->att->formatter)
    return valToTextFmt(field->att->formatter, value, dec, type, outSize);
  return valToText(value, width, dec, type, outSize, forEdit, field ? field->state : 0);
}

void valNumAssign(Numeric96_t* dst, const Numeric96_t* src) {
  if (dst != src) *dst = *src;
}

void valNumFromBtrDec(const BtrDecimal* packed, Numeric96_t* out) {
  btrDecimalToNumeric(packed, out, 4);
}

int valMaxDigits(int type, int defaultDigits) {
  switch (type) {
    case FT_INT16:
    case FT_SHTM:
      return 5;
    case FT_INT32:
    case FT_DATE:
    case FT_TIME:
      return 10;
    case FT_FLOAT:
    case FT_FLOATG:
      return 8;
    case FT_DOUBLE:
    case FT_DOUBLEG:
    case FT_DOUBLEM:
    case FT_LDMON:
    case FT_LDMONR:
    case FT_DOUBLER:
    case FT_LDOUBLE:
    case FT_DECIMAL:
    case FT_MONEY_OLD:
    case FT_LMONEY_OLD:
    case FT_MONEYR_OLD:
    case FT_LMONEYR_OLD:
      return 16;
    case FT_CHR:
      return 1;
    case FT_UCHR:
      return 3;
    case FT_NUMERIC:
      return 19;
    default:
      return defaultDigits;
  }
}

int valFieldMaxDigits(const PanelField* field) {
  return valMaxDigits(field->valueType & kFtCodeMask, field->width);
}
