/*
 * Checks how amounts, dates and plain numbers are spelled out in Russian. Expected texts are
 * written in UTF-8 and passed through cp, because the spelled text comes out in CP866. Each
 * fixture test first calls load, which writes a description file and initialises the process-wide
 * words from it, then spells into the shared buffer `out`. Loads are counted, and TearDown must
 * release each one, or the description of one test would still be in force in the next. Money
 * amounts go through both FMoney and Numeric96_t, which must give the same words.
 */
#include "money/inwords.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kttest.h"
#include "money/fmoney.h"
#include "numeric/amounttext.h"
#include "numeric/numeric96.h"

namespace {

// CP866 uses one byte per letter, so buffer sizes in these tests count letters.
std::string cp(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

FMoney money(const char* text) {
  FMoney m;
  // A scale of 2 keeps the amount in whole hundredths: "1234.05" is 123405 of them, and later
  // digits would be cut.
  fmoneyFromScaledText(&m, text, 2);
  return m;
}

Numeric96_t numeric(const char* text) {
  Numeric96_t v;
  numericParse(&v, text);
  return v;
}

// Balances every load of the process-wide description.
class InWordsTest : public ::testing::Test {
 protected:
  void load(const std::string& utf8Ini = "") {
    std::string name = tmp.file("locale.ini");
    kttest::writeFile(name, cp(utf8Ini));
    inWordsInit(name.c_str());
    ++loads;
  }
  void TearDown() override {
    while (loads-- > 0) inWordsDone();
  }
  kttest::TempDir tmp;
  // Loads not yet released. A test that calls inWordsInit or inWordsDone itself must adjust this
  // count, or TearDown releases the wrong number of times.
  int loads = 0;
  char out[512];
};

TEST_F(InWordsTest, MoneyAmounts) {
  load();
  // The unit's form follows the last two digits: 21 takes the singular, while 11 to 14 take the
  // plural of "many", as in 512013.14. Thousands are feminine, so 1 and 2 before them change form,
  // though the roubles after them are masculine. Kopecks stay as two digits. The last amount is
  // the largest whole-hundredth value that a 64-bit count of ten-thousandths can hold.
  struct Case {
    const char* value;
    const char* words;
  } cases[] = {
      {"1234.05", "Одна тысяча двести тридцать четыре рубля 05 копеек"},
      {"21.00", "Двадцать один рубль 00 копеек"},
      {"1000000.01", "Один миллион рублей 01 копейка"},
      {"0.02", "Ноль рублей 02 копейки"},
      {"-2000.11", "Минус две тысячи рублей 11 копеек"},
      {"512013.14", "Пятьсот двенадцать тысяч тринадцать рублей 14 копеек"},
      {"922337203685477.58",
       "Девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
       "шестьсот восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек"},
  };
  for (const Case& c : cases) {
    // The function returns the buffer it was given, so this compares pointers; the next check
    // compares the contents.
    EXPECT_EQ(inWordsDecimalMoney(money(c.value), out, sizeof out), out);
    EXPECT_EQ(out, cp(c.words)) << c.value;
    Numeric96_t n = numeric(c.value);
    inWordsNumericMoney(&n, out, sizeof out);
    EXPECT_EQ(out, cp(c.words)) << c.value;
  }
}

TEST_F(InWordsTest, OverflowAboveTenToTheFifteenth) {
  load();
  // From 10^15 on, the whole part is replaced by a fixed ">" text, but the sign and the hundredths
  // are still given. A null `words` marks an amount just below the limit, for which only the
  // absence of ">" is checked.
  struct Case {
    const char* value;
    const char* words;
  } cases[] = {
      {"1000000000000000", ">тысячи триллионов рублей 00 копеек"},
      {"-123456789012345678901.5", "Минус>тысячи триллионов рублей 50 копеек"},
      {"999999999999999", nullptr},
  };
  for (const Case& c : cases) {
    Numeric96_t n = numeric(c.value);
    inWordsNumericMoney(&n, out, sizeof out);
    if (c.words)
      EXPECT_EQ(out, cp(c.words));
    else
      EXPECT_EQ(std::string(out).find('>'), std::string::npos) << out;
  }
  // Only the third unit form is filled in, so the result also shows that the overflow text takes
  // that form. No fraction follows it here.
  inWordsDoubleAmount(1e300, out, sizeof out, "", "", cp("рублей").c_str(), 1, 2);
  EXPECT_EQ(out, cp(">тысячи триллионов рублей"));
}

TEST_F(InWordsTest, GeneralAmounts) {
  load();
  // The three forms go with one, a few and many: 1, 2 and 5 roubles.
  std::string f1 = cp("рубль"), f2 = cp("рубля"), f3 = cp("рублей");
  // Trailing zeros of the fraction are dropped, so 1.5 at precision 2 reads as five tenths, not
  // fifty hundredths. A zero whole part is left out when there is a fraction, and any fraction
  // puts the unit in its second form. Unlike the money texts, these begin in lower case.
  struct Case {
    const char* value;
    int precision;
    const char* words;
  } cases[] = {
      {"1.5", 2, "одна целая пять десятых рубля"},
      {"0.25", 2, "двадцать пять сотых рубля"},
      {"3", 2, "три рубля"},
      {"0", 2, "ноль рублей"},
      {"2.5", 1, "две целых пять десятых рубля"},
      {"-1.5", 2, "минус одна целая пять десятых рубля"},
      {"11", 0, "одиннадцать рублей"},
      {"0.0000000001", 10, "одна десятимиллиардная рубля"},
      {"0.00000000000002", 14, "две стотриллионных рубля"},
      {"1.21", 2, "одна целая двадцать одна сотая рубля"},
  };
  for (const Case& c : cases) {
    Numeric96_t n = numeric(c.value);
    ASSERT_EQ(inWordsNumericAmount(&n, out, sizeof out, f1.c_str(), f2.c_str(), f3.c_str(), 1,
                                   c.precision),
              out);
    EXPECT_EQ(out, cp(c.words)) << "numeric " << c.value;
    inWordsDoubleAmount(std::stod(c.value), out, sizeof out, f1.c_str(), f2.c_str(), f3.c_str(), 1,
                        c.precision);
    EXPECT_EQ(out, cp(c.words)) << "double " << c.value;
  }
  // The marker shows that a missing unit form is refused before the buffer is touched.
  out[0] = 'x';
  EXPECT_EQ(inWordsDoubleAmount(1, out, sizeof out, f1.c_str(), nullptr, f3.c_str(), 1, 2),
            nullptr);
  EXPECT_EQ(out[0], 'x');
}

// python3-num2words spells whole numbers the same way (not its fractions
// or currencies, which differ).
TEST_F(InWordsTest, WholeNumbersAgreeWithNum2words) {
  load();
  // The list covers the teens, round tens and hundreds, the feminine thousands and the last number
  // below the 10^15 limit.
  std::vector<long long> numbers = {0,
                                    1,
                                    2,
                                    5,
                                    10,
                                    11,
                                    19,
                                    20,
                                    21,
                                    99,
                                    100,
                                    101,
                                    110,
                                    999,
                                    1000,
                                    1001,
                                    2000,
                                    2002,
                                    4004,
                                    5000,
                                    11000,
                                    21000,
                                    22000,
                                    100000,
                                    999999,
                                    1000000,
                                    2000000,
                                    5000001,
                                    1000000000,
                                    2000000000,
                                    1000000000000LL,
                                    3000000000000LL,
                                    999999999999999LL,
                                    123456789012345LL};
  // One interpreter run prints one line per number, in list order, so the lines are matched to the
  // numbers by position below.
  std::ostringstream script;
  script << "from num2words import num2words\n";
  for (long long n : numbers) script << "print(num2words(" << n << ", lang='ru'))\n";
  std::string expected;
  // A missing interpreter or num2words module fails the test rather than skipping it.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", script.str()}, &expected), 0);
  std::istringstream lines(expected);
  for (long long n : numbers) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    Numeric96_t v;
    numericFromInt64(&v, n);
    // Empty unit forms and precision 0 leave the bare number; the exact comparison would also show
    // a stray trailing space.
    inWordsNumericAmount(&v, out, sizeof out, "", "", "", 1, 0);
    EXPECT_EQ(out, cp(line)) << n;
  }
}

TEST_F(InWordsTest, FractionsShortFormsAndParts) {
  load();
  // Digits past the hundredths stay as a decimal part of the kopecks: 1.2350 is 23.50 hundredths,
  // written 23.5, while 1.2300 gives plain 23.
  Numeric96_t a = numeric("1.2300"), b = numeric("1.2350");
  EXPECT_EQ(std::string(inWordsNumericFraction(&a, out, sizeof out, 4)),
            cp("Один рубль 23 копейки"));
  EXPECT_EQ(std::string(inWordsNumericFraction(&b, out, sizeof out, 4)),
            cp("Один рубль 23.5 копейки"));
  EXPECT_EQ(std::string(inWordsDecimalUnits(money("1234.05"), out, sizeof out)),
            cp("Одна тысяча двести тридцать четыре руб. 05 коп."));
  EXPECT_EQ(std::string(inWordsNumber(&b, out, sizeof out, 3)), cp("Один руб. 23.5 коп."));
  EXPECT_EQ(std::string(inWordsDecimalText(money("5.10"), out, sizeof out, "USD")),
            cp("Пять .10 USD"));
  // The plain forms split the amount: the words go to `out` without a unit, and the hundredths go
  // to `sub` as digits, with a leading zero where needed.
  char sub[16];
  EXPECT_EQ(std::string(inWordsDecimalUnitsPlain(money("2.07"), out, sizeof out, sub)), cp("Два"));
  EXPECT_STREQ(sub, "07");
  EXPECT_EQ(std::string(inWordsNumericSplitPlain(&b, out, sizeof out, sub, sizeof sub, 5)),
            cp("Один"));
  EXPECT_STREQ(sub, "23.5");
  // A caller's buffer gets a bounded copy.
  char small[8];
  inWordsDecimalMoney(money("1234.05"), small, sizeof small);
  // Eight bytes hold seven letters and the terminator, so the text is cut in the middle of a word.
  EXPECT_EQ(std::string(small), cp("Одна ты"));
}

TEST_F(InWordsTest, DatesWords) {
  load();
  // One number is tried both as a day and as a month, so 13 to 31 would be valid only as days. Out
  // of range, a day gives two stars and a month three. In compound days only the last word is an
  // ordinal.
  struct Case {
    int n;
    const char* day;
    const char* month;
  } cases[] = {
      {1, "первое", "января"},
      {5, "пятое", "мая"},
      {12, "двенадцатое", "декабря"},
      {21, "двадцать первое", "***"},
      {22, "двадцать второе", "***"},
      {29, "двадцать девятое", "***"},
      {30, "тридцатое", "***"},
      {31, "тридцать первое", "***"},
      {32, "**", "***"},
      {0, "**", "***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(inWordsDayText(c.n, out, sizeof out)), cp(c.day)) << c.n;
    EXPECT_EQ(std::string(inWordsMonthText(c.n, out, sizeof out)), cp(c.month)) << c.n;
  }
  EXPECT_EQ(std::string(inWordsYearText(out, sizeof out)), cp("г."));
}

TEST_F(InWordsTest, DescriptionFromTheFile) {
  load(
      "TSC=тыс,тысячи2,лишнее\n"
      "CUR840A=доллар,доллара,долларов,m\n"
      "CUR840B=цент,цента,центов,m\n"
      "CUR978A=евро,евро,евро,\n"
      "CUR000A=не,то,вовсе,f\n"
      "D1=один\n"
      "N20=двадцатка\n");
  struct Case {
    const char* value;
    int32_t code;
    const char* words;
  } cases[] = {
      {"1000", 0, "Одна тыс рублей 00 копеек"},
      {"2000", 0, "Две тысячи2 рублей 00 копеек"},
      {"5000", 0, "Пять тысяч рублей 00 копеек"},
      {"2.01", 840, "Два доллара 01 цент"},
      {"21.05", 840, "Двадцатка один доллар 05 центов"},
      {"5.00", 978, "Пять евро 00 ???"},
      {"2.01", 999, "Два ??? 01 ???"},
      {"1.01", 0, "Один рубль 01 копейка"},
  };
  for (const Case& c : cases) {
    inWordsDecimalMoneyCur(money(c.value), out, sizeof out, c.code);
    EXPECT_EQ(out, cp(c.words)) << c.value << " " << c.code;
  }
  // D1 replaces the ordinal ending of 21 and 31, but N20 changes only amounts: the day keeps its
  // built-in word for twenty.
  EXPECT_EQ(std::string(inWordsDayText(21, out, sizeof out)), cp("двадцать один"));
  EXPECT_EQ(std::string(inWordsDayText(31, out, sizeof out)), cp("тридцать один"));

  // A second load with another file only counts.
  load("TSC=другая,другие,других,f\n");
  inWordsDecimalMoney(money("5000"), out, sizeof out);
  EXPECT_EQ(out, cp("Пять тысяч рублей 00 копеек"));
}

TEST_F(InWordsTest, ReleaseDropsTheFileCurrencies) {
  load("CUR840A=доллар,доллара,долларов,m\n");
  // Released by hand to see the state after the last release; the count is lowered so that
  // TearDown does not release it again.
  inWordsDone();
  --loads;
  inWordsDecimalMoneyCur(money("2.00"), out, sizeof out, 840);
  EXPECT_EQ(out, cp("Два ??? 00 ???"));
  // A file that cannot be found still counts as a load and leaves the built-in roubles in place.
  std::string missing = tmp.file("no-such.ini");
  inWordsInit(missing.c_str());
  ++loads;
  inWordsDecimalMoney(money("2.00"), out, sizeof out);
  EXPECT_EQ(out, cp("Два рубля 00 копеек"));
}

}  // namespace
