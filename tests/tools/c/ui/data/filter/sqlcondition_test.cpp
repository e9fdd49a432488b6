// SQL conditions of filter conditions: the exact, range, minute and text
// forms with their bounds, the hook, the failures, and the bound form
// with its typed values and column names.
#include "ui/data/filter/sqlcondition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "core/fieldtype.h"
#include "filterfixture.h"
#include "money/cp866lit.h"
#include "numeric/numeric96.h"
#include "ui/data/filter/sqlliteral.h"

namespace {

// A null buffer with mode 0 asks for a new heap text, which is freed here after copying. A failure
// becomes "<null>", so tables can list it like any other result.
std::string conditionOf(FilterColumn& c, const char* column = "C") {
  char* text = sqlCondition(&c.condition, column, nullptr, 0);
  std::string s = text ? text : "<null>";
  std::free(text);
  return s;
}

// For text types dec carries the field length, such as 16, rather than a number of decimals. The
// value holds the raw bytes of the stored field.
struct Case {
  int type, dec, op;
  std::string value;
  const char* sql;
};

// Builds a new column for each case, so nothing set up for one can reach the next; the trace names
// type, decimals and op, which the SQL text alone would not show.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE("type " + std::to_string(c->type) + " dec " + std::to_string(c->dec) + " op " +
                 std::to_string(c->op));
    FilterColumn col(c->type, c->dec, c->op, c->value);
    EXPECT_EQ(conditionOf(col), c->sql);
  }
}

