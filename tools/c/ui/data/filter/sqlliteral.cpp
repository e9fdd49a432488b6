/*
 * Writes stored values as Oracle SQL literals, fills text formats and delivers the result in the
 * caller's choice of memory. sqlLiteralText picks a writer by type and reports false where a value
 * has no literal; sqlLiteral and sqlFormat build a complete string first and pass it to sqlPut
 * last, so a failure before that leaves the caller's buffer untouched. Numbers printed through
 * printf are produced under the "C" numeric conventions, because a decimal comma would break the
 * SQL.
 */
#include "ui/data/filter/sqlliteral.h"

#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpcase.h"
#include "core/fieldtype.h"
#include "dates/dates.h"
#include "money/fmoney.h"
#include "numeric/amounttext.h"
#include "numeric/numericformat.h"
#include "ui/con/conlocale.h"
#include "ui/data/filter/filtervalues.h"
#include "ui/field/valtotext.h"
#include "ui/field/valvalue.h"

namespace {

// The calling thread under the "C" numeric conventions for its life.
struct CNumbers {
  CNumbers() { conLocaleSave(LC_NUMERIC); }
  ~CNumbers() { conLocaleRestore(LC_NUMERIC); }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;
};

// printf into a text of the length it needs.
template <class... Args>
bool printed(std::string* text, const char* format, Args... args) {
  // Held over both snprintf calls, so the measured length and the written text use the same
  // decimal sign.
  CNumbers c;
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return false;
  // snprintf also writes a terminator, which gets its own place here and is removed again below.
  text->assign(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text->data(), text->size(), format, args...);
  text->pop_back();
  return true;
}

template <class Real>
bool floating(std::string* text, const char* format, const char* whole, int decimals, Real x) {
  // Infinities and NaN would print as words, which are no SQL numbers.
  if (!std::isfinite(static_cast<double>(x))) return false;
  // printf treats a negative precision as left out and would print 6 decimals; types with a whole
  // format print none instead.
  if (whole && decimals < 0) return printed(text, whole, x);
  return printed(text, format, decimals, x);
}

// The writers of the amount and decimal formatters fill a fixed buffer.
constexpr std::size_t kWork = 512;

template <class Format>
bool formatted(std::string* text, Format format) {
  char buf[kWork];
  // The formatters report failure by a result of 0 or less, and then buf may hold nothing usable.
  if (format(buf) <= 0) return false;
  *text = buf;
  return true;
}

bool quotedText(const void* value, std::size_t limit, int flags, std::string* text) {
  const auto* s = static_cast<const char*>(value);
  std::string body(s, strnlen(s, limit));
  // An empty text becomes chr(1) whatever the flags, so the LIKE form gets no wildcards either.
  if (body.empty()) {
    *text = "chr(1)";
    return true;
  }
  if (flags & kSqlLiteralUpper) cpStrUprDef(body.data());
  const bool like = (flags & kSqlLiteralLike) != 0;
  *text = like ? "'%" : "'";
  for (const char ch : body) {
    *text += ch;
    // Doubling keeps a quote inside the literal: O'Brien with both flags becomes '%O''BRIEN%'. The
    // text's own % and _ are copied as they are.
    if (ch == '\'') *text += '\'';
  }
  *text += like ? "%'" : "'";
  return true;
}

bool dateText(const void* value, std::string* text) {
  const auto d = valLoad<DateRec>(value);
  // A zero date is no valid argument for TO_DATE, so the first day of year 1 stands for it.
  if (d.day == 0 && d.month == 0 && d.year == 0) {
    *text = "TO_DATE('01.01.0001','DD.MM.YYYY')";
    return true;
  }
  return printed(text, "TO_DATE('%02hu.%02hu.%04hu','DD.MM.YYYY')",
                 static_cast<unsigned short>(d.day), static_cast<unsigned short>(d.month),
                 static_cast<unsigned short>(d.year));
}

bool timeText(const void* value, bool seconds, std::string* text) {
  const auto t = valLoad<TimeRec>(value);
  const auto h = static_cast<unsigned short>(t.hour);
  const auto m = static_cast<unsigned short>(t.min);
  // A time is written as a moment on the first day of year 1; without seconds the mask ends at the
  // minute, and TO_DATE then takes second 0.
  if (!seconds)
    return printed(text, "TO_DATE('01.01.0001 %02hu:%02hu','DD.MM.YYYY HH24:MI')", h, m);
  return printed(text, "TO_DATE('01.01.0001 %02hu:%02hu:%02hu','DD.MM.YYYY HH24:MI:SS')", h, m,
                 static_cast<unsigned short>(t.sec));
}

bool charText(const void* value, std::string* text) {
  const char ch = *static_cast<const char*>(value);
  // A zero byte cannot stand inside a C string, and a quote has to be doubled within its own pair
  // of quotes, which makes four.
  if (ch == '\0')
    *text = "chr(0)";
  else if (ch == '\'')
    *text = "''''";
  else
    *text = std::string("'") + ch + "'";
  return true;
}

bool numericText(const void* value, int type, int decimals, std::string* text) {
  Numeric96_t n;
  // Computed values are held as a Numeric96_t already; stored ones are packed and must be
  // converted first.
  if (type & kFtComputed)
    n = valLoad<Numeric96_t>(value);
  else {
    const auto packed = valLoad<BtrDecimal>(value);
    valNumFromBtrDec(&packed, &n);
  }
  if (n.state != kNumericNormal) return false;
  return formatted(text,
                   [&](char* buf) { return numericFormat(&n, buf, kWork, 0, decimals, true); });
}

}  // namespace

