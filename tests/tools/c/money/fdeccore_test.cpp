/*
 * Checks the fixed-point money core, whose values are 64-bit integers counting ten-thousandths, so
 * 15000 stands for 1.5. Each group runs short hand-written tables, and several also run longer
 * tables from fdec_cases.inc. Calls that may fail go through fdecErrorOf, and the tests expect 0
 * for success, 1 for overflow and 2 for division by zero. Many tests then look at the target as
 * well, because what it holds after an error differs by operation: sums keep the wrapped result,
 * products and quotients keep the old value, and parsing leaves zero. The hook tests share globals
 * and the installed hook, so a fixture resets and restores them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "money/fdecimal_t.h"
#include "moneytest.h"

namespace {

// Operands and result are raw values. On overflow rows want is not used, since the target must
// then still equal a.
struct ArithCase {
  std::int64_t a, b, scale, want;
  bool overflow;
};
// Here want counts on overflow rows too: it is compared with what the failed parse leaves in the
// target.
struct ParseCase {
  const char* text;
  std::int64_t want;
  bool overflow;
};
// The value v has stored decimals and is rounded to wanted decimals. On overflow rows want is
// never read, as there is no result to compare.
struct RoundCase {
  std::int64_t v;
  int stored, wanted, mode;
  std::int64_t want;
  bool overflow;
};
struct TextCase {
  std::int64_t v;
  int decimals;
  const char* want;
  bool overflow;
};
#include "fdec_cases.inc"

// Only 100 is told apart; any other number, 10000 included, selects decScaleFDecimal. A table with
// a third scale needs a new branch here.
DecScale scaleOf(std::int64_t m) { return m == 100 ? decScaleMinor : decScaleFDecimal; }

// Turns each byte into one UTF-16 unit, which is right for ASCII only. The number texts used here
// stay within that.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Starts from -1, so a parser that never wrote its target could not pass for one that returned 0.
std::int64_t parsed(const char* text) {
  FDecimal_t t{-1};
  return fdecParse(&t, text)->value;
}

// The texts as CP866 bytes:
//   python3 -c 'print("Ошибка FDecimal: переполнение".encode("cp866"))'
const char kOverflowText[] =
    "\x8e\xe8\xa8\xa1\xaa\xa0 FDecimal: \xaf\xa5\xe0\xa5\xaf\xae\xab\xad\xa5\xad\xa8\xa5";
// A hex escape runs on for as long as hex digits follow, so the space before FDecimal is needed to
// keep its F out of the byte before it.
const char kDivByZeroText[] =
    "\x8e\xe8\xa8\xa1\xaa\xa0 FDecimal: \xa4\xa5\xab\xa5\xad\xa8\xa5 \xad\xa0 \xad\xae\xab\xec";
const char kBadFormatText[] =
    "\x8e\xe8\xa8\xa1\xaa\xa0 FDecimal: \xad\xa5\xa2\xa5\xe0\xad\xeb\xa9 "
    "\xe4\xae\xe0\xac\xa0\xe2 \xa4\xa5\xad\xa5\xa3";

// Kinds 0 and 4 lie just outside the known range 1 to 3 and must both fall back to the generic
// text.
TEST(FDecimalException, KindsCarryTheirCp866Texts) {
  struct {
    int kind;
    const char* text;
  } cases[] = {{1, kOverflowText},
               {2, kDivByZeroText},
               {3, kBadFormatText},
               {0, "Unknown FDecimal exception"},
               {4, "Unknown FDecimal exception"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(FDecimal_Exception::message(c.kind), c.text) << c.kind;
    FDecimal_Exception e(c.kind);
    // Throwing and catching by value can copy an exception, so kind and text have to survive a
    // copy.
    FDecimal_Exception copy(e);
    EXPECT_EQ(copy.kind, c.kind);
    EXPECT_STREQ(copy.what(), c.text);
    // A handler that only knows KTException must get the same text through the base reference.
    const KTException& base = copy;
    EXPECT_STREQ(base.what(), c.text);
  }
}

// Written by recordingHook and read by the fixture's tests. Only the counter is reset before each
// test, so kind and text mean something only once the counter has gone up.
int hookCalls;
int hookKind;
std::string hookText;
// Copies the text into a string, so the later comparison does not depend on how long the pointer
// stays valid.
void recordingHook(int kind, const char* text) {
  ++hookCalls;
  hookKind = kind;
  hookText = text;
}
// Throws a plain int, which no handler for an exception class can catch, so the test can tell it
// from the core's own error.
void throwingHook(int, const char*) { throw 42; }

// Restores whatever hook was installed before the test.
class FDecimalHook : public ::testing::Test {
 protected:
  void SetUp() override {
    hookCalls = 0;
    previous_ = fdecSetErrorHook(recordingHook);
  }
  // GoogleTest runs this after a failed assertion too, so neither recordingHook nor a null hook
  // left by a test leaks into the tests that follow.
  void TearDown() override { fdecSetErrorHook(previous_); }
  FDecimalErrorHook previous_ = nullptr;
};

TEST_F(FDecimalHook, SeesEveryErrorBeforeItIsThrown) {
  FDecimal_t t = raw(10000);
  EXPECT_EQ(fdecErrorOf([&] { fdecDiv(&t, decScaleFDecimal, raw(0)); }), 2);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookKind, 2);
  EXPECT_EQ(hookText, kDivByZeroText);
  // The zero divisor is reported before anything is stored, so the dividend is intact.
  EXPECT_EQ(t.value, 10000);

  // The minimum is -2^63 and its negation 2^63 is one above INT64_MAX, so it cannot be
  // represented.
  EXPECT_EQ(fdecErrorOf([] { fdecNegate(fdecMinValue()); }), 1);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(hookText, kOverflowText);
}

TEST_F(FDecimalHook, InstallReturnsThePreviousAndAHookMayThrowItsOwn) {
  // SetUp installed recordingHook, so that is the pointer handed back first; each later call
  // returns the one set just before it.
  EXPECT_EQ(fdecSetErrorHook(throwingHook), recordingHook);
  bool caught = false;
  try {
    // The int leaves the hook, passes through the core and reaches this caller in place of the
    // usual overflow exception.
    fdecNegate(fdecMinValue());
  } catch (int) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(fdecSetErrorHook(nullptr), throwingHook);
  // With a null hook the error is still raised. The counter stays 0 because recordingHook was
  // replaced before the first error of this test.
  EXPECT_EQ(fdecErrorOf([] { fdecNegate(fdecMinValue()); }), 1);
  EXPECT_EQ(hookCalls, 0);
}

TEST(FDecimalParse, Examples) {
  struct {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5807", -INT64_MAX},
      {"922337203685477.58", 9223372036854775800},
      {"0.00005", 1},
      {"0.00004", 0},
      {"-0.00005", -1},
      {"00012.3", 123000},
      {"12.", 120000},
      {".5", 5000},
      {"1.23456", 12346},
      {"-1.23455", -12346},
      {"1.234549", 12345},
      {"+7", 70000},
      {"++7", 0},
      {" 7", 0},
      {"-+7", 0},
      {"1,234", 10000},
      {"12.5abc", 125000},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {"-0", 0},
      {"922337203685477.5x", 9223372036854775000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.text), c.want) << c.text;
    FDecimal_t w{-1};
    EXPECT_EQ(fdecParseW(&w, widen(c.text).c_str())->value, c.want) << c.text;
  }
  // A null text counts as zero and still overwrites the target, which is why it starts at 5.
  FDecimal_t t{5};
  EXPECT_EQ(fdecParse(&t, nullptr)->value, 0);
  t.value = 5;
  EXPECT_EQ(fdecParseW(&t, nullptr)->value, 0);
}

// The limit applies to the written digits, not only to the value. "922337203685477.58070" equals
// INT64_MAX exactly, yet its extra zero makes it an overflow, and "-922337203685477.5808" is
// refused although INT64_MIN could hold it.
TEST(FDecimalParse, OverflowIsJudgedOnTheTextAndLeavesZero) {
  for (const char* text :
       {"922337203685477.5808", "-922337203685477.5808", "922337203685477.58070",
        "1000000000000000", "-1234567890123456.5", "922337203685478", "922337203685477.59"}) {
    // The 7 shows that a failed parse clears the target and does not keep the old value.
    FDecimal_t t{7};
    EXPECT_EQ(fdecErrorOf([&] { fdecParse(&t, text); }), 1) << text;
    EXPECT_EQ(t.value, 0) << text;
    EXPECT_EQ(fdecErrorOf([&] { fdecParseW(&t, widen(text).c_str()); }), 1) << text;
  }
}

TEST(FDecimalParse, AgreesWithPythonDecimal) {
  for (const auto& c : kParseCases) {
    FDecimal_t t{-1};
    const int kind = fdecErrorOf([&] { fdecParse(&t, c.text); });
    EXPECT_EQ(kind, c.overflow ? 1 : 0) << c.text;
    EXPECT_EQ(t.value, c.want) << c.text;
  }
}

// Prefills the buffer with '#' so that a null result can be told apart from a null result after
// the first character was already written. The buffer must have room for length characters plus a
// terminator, so length may be at most 63.
std::string text(FDecimal_t v, int decimals, int length = 40) {
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  const char* r = fdecToText(v, decimals, buf, length);
  if (!r) return buf[0] == '#' ? "(null)" : "(null, buffer written)";
  return r;
}

// Rounding is half away from zero: 12355 at two decimals is 1.2355 and prints 1.24. A result that
// rounds to zero loses its minus sign, as -3 at two decimals shows, and asking for more than four
// decimals gives four.
TEST(FDecimalToText, Examples) {
  struct {
    std::int64_t v;
    int decimals;
    const char* want;
  } cases[] = {
      {12345, 2, "1.23"},
      {12355, 2, "1.24"},
      {-5000, 0, "-1"},
      {3, 4, "0.0003"},
      {0, 2, "0.00"},
      {-3, 2, "0.00"},
      {-3, 4, "-0.0003"},
      {12345, 9, "1.2345"},
      {5000, 0, "1"},
      {49999, 0, "5"},
      {-12345678, 3, "-1234.568"},
      {INT64_MAX, 2, "922337203685477.58"},
      {INT64_MIN, 4, "-922337203685477.5808"},
      {INT64_MIN, 2, "-922337203685477.58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(raw(c.v), c.decimals), c.want) << c.v << "/" << c.decimals;
    char16_t w[64];
    const char16_t* r = fdecToTextW(raw(c.v), c.decimals, w, 40);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r), widen(c.want));
  }
}

TEST(FDecimalToText, BadArgumentsAndShortBuffersGiveNull) {
  EXPECT_EQ(text(raw(12345), 2, 4), "1.23");  // the terminator goes after the 4 characters
  EXPECT_EQ(text(raw(12345), 2, 3), "(null)");
  // 99900 prints as the four characters 9.99 and fits, while 100000 becomes 10.00, needs five and
  // gives null.
  EXPECT_EQ(text(raw(99900), 2, 4), "9.99");
  EXPECT_EQ(text(raw(100000), 2, 4), "(null)");
  EXPECT_EQ(text(raw(1), -1), "(null)");
  EXPECT_EQ(text(raw(1), 2, 0), "(null)");
  EXPECT_EQ(fdecToText(raw(1), 2, nullptr, 10), nullptr);
  EXPECT_EQ(fdecToTextW(raw(1), 2, nullptr, 10), nullptr);
  // Four elements are passed as length 3, leaving one for the terminator. The text 1.23 needs four
  // characters, so the call must fail without touching the first element.
  char16_t w[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(fdecToTextW(raw(12345), 2, w, 3), nullptr);
  EXPECT_EQ(w[0], u'#');
}

// The maximum 922337203685477.5807 would round to 922337203685478, which is raw
// 9223372036854780000 and above INT64_MAX. The minimum ends in .5808, and three decimals push it
// out to .581; at two decimals it moves inwards to .58 and prints.
TEST(FDecimalToText, RoundingPastTheRangeIsAnOverflow) {
  EXPECT_EQ(fdecErrorOf([] { text(fdecMaxValue(), 0); }), 1);
  EXPECT_EQ(fdecErrorOf([] { text(fdecMinValue(), 3); }), 1);
}

TEST(FDecimalToText, AgreesWithPythonDecimal) {
  for (const auto& c : kTextCases) {
    std::string got;
    EXPECT_EQ(fdecErrorOf([&] { got = text(raw(c.v), c.decimals); }), c.overflow ? 1 : 0) << c.v;
    if (!c.overflow) {
      EXPECT_EQ(got, c.want) << c.v << "/" << c.decimals;
    }
  }
}

// The wrapped sum is stored before the error is raised: INT64_MAX + 1 leaves INT64_MIN in the
// target. Subtracting INT64_MIN overflows from 0 but not from -1, where the exact result is
// INT64_MAX.
TEST(FDecimalArith, SumsWrapAndThenRaise) {
  struct {
    std::int64_t a, b;
    bool sub;
    std::int64_t want;
    bool overflow;
  } cases[] = {
      {INT64_MAX, 1, false, INT64_MIN, true},  {INT64_MIN, -1, false, INT64_MAX, true},
      {INT64_MIN, 1, true, INT64_MAX, true},   {0, INT64_MIN, true, INT64_MIN, true},
      {-1, INT64_MIN, true, INT64_MAX, false}, {INT64_MAX, INT64_MIN, false, -1, false},
      {15000, -25000, false, -10000, false},   {15000, 25000, true, -10000, false},
  };
  for (const auto& c : cases) {
    FDecimal_t t = raw(c.a);
    const int kind = fdecErrorOf([&] { c.sub ? fdecSub(&t, raw(c.b)) : fdecAdd(&t, raw(c.b)); });
    EXPECT_EQ(kind, c.overflow ? 1 : 0) << c.a << (c.sub ? " - " : " + ") << c.b;
    // Checked after errors too, since callers can see the wrapped value.
    EXPECT_EQ(t.value, c.want);
  }
}

// Products and quotients move the exact result by 5 away from zero and then
// truncate: the table holds the cases where that differs from rounding.
TEST(FDecimalArith, MulAndDivExamples) {
  struct {
    std::int64_t a, b;
    bool div;
    std::int64_t want;
  } cases[] = {
      {15000, 1, false, 1},
      {19994, 1, false, 1},
      {19995, 1, false, 2},
      {-15000, 1, false, -1},
      {-19995, 1, false, -2},
      {19995, -1, false, -2},
      {12345, 10000, false, 12345},
      {0, -7, false, 0},
      {-20000, -30000, false, 60000},
      {10000, 30000, true, 3333},
      {20000, 30000, true, 6666},
      {-20000, 30000, true, -6666},
      {10000, 7, true, 14285715},
      {-10000, 7, true, -14285715},
      {10000, -7, true, -14285715},
      {0, 7, true, 0},
      {0, -7, true, 0},
      // Divisors of raw 1 to 5 give the exact quotient truncated.
      {0, 1, true, 0},
      {10000, 2, true, 50000000},
      {-10000, 3, true, -33333333},
      {7, -5, true, -14000},
      {1, 6, true, 1667},
  };
  for (const auto& c : cases) {
    FDecimal_t t = raw(c.a);
    c.div ? fdecDiv(&t, decScaleFDecimal, raw(c.b)) : fdecMul(&t, decScaleFDecimal, raw(c.b));
    EXPECT_EQ(t.value, c.want) << c.a << (c.div ? " / " : " * ") << c.b;
  }
}

// Unlike sums, a failed product or quotient stores nothing. INT64_MIN times -10000 is a
// multiplication by -1 and misses the range by one. A zero divisor is kind 2 whatever the
// dividend, even 0 / 0.
TEST(FDecimalArith, MulAndDivErrorsLeaveTheTargetUnchanged) {
  struct {
    std::int64_t a, b;
    bool div;
    int kind;
  } cases[] = {
      {INT64_MAX, 20000, false, 1},
      {INT64_MIN, -10000, false, 1},
      {-10000, INT64_MIN, false, 1},
      {INT64_MAX, 0, true, 2},
      {0, 0, true, 2},
      {INT64_MAX, 5000, true, 1},
      {INT64_MIN, -10000, true, 1},
  };
  for (const auto& c : cases) {
    FDecimal_t t = raw(c.a);
    const int kind = fdecErrorOf([&] {
      c.div ? fdecDiv(&t, decScaleFDecimal, raw(c.b)) : fdecMul(&t, decScaleFDecimal, raw(c.b));
    });
    EXPECT_EQ(kind, c.kind) << c.a << (c.div ? " / " : " * ") << c.b;
    EXPECT_EQ(t.value, c.a);
  }
}

TEST(FDecimalArith, MulAndDivAgreeWithPythonIntegers) {
  for (bool div : {false, true}) {
    // The conditional needs one common type for both tables, so plain arrays of different lengths
    // would not compile here.
    for (const auto& c : div ? kDivCases : kMulCases) {
      FDecimal_t t = raw(c.a);
      const int kind = fdecErrorOf([&] {
        div ? fdecDiv(&t, scaleOf(c.scale), raw(c.b)) : fdecMul(&t, scaleOf(c.scale), raw(c.b));
      });
      EXPECT_EQ(kind, c.overflow ? 1 : 0) << c.a << (div ? " / " : " * ") << c.b << " @" << c.scale;
      EXPECT_EQ(t.value, c.overflow ? c.a : c.want) << c.a << (div ? " / " : " * ") << c.b;
    }
  }
}

// The negative range is one larger than the positive one, so INT64_MAX can be negated but
// INT64_MIN has neither a negation nor an absolute value.
TEST(FDecimalArith, NegateAndAbs) {
  EXPECT_EQ(fdecNegate(raw(0)).value, 0);
  EXPECT_EQ(fdecNegate(raw(INT64_MAX)).value, -INT64_MAX);
  EXPECT_EQ(fdecAbs(raw(-5)).value, 5);
  EXPECT_EQ(fdecAbs(raw(5)).value, 5);
  EXPECT_EQ(fdecErrorOf([] { fdecNegate(fdecMinValue()); }), 1);
  EXPECT_EQ(fdecErrorOf([] { fdecAbs(fdecMinValue()); }), 1);
}

// Mode 0 rounds half away from zero, 1 cuts towards zero, 2 goes down and 3 goes up; 7 behaves
// like 1. A negative wanted rounds to tens and beyond: 150000 is 15, and -1 makes it 20. If wanted
// is not below stored, the value comes back unchanged.
TEST(FDecimalRound, Examples) {
  struct {
    std::int64_t v;
    int stored, wanted, mode;
    std::int64_t want;
  } cases[] = {
      {12350, 4, 2, 0, 12400},    {-12350, 4, 2, 0, -12400},
      {-12301, 4, 2, 2, -12400},  {-12301, 4, 2, 3, -12300},
      {12301, 4, 2, 3, 12400},    {12399, 4, 2, 1, 12300},
      {12399, 4, 2, 7, 12300},    {150000, 4, -1, 0, 200000},
      {140000, 4, -1, 0, 100000}, {15000000000, 4, -6, 0, 20000000000},
      {25000, 4, 0, 0, 30000},    {-25000, 4, 0, 0, -30000},
      {-25000, 4, 0, 2, -30000},  {-25000, 4, 0, 3, -20000},
      {29999, 4, 0, 1, 20000},    {150, 2, 0, 0, 200},
      {150, 2, 0, 2, 100},        {12345, 4, 4, 0, 12345},
      {12345, 4, 9, 0, 12345},    {INT64_MAX, 4, -30, 0, 0},
      {INT64_MAX, 4, -30, 1, 0},  {-4999999999999999999, 4, -15, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fdecRound(raw(c.v), c.stored, c.wanted, c.mode).value, c.want)
        << c.v << " " << c.stored << "->" << c.wanted << " mode " << c.mode;
}

// With stored 4 and wanted -15 the step is 10^19, more than 64 bits hold. Half of it,
// 5000000000000000000, rounds up to that step and overflows, while a magnitude one smaller rounds
// to 0. In the last row even the difference 4 - wanted does not fit an int.
TEST(FDecimalRound, LeavingTheRangeIsAnOverflow) {
  struct {
    std::int64_t v;
    int wanted, mode;
  } cases[] = {
      {INT64_MAX, 0, 0},
      {INT64_MIN, 0, 0},
      {INT64_MAX, 2, 3},
      {INT64_MIN, 3, 2},
      {1, -30, 3},
      {-1, -40, 2},
      {5000000000000000000, -15, 0},
      {1, std::numeric_limits<int>::min(), 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fdecErrorOf([&] { fdecRound(raw(c.v), 4, c.wanted, c.mode); }), 1) << c.v;
}

TEST(FDecimalRound, AgreesWithPythonDecimal) {
  for (const auto& c : kRoundCases) {
    FDecimal_t r{};
    const int kind = fdecErrorOf([&] { r = fdecRound(raw(c.v), c.stored, c.wanted, c.mode); });
    EXPECT_EQ(kind, c.overflow ? 1 : 0) << c.v << " " << c.stored << "->" << c.wanted;
    if (!c.overflow) {
      EXPECT_EQ(r.value, c.want) << c.v << " " << c.stored << "->" << c.wanted;
    }
  }
}

// At four decimals 922337203685477 is the largest whole number that fits; one more gives
// 9223372036854780000, above INT64_MAX. The unsigned cases make sure that large values are not
// taken for negative ones.
TEST(FDecimalConvert, FromIntegerChecksTheRange) {
  FDecimal_t t{};
  EXPECT_EQ(fdecFromInteger(&t, decScaleFDecimal, 922337203685477LL)->value, 9223372036854770000LL);
  EXPECT_EQ(fdecFromInteger(&t, decScaleFDecimal, -922337203685477L)->value,
            -9223372036854770000LL);
  EXPECT_EQ(fdecFromInteger(&t, decScaleMinor, short{-150})->value, -15000);
  EXPECT_EQ(fdecFromInteger(&t, decScaleMinor, static_cast<unsigned short>(65535))->value, 6553500);
  EXPECT_EQ(fdecFromInteger(&t, decScaleFDecimal, 4294967295u)->value, 42949672950000LL);
  EXPECT_EQ(fdecFromInteger(&t, decScaleRaw, INT64_MIN)->value, INT64_MIN);
  EXPECT_EQ(fdecFromInteger(&t, decScaleRaw, 9223372036854775807ULL)->value, INT64_MAX);
  // The unary plus turns each lambda into a function pointer, giving the list a single element
  // type. Each entry lies just past the limit of its scale.
  for (auto f : {+[](FDecimal_t* p) { fdecFromInteger(p, decScaleFDecimal, 922337203685478LL); },
                 +[](FDecimal_t* p) { fdecFromInteger(p, decScaleFDecimal, -922337203685478L); },
                 +[](FDecimal_t* p) { fdecFromInteger(p, decScaleMinor, 92233720368547759UL); },
                 +[](FDecimal_t* p) { fdecFromInteger(p, decScaleRaw, 1ULL << 63); }})
    EXPECT_EQ(fdecErrorOf([&] { f(&t); }), 1);
}

// Halves go away from zero: -2.345 at scale 100 has the fraction 34.5, which becomes 35 and gives
// -235.
TEST(FDecimalConvert, FromFloatingRoundsTheFractionOnItsOwn) {
  struct {
    double x;
    std::int64_t scale, want;
  } cases[] = {
      {0.00006, 10000, 1},
      {0.00004, 10000, 0},
      {-0.00006, 10000, -1},
      {0.5, 10000, 5000},
      {-0.0, 10000, 0},
      {1.5, 100, 150},
      {-2.345, 100, -235},
      {123456789.0, 10000, 1234567890000},
      {-922337203685477.0, 10000, -9223372036854770000},
  };
  for (const auto& c : cases) {
    FDecimal_t t{};
    EXPECT_EQ(fdecFromDouble(&t, scaleOf(c.scale), c.x)->value, c.want) << c.x;
    EXPECT_EQ(fdecFromLongDouble(&t, scaleOf(c.scale), c.x)->value, c.want) << c.x;
  }
  FDecimal_t t{};
  EXPECT_EQ(fdecFromFloat(&t, decScaleFDecimal, 0.25f)->value, 2500);
  // Long double keeps the digits that double loses at this size.
  EXPECT_EQ(fdecFromLongDouble(&t, decScaleFDecimal, 922337203685477.5807L)->value, INT64_MAX);
}

// What remains in the target depends on where the range is left. Huge values, NaN and infinities
// leave 0. For 922337203685477.75 the whole part still fits and the fraction's 7500 pushes the sum
// over the limit, so the wrapped sum stays. The starting 99 survives in no row.
TEST(FDecimalConvert, FloatingOutOfRangeRaises) {
  struct {
    double x;
    std::int64_t after;  // what the target holds after the error
  } cases[] = {
      {1e20, 0},
      {-1e19, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {922337203685478.0, static_cast<std::int64_t>(922337203685478ULL * 10000ULL)},
      {922337203685477.75, static_cast<std::int64_t>(9223372036854777500ULL)},
  };
  for (const auto& c : cases) {
    FDecimal_t t{99};
    EXPECT_EQ(fdecErrorOf([&] { fdecFromDouble(&t, decScaleFDecimal, c.x); }), 1) << c.x;
    EXPECT_EQ(t.value, c.after) << c.x;
  }
}

TEST(FDecimalConvert, ToFloating) {
  EXPECT_EQ(fdecToDouble(raw(15000), decScaleFDecimal), 1.5);
  EXPECT_EQ(fdecToDouble(raw(15000), decScaleMinor), 150.0);
  EXPECT_EQ(fdecToDouble(raw(-3), decScaleRaw), -3.0);
  // INT64_MAX needs 63 significant bits; a double would round it to 2^63.
  EXPECT_EQ(fdecToLongDouble(raw(INT64_MAX), decScaleRaw), 9223372036854775807.0L);
}

TEST(FDecimalConstants, AndComparisons) {
  EXPECT_EQ(fdecMaxValue().value, INT64_MAX);
  EXPECT_EQ(fdecMinValue().value, INT64_MIN);
  EXPECT_TRUE(fdecIsZero(fdecZero()));
  EXPECT_FALSE(fdecIsZero(raw(1)));
  EXPECT_TRUE(fdecLess(fdecMinValue(), fdecMaxValue()));
  EXPECT_FALSE(fdecLess(raw(1), raw(1)));
  EXPECT_TRUE(fdecEqual(raw(-1), raw(-1)));
  static_assert(sizeof(FDecimal_t) == 8);
}

}  // namespace
