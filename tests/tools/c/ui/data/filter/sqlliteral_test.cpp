// SQL literals of typed values, the output modes they share with the
// format builder, and quoted texts read back by the sqlite3 shell.
#include "ui/data/filter/sqlliteral.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/fieldtype.h"
#include "filterfixture.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"
#include "numeric/numeric96.h"

namespace {

// Asks for a new heap text and frees it after copying. The value is passed as a bare pointer, so
// the string must hold at least as many bytes as the type reads.
std::string literalOf(int type, const std::string& value, int decimals, int flags = 0) {
  char* text = sqlLiteral(nullptr, type, value.data(), decimals, 0, flags);
  std::string s = text ? text : "<null>";
  std::free(text);
  return s;
}

TEST(SqlLiteral, EachTypesLiteral) {
  Ext80 ext;
  ext80FromDouble(2.5, &ext);
  Numeric96_t n;
  numericParse(&n, "12.3456");
  // A stored FT_NUMERIC is read as a packed decimal, the computed one as a Numeric96_t; likewise a
  // stored FT_LDOUBLE is an Ext80 and a computed one a double. The cases need the matching bytes
  // for each.
  BtrDecimal packed;
  numericToBtrDecimal(&packed, &n, 4);
  struct Case {
    // Flag 1 puts a % on both sides of a text, flag 2 upper-cases it, and 3 does both.
    int type, decimals, flags;
    std::string value;
    const char* literal;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Decimals are places after the point for the plain types but significant digits for the G
  // types: 3.14159 with 4 gives 3.142. Negative decimals count as 0. Money ignores the argument,
  // so 123456 units, 12.3456, print as 12.35 even when 4 are asked for. NaN and infinities have no
  // literal.
  const Case cases[] = {
      {FT_INT16, 0, 0, bytesOf(int16_t{-12}), "-12"},
      {kFtComputed | FT_INT16, 0, 0, bytesOf(int16_t{7}), "7"},
      {FT_INT32, 2, 0, bytesOf(INT32_MIN), "-2147483648"},
      {FT_FLOAT, 2, 0, bytesOf(1.5f), "1.50"},
      {FT_FLOATG, 3, 0, bytesOf(1234.5f), "1.23e+03"},
      {FT_DOUBLE, 3, 0, bytesOf(10.0), "10.000"},
      {FT_DOUBLE, -2, 0, bytesOf(1234.5), "1234"},
      {FT_DOUBLEG, 4, 0, bytesOf(3.14159), "3.142"},
      {FT_LDOUBLE, 1, 0, bytesOf(ext), "2.5"},
      {kFtComputed | FT_LDOUBLE, -1, 0, bytesOf(2.5), "2"},
      {FT_DOUBLE, 2, 0, bytesOf(nan), "<null>"},
      {FT_DOUBLEG, 2, 0, bytesOf(-inf), "<null>"},
      {FT_FLOAT, 2, 0, bytesOf(std::numeric_limits<float>::infinity()), "<null>"},
      {FT_DOUBLEM, 4, 0, amount(123456), "12.35"},  // money always with 2 decimals
      {FT_DOUBLER, 0, 0, amount(-5000), "-0.50"},
      {FT_LDMON, 2, 0, amount(10000), "1.00"},
      {FT_DECIMAL, 3, 0, amount(123456), "12.346"},
      {FT_DECIMAL, 5, 0, amount(1), "<null>"},
      {FT_NUMERIC, 2, 0, bytesOf(packed), "12.35"},
      {kFtComputed | FT_NUMERIC, 4, 0, numeric("-0.5"), "-0.5000"},
      {FT_STRING, 0, 0, text("ab'c"), "'ab''c'"},
      {FT_STRING, 0, 1, text("ab'c"), "'%ab''c%'"},
      {FT_STRING, 0, 3, text("ab'c"), "'%AB''C%'"},
      {FT_SNR, 0, 2, text("x%_y"), "'X%_Y'"},
      {FT_NUMSTR, 0, 3, text(""), "chr(1)"},
      {FT_DATE, 0, 0, date(5, 3, 2024), "TO_DATE('05.03.2024','DD.MM.YYYY')"},
      {FT_DATE, 0, 0, date(0, 0, 0), "TO_DATE('01.01.0001','DD.MM.YYYY')"},
      {FT_TIME, 0, 0, timeOf(9, 5, 7, 50),
       "TO_DATE('01.01.0001 09:05:07','DD.MM.YYYY HH24:MI:SS')"},
      {FT_SHTM, 0, 0, timeOf(23, 59, 30), "TO_DATE('01.01.0001 23:59','DD.MM.YYYY HH24:MI')"},
      {FT_CHR, 0, 0, "x", "'x'"},
      {FT_CHR, 0, 0, "'", "''''"},
      {FT_CHR, 0, 0, std::string(1, '\0'), "chr(0)"},
      {FT_UCHR, 0, 0, "\xFF", "255"},
      {FT_INT64, 0, 0, bytesOf(INT64_MIN), "-9223372036854775808"},
      {FT_MONEY_OLD, 0, 0, bytesOf(1.0), "<null>"},
      {FT_BINARY, 0, 0, "ab", "<null>"},
      {kFtComputed | FT_CHR, 0, 0, "a", "<null>"},
      {28, 0, 0, "abcd", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " decimals " + std::to_string(c.decimals));
    EXPECT_EQ(literalOf(c.type, c.value, c.decimals, c.flags), c.literal);
  }
  EXPECT_EQ(sqlLiteral(nullptr, FT_INT32, nullptr, 0, 0, 0), nullptr);
}

// Under a Russian locale (made by localedef; its decimal separator is a
// comma) numbers still take the point, and the locale stays.
TEST(SqlLiteral, NumbersUseThePointUnderAnyLocale) {
  kttest::TempDir dir;
  if (access("/usr/bin/localedef", X_OK) != 0 ||
      kttest::runProgram(
          {"/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8", dir.file("ru_RU.UTF-8")}) != 0)
    GTEST_SKIP() << "localedef cannot make ru_RU.UTF-8 here";
  // glibc looks for locales in LOCPATH, so it is set just for the setlocale call. The outcome is
  // kept in a variable and asserted after unsetenv, so a failed load does not leave the variable
  // set.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool loaded = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(literalOf(FT_DOUBLE, bytesOf(1.25), 2), "1.25");
  EXPECT_EQ(literalOf(FT_DOUBLEG, bytesOf(1.25), 3), "1.25");
  EXPECT_EQ(literalOf(FT_LDOUBLE | kFtComputed, bytesOf(1.5), 1), "1.5");
  // Shows that the comma locale was in force during the checks above and that sqlLiteral left it
  // in place; without this they could pass under the "C" locale.
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  EXPECT_STREQ(shown, "1,5");
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, "C");
}

TEST(SqlLiteral, OutputModes) {
  const std::string v = bytesOf(int32_t{12345});
  char buf[8];
  // The fill makes any write visible, even a partial one or a lone terminator.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(sqlLiteral(buf, FT_INT32, v.data(), 0, 6, 0), nullptr);  // 5 + 1 is not below 6
  EXPECT_EQ(std::string(buf, sizeof buf), "########");               // untouched
  EXPECT_EQ(sqlLiteral(buf, FT_INT32, v.data(), 0, 7, 0), buf);
  EXPECT_STREQ(buf, "12345");
  // A buffer with mode -2 and a missing buffer with a positive limit are both refused.
  EXPECT_EQ(sqlLiteral(buf, FT_INT32, v.data(), 0, -2, 0), nullptr);
  EXPECT_EQ(sqlLiteral(nullptr, FT_INT32, v.data(), 0, 7, 0), nullptr);

  char* heap = sqlLiteral(nullptr, FT_INT32, v.data(), 0, 0, 0);
  ASSERT_NE(heap, nullptr);
  // Each append returns the pointer to use from then on; the text grows from "12345" to "12345 AND
  // X" and then takes the second number.
  heap = sqlFormat(heap, -1, " AND %s", "X");
  ASSERT_NE(heap, nullptr);
  heap = sqlLiteral(heap, FT_INT32, v.data(), 0, -1, 0);
  EXPECT_STREQ(heap, "12345 AND X12345");
  std::free(heap);
  char* fresh = sqlFormat(nullptr, -1, "(%s)", "a");  // appending to nothing
  EXPECT_STREQ(fresh, "(a)");
  std::free(fresh);
}

TEST(SqlFormat, ReplacesEachDirectiveByTheNextText) {
  char buf[64];
  EXPECT_STREQ(sqlFormat(buf, sizeof buf, "((%s >= %s) AND (%s < %s))", "C", "1", "C", "2"),
               "((C >= 1) AND (C < 2))");
  EXPECT_STREQ(sqlFormat(buf, sizeof buf, "no directive"), "no directive");
  EXPECT_STREQ(sqlFormat(buf, sizeof buf, "%s", "'%%x'"), "'%%x'");  // texts are not formats
  std::strcpy(buf, "kept");
  // Only %s is accepted as a directive. This call, the one with a null text and the one whose text
  // is too long each return null, and "kept" must survive all three.
  EXPECT_EQ(sqlFormat(buf, sizeof buf, "%d", 5), nullptr);
  EXPECT_EQ(sqlFormat(buf, sizeof buf, "%s %s", "a", nullptr), nullptr);
  EXPECT_EQ(sqlFormat(buf, 4, "%s", "abcd"), nullptr);
  EXPECT_STREQ(buf, "kept");
}

// The shell reads a quoted text as the text it stands for.
TEST(SqlLiteral, QuotedTextsReadBackInTheSqliteShell) {
  // CP866 bytes with quotes among them: the shell has to hand them back unchanged, byte for byte.
  const std::string cyr = cp866Lit("Сумма 'итого'").data();
  const std::string texts[] = {"ab'c", "''", "'", "a''b'", "50%_\\x", cyr};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    // No flags are given, so the text is neither upper-cased nor wrapped in wildcards and can be
    // compared with the original.
    const std::string literal = literalOf(FT_STRING, text(t), 0);
    std::string out;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/sqlite3", ":memory:", "select " + literal + ";"}, &out),
              0)
        << out;
    // The shell ends each result row with a newline, which is added to the expected text.
    EXPECT_EQ(out, t + "\n");
  }
}

}  // namespace