bool sqlLiteralText(int type, const void* value, int decimals, int flags, std::size_t limit,
                    std::string* text) {
  // On a false result the text may be unchanged, so callers must not read it.
  if (!value || !text) return false;
  switch (type) {
    case FT_INT16:
    case kFtComputed | FT_INT16:
      return printed(text, "%hi", valLoad<int16_t>(value));
    case FT_INT32:
    case kFtComputed | FT_INT32:
      return printed(text, "%" PRId32, valLoad<int32_t>(value));
    case FT_FLOAT:
    case kFtComputed | FT_FLOAT:
      return floating(text, "%.*f", nullptr, decimals, static_cast<double>(valLoad<float>(value)));
    case FT_FLOATG:
    case kFtComputed | FT_FLOATG:
      return floating(text, "%.*g", nullptr, decimals, static_cast<double>(valLoad<float>(value)));
    case FT_DOUBLE:
    case kFtComputed | FT_DOUBLE:
      // Here and for FT_LDOUBLE a second format is given for negative decimals; the other floating
      // types pass null and fall back to printf's default precision.
      return floating(text, "%.*lf", "%.0lf", decimals, valLoad<double>(value));
    case FT_DOUBLEG:
    case kFtComputed | FT_DOUBLEG:
      return floating(text, "%.*lg", nullptr, decimals, valLoad<double>(value));
    case FT_LDOUBLE:
    case kFtComputed | FT_LDOUBLE:
      return floating(text, "%.*Lf", "%.0Lf", decimals,
                      static_cast<long double>(fltFloatOf(value, type)));
    case FT_DOUBLEM:
    case FT_DOUBLER:
    case kFtComputed | FT_DOUBLEM:
    case kFtComputed | FT_DOUBLER:
      return formatted(text, [&](char* buf) {
        // Money amounts print with 2 decimals whatever the caller asks for.
        return fmoneyFormatMoney(FMoney(FDecimal_t{fltRawAmount(value)}), buf, kWork, 0, 2, true);
      });
    case FT_LDMON:
    case FT_LDMONR:
    case kFtComputed | FT_LDMON:
    case kFtComputed | FT_LDMONR:
      return formatted(text, [&](char* buf) {
        return fdecFormatMoney(FDecimal(FDecimal_t{fltRawAmount(value)}), buf, kWork, 0, 2, true);
      });
    case FT_DECIMAL:
    case kFtComputed | FT_DECIMAL:
      return formatted(text, [&](char* buf) {
        return fdecFormat(FDecimal(FDecimal_t{fltRawAmount(value)}), buf, kWork, 0, decimals, true);
      });
    case FT_NUMERIC:
    case kFtComputed | FT_NUMERIC:
      return numericText(value, type, decimals, text);
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      return quotedText(value, limit, flags, text);
    case FT_DATE:
    case kFtComputed | FT_DATE:
      return dateText(value, text);
    case FT_TIME:
    case kFtComputed | FT_TIME:
      return timeText(value, true, text);
    case FT_SHTM:
    case kFtComputed | FT_SHTM:
      return timeText(value, false, text);
    case FT_CHR:
      return charText(value, text);
    case FT_UCHR:
      // FT_UCHR is written as a number, unlike FT_CHR, which becomes a quoted character.
      return printed(text, "%hi", static_cast<short>(valLoad<uint8_t>(value)));
    case FT_INT64:
    case kFtComputed | FT_INT64:
      return printed(text, "%lld", static_cast<long long>(valLoad<int64_t>(value)));
    default:
      return false;
  }
}