TEST(SqlCondition, ExactTypes) {
  // These types compare with the value itself, without a tolerance. FT_DECIMAL belongs here only
  // from 4 decimals up, as its units already have 4: 100001 is 10.0001 for dec 4 and dec 6 alike.
  // Op 6 lies past the last operator and fails.
  const Case cases[] = {
      {FT_INT32, 0, 0, bytesOf(42), "(C = 42)"},
      {FT_INT32, 0, 1, bytesOf(42), "(C != 42)"},
      {FT_INT16, 0, 2, bytesOf(int16_t{-1}), "(C < -1)"},
      {FT_UCHR, 0, 3, "\x07", "(C > 7)"},
      {FT_INT64, 0, 4, bytesOf(int64_t{1} << 40), "(C <= 1099511627776)"},
      {kFtComputed | FT_INT32, 0, 5, bytesOf(3), "(C >= 3)"},
      {FT_DATE, 0, 0, date(1, 2, 2024), "(C = TO_DATE('01.02.2024','DD.MM.YYYY'))"},
      {FT_TIME, 0, 2, timeOf(8, 0, 1),
       "(C < TO_DATE('01.01.0001 08:00:01','DD.MM.YYYY HH24:MI:SS'))"},
      {FT_CHR, 0, 0, "'", "(C = '''')"},
      {FT_DECIMAL, 4, 0, amount(100001), "(C = 10.0001)"},
      {FT_DECIMAL, 6, 4, amount(100001), "(C <= 10.0001)"},
      {FT_INT32, 0, 6, bytesOf(1), "<null>"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(SqlCondition, RangesOfTheTolerance) {
  // A value matches when it would show the same at d decimals, so the bounds lie half a last digit
  // away: 10.00 with 2 decimals spans 9.995 up to but not including 10.005. Hence "greater" starts
  // at the upper bound with >=, and "at most" ends below it with <. In money units the half step
  // is 50 for 2 decimals, 100000 - 50 = 99950 or 9.9950, and 5 for 3 decimals, giving 9.9995.
  const Case cases[] = {
      {FT_DOUBLE, 2, 0, bytesOf(10.00), "((C >= 9.995) AND (C < 10.005))"},
      {FT_DOUBLE, 2, 1, bytesOf(10.00), "((C < 9.995) OR (C >= 10.005))"},
      {FT_DOUBLE, 2, 2, bytesOf(10.00), "(C < 9.995)"},
      {FT_DOUBLE, 2, 3, bytesOf(10.00), "(C >= 10.005)"},
      {FT_DOUBLE, 2, 4, bytesOf(10.00), "(C < 10.005)"},
      {FT_DOUBLE, 2, 5, bytesOf(10.00), "(C >= 9.995)"},
      {FT_DOUBLE, 0, 0, bytesOf(10.0), "((C >= 9.5) AND (C < 10.5))"},
      {FT_DOUBLE, -3, 0, bytesOf(10.0), "((C >= 9.5) AND (C < 10.5))"},  // at least 1 decimal
      // The G forms print their bounds as fixed decimals too: "%.3g" would
      // give 9.99 and 10, leaving 10.00 itself outside.
      {FT_DOUBLEG, 2, 0, bytesOf(10.00), "((C >= 9.995) AND (C < 10.005))"},
      {FT_FLOATG, 2, 0, bytesOf(10.0f), "((C >= 9.995) AND (C < 10.005))"},
      {FT_FLOAT, 1, 0, bytesOf(2.5f), "((C >= 2.45) AND (C < 2.55))"},
      {FT_DOUBLE, 2, 0, bytesOf(std::numeric_limits<double>::quiet_NaN()), "<null>"},
      {FT_DOUBLEG, 2, 0, bytesOf(std::numeric_limits<double>::infinity()), "<null>"},
      {FT_DOUBLE, 2, 0, bytesOf(1e200), "<null>"},  // longer than a work buffer
      // Money and FT_DECIMAL: bounds in units with 4 decimals.
      {FT_DOUBLEM, 2, 0, amount(100000), "((C >= 9.9950) AND (C < 10.0050))"},
      {FT_LDMON, 2, 3, amount(100000), "(C >= 10.0050)"},
      {FT_DOUBLEM, -2, 0, amount(100000), "((C >= 9.5000) AND (C < 10.5000))"},
      {FT_DECIMAL, 2, 0, amount(100000), "((C >= 9.9950) AND (C < 10.0050))"},
      {FT_DECIMAL, 3, 2, amount(100000), "(C < 9.9995)"},
      {FT_DOUBLEM, 2, 3, amount(INT64_MAX), "<null>"},  // the bound leaves the range
      // FT_NUMERIC: d + 1 decimals.
      {kFtComputed | FT_NUMERIC, 2, 0, numeric("10"), "((C >= 9.995) AND (C < 10.005))"},
      {kFtComputed | FT_NUMERIC, 0, 5, numeric("10"), "(C >= 9.5)"},
      {kFtComputed | FT_NUMERIC, 29, 0, numeric("1"), "<null>"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(SqlCondition, ShortTimesSpanTheirMinute) {
  // The stored time is 10:05:30, but a short time shows only hours and minutes, so its seconds are
  // replaced by 00 for the lower bound and 59 for the upper.
  const char* lo = "TO_DATE('01.01.0001 10:05:00','DD.MM.YYYY HH24:MI:SS')";
  const char* hi = "TO_DATE('01.01.0001 10:05:59','DD.MM.YYYY HH24:MI:SS')";
  // Indexed by op. "Less" and "at least" use the start of the minute, "greater" and "at most" its
  // end. The upper bound is inclusive here, unlike in the number ranges, because it names the
  // minute's last second.
  const std::string forms[] = {
      std::string("((C >= ") + lo + ") AND (C <= " + hi + "))",
      std::string("((C < ") + lo + ") OR (C > " + hi + "))",
      std::string("(C < ") + lo + ")",
      std::string("(C > ") + hi + ")",
      std::string("(C <= ") + hi + ")",
      std::string("(C >= ") + lo + ")",
  };
  for (int op = 0; op < 6; ++op) {
    SCOPED_TRACE(op);
    FilterColumn c(FT_SHTM, 0, op, timeOf(10, 5, 30, 12));
    EXPECT_EQ(conditionOf(c), forms[op]);
  }
}

TEST(SqlCondition, TextsAndTheHook) {
  // The value is upper-cased to match UPPER(C) and its quotes are doubled; op 0 adds a wildcard on
  // both sides. The last case fails on length: 125 letters and two quotes make 127 characters,
  // while the 126 of the next block still fit.
  const Case cases[] = {
      {FT_STRING, 16, 0, text("ab'c", 16), "(UPPER(C) LIKE '%AB''C%')"},
      {FT_STRING, 16, 2, text("ab'c", 16), "(UPPER(C) = 'AB''C')"},
      {FT_SNR, 16, 3, text("x", 16), "(UPPER(C) != 'X')"},
      {FT_NUMSTR, 16, 0, text("", 16), "(UPPER(C) LIKE chr(1))"},
      {FT_STRING, 16, 1, text("x", 16), "<null>"},  // no hook
      {FT_STRING, 16, 4, text("x", 16), "<null>"},
      {FT_STRING, 200, 2, text(std::string(125, 'a'), 200), "<null>"},  // 127 with quotes
  };
  check(std::begin(cases), std::end(cases));
  {
    FilterColumn c(FT_STRING, 200, 2, text(std::string(124, 'a'), 200));
    EXPECT_EQ(conditionOf(c), "(UPPER(C) = '" + std::string(124, 'A') + "')");
  }
  {
    // The value's Cyrillic letters are upper-cased as well, going by CP866 and not only by the
    // Latin range.
    const std::string cyr = cp866Lit("сумма").data();
    FilterColumn c(FT_STRING, 16, 0, text(cyr, 16));
    EXPECT_EQ(conditionOf(c), std::string("(UPPER(C) LIKE '%") + cp866Lit("СУММА").data() + "%')");
  }
  // The hook serves op 1 of texts. It passes the buffer and mode on to sqlFormat, so its result
  // obeys the caller's output mode. The value reaches it as typed, neither quoted nor upper-cased:
  // "a*" stays a*.
  const SqlCondHook hook = [](const char* value, const char* column, char* buffer, int mode) {
    return sqlFormat(buffer, mode, "(%s ~ %s)", column, value);
  };
  EXPECT_EQ(sqlSetCondHook(hook), nullptr);
  FilterColumn c(FT_STRING, 16, 1, text("a*", 16));
  EXPECT_EQ(conditionOf(c), "(C ~ a*)");
  // Setting a hook returns the previous one. Clearing it matters because it outlives the test, and
  // the "no hook" cases above expect none to be set.
  EXPECT_EQ(sqlSetCondHook(nullptr), hook);
}

TEST(SqlCondition, MismatchesAndModes) {
  FilterColumn c(FT_INT32, 0, 0, bytesOf(42));
  // The condition was built for FT_INT32, so changing only the field's type makes the two
  // disagree, and no SQL may be produced until it is put back.
  c.field.valueType = FT_INT16;
  EXPECT_EQ(conditionOf(c), "<null>");
  c.field.valueType = FT_INT32;
  EXPECT_EQ(sqlCondition(&c.condition, nullptr, nullptr, 0), nullptr);
  // "(C = 42)" has 8 characters, 9 with the terminator, and that count must be strictly below the
  // limit: 9 fails and leaves the buffer as it was, 10 succeeds.
  char buf[10];
  std::strcpy(buf, "kept");
  EXPECT_EQ(sqlCondition(&c.condition, "C", buf, 9), nullptr);  // "(C = 42)" + 1 is not below 9
  EXPECT_STREQ(buf, "kept");
  EXPECT_EQ(sqlCondition(&c.condition, "C", buf, 10), buf);
  EXPECT_STREQ(buf, "(C = 42)");
  char* heap = sqlFormat(nullptr, 0, "WHERE ");
  // Mode -1 appends to a heap text. The result replaces the old pointer, since growing the text
  // may move it, and only the returned one is freed.
  heap = sqlCondition(&c.condition, "ID", heap, -1);
  EXPECT_STREQ(heap, "WHERE (ID = 42)");
  std::free(heap);
  for (const int type : {int(FT_MONEY_OLD), int(FT_BINARY), 27, kFtComputed | FT_STRING}) {
    FilterColumn other(type, 8, 0, std::string(16, '\0'));
    EXPECT_EQ(conditionOf(other), "<null>") << type;
  }
}

// Writes the values behind the fragment in their order, so one string checks the question marks,
// the kinds and the sequence together.
std::string boundText(FilterColumn& c, const char* column = "C") {
  SqlBoundCondition out;
  if (sqlConditionBind(&c.condition, column, &out) != 0) return "<null>";
  std::string s = out.fragment;
  for (const SqlBindValue& v : out.values)
    s += std::string(" | ") + sqlBindKindName(v.kind) + " " + v.text;
  return s;
}

TEST(SqlConditionBind, TheSameShapesWithTypedValues) {
  struct BindCase {
    int type, dec, op;
    std::string value;
    const char* bound;
  };
  const BindCase cases[] = {
      {FT_INT32, 0, 0, bytesOf(42), "(C = ?) | int 42"},
      {FT_DATE, 0, 5, date(1, 2, 2024), "(C >= ?) | date 2024-02-01"},
      {FT_DATE, 0, 0, date(0, 0, 0), "(C = ?) | date 0001-01-01"},
      {FT_TIME, 0, 0, timeOf(8, 0, 1, 5), "(C = ?) | timestamp 0001-01-01 08:00:01"},
      {FT_SHTM, 0, 0, timeOf(8, 7, 1),
       "((C >= ?) AND (C <= ?)) | timestamp 0001-01-01 08:07:00 | timestamp 0001-01-01 08:07:59"},
      {FT_CHR, 0, 1, "'", "(C != ?) | text '"},
      {FT_DOUBLE, 2, 0, bytesOf(10.0), "((C >= ?) AND (C < ?)) | double 9.995 | double 10.005"},
      {FT_DOUBLEG, 2, 3, bytesOf(10.0), "(C >= ?) | double 10.005"},
      {FT_DOUBLEM, 2, 1, amount(100000),
       "((C < ?) OR (C >= ?)) | decimal 9.9950 | decimal 10.0050"},
      {FT_DECIMAL, 4, 0, amount(100001), "(C = ?) | decimal 10.0001"},
      {kFtComputed | FT_NUMERIC, 2, 4, numeric("10"), "(C < ?) | decimal 10.005"},
      {FT_STRING, 16, 0, text("5%_x\\", 16), "(UPPER(C) LIKE ? ESCAPE '\\') | text %5\\%\\_X\\\\%"},
      {FT_STRING, 16, 0, text("it's", 16), "(UPPER(C) LIKE ? ESCAPE '\\') | text %IT'S%"},
      {FT_STRING, 16, 2, text("a%b", 16), "(UPPER(C) = ?) | text A%B"},
      {FT_STRING, 16, 3, text("", 16), "(UPPER(C) != ?) | text \x01"},
      {FT_STRING, 16, 0, text("", 16), "(UPPER(C) LIKE ?) | text \x01"},
      {FT_STRING, 16, 1, text("x", 16), "<null>"},  // the hook has no bound form
      {FT_DOUBLE, 2, 0, bytesOf(std::numeric_limits<double>::quiet_NaN()), "<null>"},
      {FT_BINARY, 2, 0, "ab", "<null>"},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " op " + std::to_string(c.op));
    FilterColumn col(c.type, c.dec, c.op, c.value);
    EXPECT_EQ(boundText(col), c.bound);
  }
  // The table above sees only the text of each value, while numbers are sent from the real and
  // integer members, so these are checked on their own.
  FilterColumn d(FT_DOUBLE, 2, 0, bytesOf(10.0));
  SqlBoundCondition out;
  ASSERT_EQ(sqlConditionBind(&d.condition, "C", &out), 0);
  EXPECT_EQ(out.values[0].real, 9.995);
  FilterColumn i(FT_INT64, 0, 0, bytesOf(INT64_MIN));
  // Reuses the filled result: the first value must now be the new integer, so binding replaces
  // earlier values instead of adding to them.
  ASSERT_EQ(sqlConditionBind(&i.condition, "C", &out), 0);
  EXPECT_EQ(out.values[0].integer, INT64_MIN);
}

TEST(SqlConditionBind, ColumnNames) {
  struct NameCase {
    const char* name;
    bool ok;
  };
  // A column name cannot be a parameter and goes into the SQL text, so its form is restricted. A
  // plain name starts with a Latin letter and goes on with letters, digits, _, $ or #. A quoted
  // name must be closed, not empty, and have its inner quotes doubled.
  const NameCase cases[] = {
      {"SUMMA", true},   {"a1_$#", true},     {"\"odd name\"", true}, {"\"say \"\"x\"\"\"", true},
      {"a b", false},    {"1abc", false},     {"_x", false},          {"T.C", false},
      {"C;DROP", false}, {"\"a\"b\"", false}, {"\"\"", false},        {"\"open", false},
      {"", false},       {"\xD0\xB0", false}, {"C--", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sqlColumnNameOk(c.name), c.ok ? 1 : 0);
    FilterColumn col(FT_INT32, 0, 0, bytesOf(1));
    SqlBoundCondition out;
    // The old text shows that a refused name also clears the fragment, so a caller who ignores the
    // return value is not left with an earlier condition.
    out.fragment = "old";
    EXPECT_EQ(sqlConditionBind(&col.condition, c.name, &out), c.ok ? 0 : 1);
    if (!c.ok) {
      EXPECT_EQ(out.fragment, "");
    }
  }
  EXPECT_EQ(sqlColumnNameOk(nullptr), 0);
}

}  // namespace
