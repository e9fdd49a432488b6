// The value conversions and the SQL type map as pure functions, checked
// against values worked out by hand.
#include <sqlext.h>

#include <cstring>

#include "command.h"
#include "conversions.h"
#include "gtest/gtest.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"

namespace {

// Runs single conversions in both directions between client values and ODBC structures or text,
// then the column type map, all without a database. Each conversion goes through an object in conv
// whose toDatabase and fromDatabase take the target with its size and indicator before the source
// with its size and indicator. A ConvContext carries the switches that change a result, such as
// isOracle and nullConversion. The helper here builds the ODBC inputs of the decimal cases, where
// sign 1 means positive and 0 negative. A value that cannot be represented must come out as a
// ConvFailure.
SQL_NUMERIC_STRUCT numeric(int scale, unsigned __int128 magnitude, bool negative = false) {
  SQL_NUMERIC_STRUCT n{};
  n.precision = 38;
  n.scale = static_cast<SQLSCHAR>(scale);
  n.sign = negative ? 0 : 1;
  // ODBC stores the magnitude lowest byte first, so 256 becomes val[0] = 0 and val[1] = 1.
  for (int i = 0; i < 16; ++i, magnitude >>= 8) n.val[i] = static_cast<SQLCHAR>(magnitude);
  return n;
}

TEST(DecimalConversion, ToNumericStructure) {
  ConvContext cx;
  FDecimal_t v{-15};  // -0.0015
  SQL_NUMERIC_STRUCT n{};
  SQLLEN ind = 0;
  conv::decimalNumeric.toDatabase(cx, &n, sizeof n, &ind, &v, 8, &ind);
  // Nineteen digits cover every 64-bit magnitude, the largest being 9223372036854775808.
  EXPECT_EQ(n.precision, 19);
  EXPECT_EQ(n.scale, 4);
  EXPECT_EQ(n.sign, 0);
  EXPECT_EQ(n.val[0], 15);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(n.val[i], 0);
}

// Every magnitude byte and any scale count; the value is rounded to four
// decimals, and one that does not fit is refused.
TEST(DecimalConversion, FromNumericStructure) {
  // Needs a ninth magnitude byte, so a conversion that read only eight would see zero.
  const unsigned __int128 two64 = static_cast<unsigned __int128>(1) << 64;
  // The raw result counts ten-thousandths. 15 at scale 3 is 0.015, hence 150; 150 at scale 6 is
  // 1.5 ten-thousandths and rounds away from zero to 2. At scale 10, 2^64 is
  // 1844674407.3709551616, which gives 18446744073710, while the same magnitude at scale 4 exceeds
  // 64 bits. A negative scale multiplies, so INT64_MAX at scale -2 cannot fit either.
  struct Case {
    const char* what;
    SQL_NUMERIC_STRUCT in;
    bool fits;
    int64_t raw;
  } cases[] = {
      {"scale 3", numeric(3, 15), true, 150},
      {"scale 4", numeric(4, 15), true, 15},
      {"scale 6 rounds down", numeric(6, 15), true, 0},
      {"scale 6 rounds half up", numeric(6, 50), true, 1},
      {"negative", numeric(6, 150, true), true, -2},
      {"high bytes at scale 10", numeric(10, two64), true, 18446744073710},
      {"largest", numeric(4, INT64_MAX), true, INT64_MAX},
      {"smallest", numeric(4, static_cast<unsigned __int128>(INT64_MAX) + 1, true), true,
       INT64_MIN},
      {"just above the largest", numeric(4, static_cast<unsigned __int128>(INT64_MAX) + 1), false,
       0},
      {"high bytes at scale 4", numeric(4, two64), false, 0},
      {"too many integer digits", numeric(-2, INT64_MAX), false, 0},
  };
  for (const auto& c : cases) {
    ConvContext cx;
    // No case expects 777, so an output left unwritten fails the comparison.
    FDecimal_t out{777};
    // The size of SQL_NUMERIC_STRUCT: three single bytes and sixteen of magnitude. It also marks
    // the source as not null.
    SQLLEN ind = 19;
    if (c.fits) {
      conv::decimalNumeric.fromDatabase(cx, &out, 8, &ind, &c.in, sizeof c.in, &ind);
      EXPECT_EQ(out.value, c.raw) << c.what;
    } else {
      EXPECT_THROW(conv::decimalNumeric.fromDatabase(cx, &out, 8, &ind, &c.in, sizeof c.in, &ind),
                   ConvFailure)
          << c.what;
    }
  }
}

// Short values are padded with blanks on the left to a common width, and wide ones run past it.
TEST(DecimalConversion, TextHoldsTheWidestValue) {
  struct Case {
    int64_t raw;
    const char* text;
  } cases[] = {{INT64_MIN, "-922337203685477.5808"},
               {INT64_MAX, "922337203685477.5807"},
               {15000, "             1.5000"},
               {-15, "            -0.0015"}};
  for (const auto& c : cases) {
    ConvContext cx;
    // Has to hold at least 22 bytes: the smallest value takes 21 characters, and the terminator
    // follows.
    char text[kDecimalTextSize];
    SQLLEN ind = 0;
    FDecimal_t v{c.raw};
    conv::decimalText.toDatabase(cx, text, sizeof text, &ind, &v, 8, &ind);
    EXPECT_STREQ(text, c.text);
    // The indicator announces terminated text instead of giving a length.
    EXPECT_EQ(ind, SQL_NTS);
  }
}

TEST(NumericConversion, ToNumericStructureRoundsToTwelveDecimals) {
  ConvContext cx;
  Numeric96_t v;
  // The thirteenth decimal is a 5, so rounding to twelve gives 1.000000000001, a magnitude of
  // 1000000000001 at scale 12.
  numericParse(&v, "1.0000000000005");
  SQL_NUMERIC_STRUCT n{};
  SQLLEN ind = 0;
  conv::numericNumeric.toDatabase(cx, &n, sizeof n, &ind, &v, 16, &ind);
  EXPECT_EQ(n.precision, 32);
  EXPECT_EQ(n.scale, 12);
  EXPECT_EQ(n.sign, 1);
  unsigned __int128 m = 0;
  // Starts at the highest byte, because each step shifts what has been gathered up by eight bits.
  for (int i = 15; i >= 0; --i) m = (m << 8) | n.val[i];
  EXPECT_EQ(static_cast<uint64_t>(m), 1000000000001ULL);

  Numeric96_t back{};
  conv::numericNumeric.fromDatabase(cx, &back, 16, &ind, &n, sizeof n, &ind);
  EXPECT_EQ(numericToString(&back), "1.000000000001");

  // A value that was only initialised has no number to send, and the conversion must throw instead
  // of writing a structure.
  Numeric96_t null;
  numericInit(&null);
  EXPECT_THROW(conv::numericNumeric.toDatabase(cx, &n, sizeof n, &ind, &null, 16, &ind),
               ConvFailure);
}

// Fractions of a second: the client's hundredths are ODBC's nanoseconds
// divided by 10,000,000.
TEST(TimeConversion, FractionsAreNanoseconds) {
  ConvContext oracle;
  oracle.isOracle = true;
  // The members run from the smallest unit up: 45 hundredths, 30 seconds, 20 minutes, 10 hours.
  ClientTime t{45, 30, 20, 10};
  SQL_TIMESTAMP_STRUCT ts{};
  SQLLEN ind = 0;
  conv::time.toDatabase(oracle, &ts, sizeof ts, &ind, &t, 4, &ind);
  // A time has no date of its own, so under the Oracle setting the timestamp is filled with year
  // 1.
  EXPECT_EQ(ts.year, 1);
  EXPECT_EQ(ts.hour, 10);
  EXPECT_EQ(ts.second, 30);
  EXPECT_EQ(ts.fraction, 450000000u);
  EXPECT_EQ(ind, 16);

  // Digits below a hundredth are cut off, not rounded: 459999999 stays 45, and 999999999 gives 99
  // where rounding would give 100. 4000000000 would be 400 hundredths and is held at 99.
  struct Case {
    SQLUINTEGER fraction;
    int hundredths;
  } cases[] = {{0, 0}, {450000000, 45}, {459999999, 45}, {999999999, 99}, {4000000000u, 99}};
  for (const auto& c : cases) {
    ConvContext cx;
    SQL_TIMESTAMP_STRUCT in{2024, 3, 5, 1, 2, 3, c.fraction};
    ClientTimestamp out{};
    conv::timestamp.fromDatabase(cx, &out, 8, &ind, &in, sizeof in, &ind);
    EXPECT_EQ(out.time.hundredths, c.hundredths) << c.fraction;
    EXPECT_EQ(out.date.year, 2024);
    EXPECT_EQ(ind, 8);
  }
}

// Empty values and the suite's one-character markers.
TEST(NullConversion, EmptyValuesTravelAsMarkersOnlyWhenOn) {
  for (bool on : {false, true}) {
    ConvContext cx;
    cx.nullConversion = on;
    // Filled beforehand, so the empty result shows that a terminator was really written.
    char text[8] = {'x', 'x'};
    SQLLEN ind = 0;
    conv::text.toDatabase(cx, text, sizeof text, &ind, "", 1, &ind);
    EXPECT_STREQ(text, on ? "\x01" : "") << on;

    char back[8] = {'y'};
    // The driver's length of 1 counts the marker alone, while the source size of 2 includes its
    // terminator.
    SQLLEN driver = 1, out = 0;
    conv::text.fromDatabase(cx, back, sizeof back, &out, "\x01", 2, &driver);
    EXPECT_STREQ(back, on ? "" : "\x01") << on;

    // An all-zero date is the empty one. With the switch on it travels as 0001-01-01, which the
    // sum below turns into 10101, with the structure's 6 bytes as length; with it off it is sent
    // as NULL.
    ClientDate empty{};
    SQL_DATE_STRUCT d{};
    conv::date.toDatabase(cx, &d, sizeof d, &ind, &empty, 4, &ind);
    EXPECT_EQ(ind, on ? 6 : SQL_NULL_DATA) << on;
    if (on) {
      EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 10101);
    }
  }
}