bool sqlFixedText(double value, int decimals, std::string* text) {
  return floating(text, "%.*f", nullptr, decimals, value);
}

bool sqlFormatText(const char* format, const std::string* texts, std::size_t count,
                   std::string* text) {
  if (!format) return false;
  std::string out;
  std::size_t used = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // %s is the sole placeholder, so %% or any other sign after % fails, as does a format with
    // more placeholders than texts. Surplus texts are ignored.
    if (p[1] != 's' || used == count) return false;
    // Inserted text goes straight to the output and is not scanned again, so a % inside it does no
    // harm.
    out += texts[used++];
    ++p;
  }
  *text = std::move(out);
  return true;
}

char* sqlPut(char* buffer, int mode, const std::string& text) {
  const std::size_t n = text.size();
  if (mode > 0) {
    // The mode is the buffer's size, and the text may have at most mode - 2 characters: 128 takes
    // 126.
    if (!buffer || n + 1 >= static_cast<std::size_t>(mode)) return nullptr;
    std::memcpy(buffer, text.c_str(), n + 1);
    return buffer;
  }
  if (mode == 0) {
    // The caller owns this block and releases it with free.
    auto* out = static_cast<char*>(std::malloc(n + 1));
    if (out) std::memcpy(out, text.c_str(), n + 1);
    return out;
  }
  if (mode != -1) return nullptr;
  // Mode -1 appends: the buffer must be null or a malloc block holding a terminated text, whose
  // length is taken before the block may move.
  const std::size_t old = buffer ? std::strlen(buffer) : 0;
  // After success the old pointer must no longer be used. When realloc fails, null is returned and
  // the old block is still the caller's.
  auto* out = static_cast<char*>(std::realloc(buffer, old + n + 1));
  if (out) std::memcpy(out + old, text.c_str(), n + 1);
  return out;
}

char* sqlLiteral(char* buffer, int type, const void* value, int decimals, int mode, int flags) {
  std::string text;
  // The limit is the largest size_t, so a text value is read up to its terminator and must have
  // one.
  if (!sqlLiteralText(type, value, decimals, flags, static_cast<std::size_t>(-1), &text) ||
      text.empty())
    return nullptr;
  return sqlPut(buffer, mode, text);
}

char* sqlFormat(char* buffer, int mode, const char* format, ...) {
  if (!format) return nullptr;
  std::vector<std::string> texts;
  std::va_list args;
  va_start(args, format);
  // Walks the format as sqlFormatText does, to learn how many arguments to fetch; each must be a
  // const char*. Searching from p + 2 skips the placeholder just handled.
  for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p + 2, '%')) {
    // Stops at an unknown placeholder, which sqlFormatText then refuses; this also keeps p + 2
    // within the string when % is its last character.
    if (p[1] != 's') break;
    const char* t = va_arg(args, const char*);
    if (!t) {
      va_end(args);
      return nullptr;
    }
    texts.emplace_back(t);
  }
  va_end(args);
  std::string text;
  if (!sqlFormatText(format, texts.data(), texts.size(), &text)) return nullptr;
  return sqlPut(buffer, mode, text);
}
