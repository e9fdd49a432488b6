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

template <class... Args>
void line(const char* format, Args... args) {
  odbcTrace(kSource, __LINE__, "Parameter", "Input", 4, format, args...);
}

template <class T>
T valueAt(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

}  // namespace

void KTDCommandO::traceParameter(const OdbcBinding& b, const char* data) const {
  if (traceMode_ != 0 && traceMode_ != 2) return;
  if (!odbcTraceChannel() || !TraceIsEnabled()) return;
  const int ordinal = b.ordinal;
  char text[256] = {};
  switch (b.valueType) {
    case KTDBYTE:
      return line("#%d, type KTDBYTE, value: %d", ordinal, valueAt<uint8_t>(data));
    case KTDSHORT:
      return line("#%d, type KTDSHORT, value: %d", ordinal, valueAt<int16_t>(data));
    case KTDUSHORT:
      return line("#%d, type KTDUSHORT, value: %u", ordinal, unsigned{valueAt<uint16_t>(data)});
    case KTDLONG:
      return line("#%d, type KTDLONG, value: %ld", ordinal, long{valueAt<int32_t>(data)});
    case KTDULONG:
      return line("#%d, type KTDULONG, value: %lu", ordinal,
                  static_cast<unsigned long>(valueAt<uint32_t>(data)));
    case KTDBIGINT:
      return line("#%d, type KTDPT_BIGINT, value: %" PRId64, ordinal, valueAt<int64_t>(data));
    case KTDUBIGINT:
      return line("#%d, type KTDPT_UBIGINT, value: %" PRIu64, ordinal, valueAt<uint64_t>(data));
    case KTDFLOAT:
      return line("#%d, type KTDFLOAT, value: %f", ordinal, double{valueAt<float>(data)});
    case KTDDOUBLE:
      return line("#%d, type KTDDOUBLE, value: %lf", ordinal, valueAt<double>(data));
    case KTDCHAR:
      return line("#%d, type KTDCHAR, value: %d", ordinal, valueAt<uint8_t>(data));
    case KTDBIT:
      return line("#%d, type KTDBIT, value: %d", ordinal, valueAt<uint8_t>(data));
    case KTDLPSTR:
      std::snprintf(text, sizeof text, "%.*s", b.clientLength, data);
      return line("#%d, type KTDLPSTR, value: %s", ordinal, text);
    case KTDLPWSTR: {
      const auto* wide = reinterpret_cast<const char16_t*>(data);
      int units = 0;
      while (units < b.clientLength / 2 && units < 255 && wide[units]) ++units;
      if (units > 0) cpFromWide(text, 255, wide, units, clientEncoding_ ? cpKtAnsi : cpKtOem);
      return line("#%d, type KTDPT_LPWSTR, value: %s", ordinal, text);
    }
    case KTDBINARY: {
      size_t used = 0;
      for (int i = 0; i < b.clientLength && i < 10; ++i)
        used += std::snprintf(text + used, sizeof text - used, " %X",
                              static_cast<unsigned>(static_cast<uint8_t>(data[i])));
      return line("#%d, type KTDBINARY, first bytes: %s", ordinal, text);
    }
    case KTDDECIMAL: {
      const bool whole = b.clientLength == 8;
      fdecToText(valueAt<FDecimal_t>(data), whole ? 0 : 4, text, sizeof text - 1);
      return whole ? line("#%d, type KTDPT_BIGINT, value: %s", ordinal, text)
                   : line("#%d, type KTDPT_DECIMAL, value: %s", ordinal, text);
    }
    case KTDNUMERIC: {
      Numeric96_t v = valueAt<Numeric96_t>(data);
      numericFormat(&v, text, sizeof text, 0, 12, false);
      return line("#%d, type KTDPT_NUMERIC, value: %s", ordinal, text);
    }
    case KTDDATE: {
      auto d = valueAt<ClientDate>(data);
      return line("#%d, type KTDDATE, value: %d.%d.%d", ordinal, d.day, d.month, d.year);
    }
    case KTDTIME: {
      auto t = valueAt<ClientTime>(data);
      return line("#%d, type KTDTIME, value: %d:%d:%d", ordinal, t.hours, t.minutes, t.seconds);
    }
    case KTDTIMESTAMP: {
      auto ts = valueAt<ClientTimestamp>(data);
      return line("#%d, type KTDTIMESTAMP, value: %d.%d.%d %d:%d:%d", ordinal, ts.date.day,
                  ts.date.month, ts.date.year, ts.time.hours, ts.time.minutes, ts.time.seconds);
    }
    case KTDBLOB:
      return line("#%d, type BLOB, value: <blob>", ordinal);
    case KTDCLOB:
      return line("#%d, type CLOB, value: <clob>", ordinal);
  }
}