// Ten digits can exceed a 32-bit integer, so checkNumber10 moves NUMBER(10,0) from KTDLONG to
// KTDDECIMAL; nine digits always fit and stay. The reported digits are the precision for
// KTDDECIMAL but the scale for KTDNUMERIC. Text sizes gain one byte for the terminator, except for
// a single character, which is KTDCHAR of size 1. An unmapped type keeps its size and digits.
TEST(MapSqlType, TypesSizesAndTheNumber10Rule) {
  struct Case {
    const char* what;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
    bool checkNumber10;
    uint32_t valueType;
    int32_t itemSize;
    int32_t itemDigits;
  } cases[] = {
      {"NUMBER(10,0)", SQL_DECIMAL, 10, 0, false, KTDLONG, 4, 0},
      {"NUMBER(10,0) checked", SQL_DECIMAL, 10, 0, true, KTDDECIMAL, 8, 10},
      {"NUMBER(9,0) checked", SQL_NUMERIC, 9, 0, true, KTDLONG, 4, 0},
      {"NUMBER(11,0)", SQL_DECIMAL, 11, 0, false, KTDDECIMAL, 8, 11},
      {"NUMBER(19,0)", SQL_DECIMAL, 19, 0, false, KTDBIGINT, 8, 0},
      {"NUMBER(22,0)", SQL_DECIMAL, 22, 0, false, KTDBIGINT, 8, 0},
      {"NUMBER(15,4)", SQL_DECIMAL, 15, 4, false, KTDDECIMAL, 8, 15},
      {"NUMBER(15,2)", SQL_DECIMAL, 15, 2, false, KTDNUMERIC, 16, 2},
      {"NUMBER(38,10)", SQL_NUMERIC, 38, 10, false, KTDNUMERIC, 16, 10},
      {"VARCHAR2(30)", SQL_VARCHAR, 30, 0, false, KTDLPSTR, 31, 0},
      {"CHAR(1)", SQL_CHAR, 1, 0, false, KTDCHAR, 1, 0},
      {"NVARCHAR2(30)", SQL_WVARCHAR, 30, 0, false, KTDLPSTR | uint32_t{KTDBIND_NATIONAL}, 31, 0},
      {"NCHAR(1)", SQL_WCHAR, 1, 0, false, KTDCHAR | uint32_t{KTDBIND_NATIONAL}, 1, 0},
      {"CLOB", SQL_LONGVARCHAR, 1000, 0, false, KTDCLOB, 1000, 0},
      {"timestamp", SQL_TYPE_TIMESTAMP, 26, 6, false, KTDTIMESTAMP, 8, 6},
      {"unmapped", SQL_GUID, 36, 0, false, 1, 36, 0},
  };
  for (const auto& c : cases) {
    // Cleared for every case, so nothing carries over from the previous mapping.
    tagKTDDESCRIBEITEM item{};
    KTDCommandO::MapSqlType(&item, c.size, c.digits, c.type, SQL_NULLABLE, c.checkNumber10);
    EXPECT_EQ(item.valueType, c.valueType) << c.what;
    EXPECT_EQ(item.size, c.itemSize) << c.what;
    EXPECT_EQ(item.decimalDigits, c.itemDigits) << c.what;
  }
  struct Null {
    SQLSMALLINT nullable;
    int32_t reported;
  } nulls[] = {{SQL_NO_NULLS, -4}, {SQL_NULLABLE, 3}, {SQL_NULLABLE_UNKNOWN, 32}};
  for (const auto& n : nulls) {
    tagKTDDESCRIBEITEM item{};
    KTDCommandO::MapSqlType(&item, 4, 0, SQL_INTEGER, n.nullable, false);
    EXPECT_EQ(item.nullability, n.reported);
  }
}

}  // namespace
