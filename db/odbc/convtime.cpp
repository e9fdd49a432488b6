// Dates, times and time stamps between the client's records and the ODBC
// structures.  ODBC fractions count nanoseconds; the client keeps hundredths.
#include <sqlext.h>

#include <cstring>

#include "conversions.h"

namespace {

constexpr SQLUINTEGER kNanosPerHundredth = 10000000;

// A client date with all parts zero means that there is no date.
bool emptyDate(const ClientDate& d) { return d.day == 0 && d.month == 0 && d.year == 0; }
// 1 January of year 1 takes the place of the empty date in the database when nullConversion is on,
// because ODBC has no date with zero parts.
bool firstDay(SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day) {
  return year == 1 && month == 1 && day == 1;
}

// Cuts off and does not round: 129999999 nanoseconds give 12 hundredths. The limit of 99 keeps an
// out-of-range fraction from wrapping in the 8-bit result.
uint8_t hundredthsOf(SQLUINTEGER fraction) {
  SQLUINTEGER h = fraction / kNanosPerHundredth;
  return static_cast<uint8_t>(h > 99 ? 99 : h);
}

void dateTo(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
            const SQLLEN*) {
  ClientDate d;
  std::memcpy(&d, src, sizeof d);
  SQL_DATE_STRUCT out{static_cast<SQLSMALLINT>(d.year), d.month, d.day};
  *dstInd = 6;
  // An empty date goes out as 0001-01-01 under nullConversion and as NULL otherwise. In the NULL
  // case the zeros are still copied, but the indicator makes the driver ignore them.
  if (emptyDate(d)) {
    if (cx.nullConversion)
      out = {1, 1, 1};
    else
      *dstInd = SQL_NULL_DATA;
  }
  std::memcpy(dst, &out, sizeof out);
}

void dateFrom(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
              const SQLLEN*) {
  SQL_DATE_STRUCT in;
  std::memcpy(&in, src, sizeof in);
  // The client's record starts with the day, the reverse of the order in the ODBC structure.
  ClientDate d{static_cast<uint8_t>(in.day), static_cast<uint8_t>(in.month),
               static_cast<uint16_t>(in.year)};
  std::memcpy(dst, &d, sizeof d);
  *dstInd = 4;
}

void timeTo(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
            const SQLLEN*) {
  ClientTime t;
  std::memcpy(&t, src, sizeof t);
  // Oracle has no type for a time alone, so the time travels in a time stamp on 0001-01-01,
  // hundredths included. SQL_TIME_STRUCT has no fraction, so elsewhere the hundredths are not
  // sent.
  if (cx.isOracle) {
    SQL_TIMESTAMP_STRUCT out{
        1, 1, 1, t.hours, t.minutes, t.seconds, t.hundredths * kNanosPerHundredth};
    std::memcpy(dst, &out, sizeof out);
    *dstInd = 16;
  } else {
    SQL_TIME_STRUCT out{t.hours, t.minutes, t.seconds};
    std::memcpy(dst, &out, sizeof out);
    *dstInd = 6;
  }
}

void timeFrom(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
              const SQLLEN*) {
  ClientTime t;
  // The destination is read first because SQL_TIME_STRUCT brings no hundredths: in that branch the
  // client's old value stays. The Oracle branch replaces the whole record and sets them to 0.
  std::memcpy(&t, dst, sizeof t);
  if (cx.isOracle) {
    SQL_TIMESTAMP_STRUCT in;
    std::memcpy(&in, src, sizeof in);
    t = {0, static_cast<uint8_t>(in.second), static_cast<uint8_t>(in.minute),
         static_cast<uint8_t>(in.hour)};
  } else {
    SQL_TIME_STRUCT in;
    std::memcpy(&in, src, sizeof in);
    t.seconds = static_cast<uint8_t>(in.second);
    t.minutes = static_cast<uint8_t>(in.minute);
    t.hours = static_cast<uint8_t>(in.hour);
  }
  std::memcpy(dst, &t, sizeof t);
  *dstInd = 4;
}

void timestampTo(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src,
                 int32_t, const SQLLEN*) {
  ClientTimestamp ts;
  std::memcpy(&ts, src, sizeof ts);
  SQL_TIMESTAMP_STRUCT out{static_cast<SQLSMALLINT>(ts.date.year),
                           ts.date.month,
                           ts.date.day,
                           ts.time.hours,
                           ts.time.minutes,
                           ts.time.seconds,
                           ts.time.hundredths * kNanosPerHundredth};
  // The date part alone is replaced; the time goes out as given. An empty date with 12:30 is sent
  // as 0001-01-01 12:30.
  if (cx.nullConversion && emptyDate(ts.date)) out.year = out.month = out.day = 1;
  std::memcpy(dst, &out, sizeof out);
  *dstInd = 16;
}

void timestampFrom(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src,
                   int32_t, const SQLLEN*) {
  SQL_TIMESTAMP_STRUCT in;
  std::memcpy(&in, src, sizeof in);
  // The initialisers follow the client's order, smallest unit first: day, month, year, then
  // hundredths up to hours.
  ClientTimestamp ts{{static_cast<uint8_t>(in.day), static_cast<uint8_t>(in.month),
                      static_cast<uint16_t>(in.year)},
                     {hundredthsOf(in.fraction), static_cast<uint8_t>(in.second),
                      static_cast<uint8_t>(in.minute), static_cast<uint8_t>(in.hour)}};
  // Undoes the replacement made in timestampTo and keeps the time. A genuine 0001-01-01 cannot be
  // told from it and also arrives as an empty date.
  if (cx.nullConversion && firstDay(in.year, in.month, in.day)) ts.date = {0, 0, 0};
  std::memcpy(dst, &ts, sizeof ts);
  *dstInd = 8;
}

}  // namespace

namespace conv {
const ConvPair date{dateTo, dateFrom};
// Both functions choose the structure by cx.isOracle, so the buffer must be bound as a time stamp
// for Oracle and as a time otherwise.
const ConvPair time{timeTo, timeFrom};
const ConvPair timestamp{timestampTo, timestampFrom};
}  // namespace conv
