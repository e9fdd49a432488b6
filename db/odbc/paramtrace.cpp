// The parameter trace: one line per value sent to the database, written on
// the "KTDODBC" channel while tracing is switched on.  NULL and default
// values are not traced.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "command.h"
#include "moduletrace.h"
#include "money/fdecimal_t.h"
#include "numeric/numericformat.h"

namespace {

constexpr const char* kSource = "KtdCmdSp";
// A parameter's literal: 255 characters and the terminator.
constexpr size_t kLiteralSize = 256;

template <class... Args>
void line(const char* format, Args... args) {
  odbcTrace(kSource, __LINE__, "Parameter", "Input", 4, format, args...);
}

// Copies the value out instead of casting the pointer, since data need not be aligned for T. The
// buffer must hold at least sizeof(T) bytes.
template <class T>
T valueAt(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

}  // namespace

// Writes the parameter's line (trace modes 0 and 2) and, when a literal
// buffer is given, the value as it would stand in the statement text.
// Literals longer than the buffer's 255 characters are cut.
void KTDCommandO::traceParameter(const OdbcBinding& b, const char* data, char* literal) const {
  const bool withLine = traceMode_ == 0 || traceMode_ == 2;
  // In mode 1 no line is written, so there is work only if the caller wants the literal.
  if (!withLine && !literal) return;
  // Returns without touching literal, so a caller that reads the buffer regardless must have set
  // it beforehand.
  if (!odbcTraceChannel() || !TraceIsEnabled()) return;
  const int ordinal = b.ordinal;
  // Feeds the same values to both formats, so the two must take the same arguments in the same
  // order; the line format has one more %d in front for the ordinal.
  auto put = [&](const char* lineFormat, const char* literalFormat, auto... values) {
    if (withLine) line(lineFormat, ordinal, values...);
    if (literal) std::snprintf(literal, kLiteralSize, literalFormat, values...);
  };
  // Zero-filled, so a value that yields no characters is traced as an empty text.
  char text[256] = {};
  // A value type without a case writes no line and leaves literal as it was.
  switch (b.valueType) {
    case KTDBYTE:
      return put("#%d, type KTDBYTE, value: %d", "%d", int{valueAt<uint8_t>(data)});
    case KTDSHORT:
      return put("#%d, type KTDSHORT, value: %d", "%d", int{valueAt<int16_t>(data)});
    case KTDUSHORT:
      return put("#%d, type KTDUSHORT, value: %u", "%u", unsigned{valueAt<uint16_t>(data)});
    case KTDLONG:
      return put("#%d, type KTDLONG, value: %ld", "%ld", long{valueAt<int32_t>(data)});
    case KTDULONG:
      return put("#%d, type KTDULONG, value: %lu", "%lu",
                 static_cast<unsigned long>(valueAt<uint32_t>(data)));
    case KTDBIGINT:
      return put("#%d, type KTDPT_BIGINT, value: %" PRId64, "%" PRId64, valueAt<int64_t>(data));
    case KTDUBIGINT:
      return put("#%d, type KTDPT_UBIGINT, value: %" PRIu64, "%" PRIu64, valueAt<uint64_t>(data));
    case KTDFLOAT:
      return put("#%d, type KTDFLOAT, value: %f", "%f", double{valueAt<float>(data)});
    case KTDDOUBLE:
      return put("#%d, type KTDDOUBLE, value: %lf", "%lf", valueAt<double>(data));
    // Traced as a number, not as a character: 'A' appears as 65.
    case KTDCHAR:
      return put("#%d, type KTDCHAR, value: %d", "%d", int{valueAt<uint8_t>(data)});
    case KTDBIT:
      return put("#%d, type KTDBIT, value: %d", "%d", int{valueAt<uint8_t>(data)});
    case KTDLPSTR:
      // Stops at clientLength or at an earlier terminator, so the client's text needs no
      // terminator when its length is given. The two quotes count towards the literal's 255
      // characters; 253 is the longest text that keeps both.
      std::snprintf(text, sizeof text, "%.*s", b.clientLength, data);
      return put("#%d, type KTDLPSTR, value: %s", "'%s'", static_cast<const char*>(text));
    case KTDLPWSTR: {
      const auto* wide = reinterpret_cast<const char16_t*>(data);
      // clientLength is in bytes and a unit takes two, so a length of 10 allows at most 5 units; a
      // zero unit ends the text sooner.
      int units = 0;
      while (units < b.clientLength / 2 && units < 255 && wide[units]) ++units;
      // Given 255 bytes of the 256, so the last zero of text stays as terminator. The target page
      // follows clientEncoding_: ANSI when set, otherwise OEM.
      if (units > 0) cpFromWide(text, 255, wide, units, clientEncoding_ ? cpKtAnsi : cpKtOem);
      return put("#%d, type KTDPT_LPWSTR, value: %s", "'%s'", static_cast<const char*>(text));
    }
    case KTDBINARY: {
      size_t used = 0;
      // At most 10 bytes of up to three characters each, 30 in all, so text cannot overflow. The
      // bytes 05 AB give " 5 AB"; the cast through uint8_t keeps AB from being sign-extended to
      // FFFFFFAB.
      for (int i = 0; i < b.clientLength && i < 10; ++i)
        used += std::snprintf(text + used, sizeof text - used, " %X",
                              static_cast<unsigned>(static_cast<uint8_t>(data[i])));
      return put("#%d, type KTDBINARY, first bytes: %s", "%s", static_cast<const char*>(text));
    }
    case KTDDECIMAL: {
      // The length alone tells the two uses of this type apart: 8 bytes is shown as a BIGINT
      // without decimals, any other length as a DECIMAL with four. Both are read as FDecimal_t.
      const bool whole = b.clientLength == 8;
      fdecToText(valueAt<FDecimal_t>(data), whole ? 0 : 4, text, sizeof text - 1);
      return put(whole ? "#%d, type KTDPT_BIGINT, value: %s" : "#%d, type KTDPT_DECIMAL, value: %s",
                 "%s", static_cast<const char*>(text));
    }
    case KTDNUMERIC: {
      Numeric96_t v = valueAt<Numeric96_t>(data);
      numericFormat(&v, text, sizeof text, 0, 12, false);
      return put("#%d, type KTDPT_NUMERIC, value: %s", "%s", static_cast<const char*>(text));
    }
    case KTDDATE: {
      auto d = valueAt<ClientDate>(data);
      // Day, month, year without leading zeros: 5 March 2024 is written 5.3.2024.
      return put("#%d, type KTDDATE, value: %d.%d.%d", "%d.%d.%d", int{d.day}, int{d.month},
                 int{d.year});
    }
    case KTDTIME: {
      auto t = valueAt<ClientTime>(data);
      return put("#%d, type KTDTIME, value: %d:%d:%d", "%d.%d.%d", int{t.hours}, int{t.minutes},
                 int{t.seconds});
    }
    case KTDTIMESTAMP: {
      auto ts = valueAt<ClientTimestamp>(data);
      return put("#%d, type KTDTIMESTAMP, value: %d.%d.%d %d:%d:%d", "%d.%d.%d %d:%d:%d",
                 int{ts.date.day}, int{ts.date.month}, int{ts.date.year}, int{ts.time.hours},
                 int{ts.time.minutes}, int{ts.time.seconds});
    }
    // For both large object types only a placeholder is written and data is not read.
    case KTDBLOB:
      return put("#%d, type BLOB, value: <blob>", "<blob>");
    case KTDCLOB:
      return put("#%d, type CLOB, value: <clob>", "<clob>");
  }
}
