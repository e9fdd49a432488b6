/*
 * Checks the parsers that turn typed text into dates and times, the settings behind them, and the
 * clock readers. The parsers return 0 for success, 1 for input that is incomplete or out of range,
 * and -1 for a malformed form, and the tables also fix what is left in the record after a failure.
 * The extra-days and year-pivot settings are shared by the process, so a test that changes them
 * must restore them, or later parses would follow other rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "dates/dates.h"

namespace {

struct DateCase {
  const char* text;
  char sep;
  int rc;
  DateRec want;
};

void expectDate(const DateRec& got, const DateRec& want) {
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.year, want.year);
}

TEST(DateParse, ResultCodesAndWhatStaysInTheDate) {
  // Years below 100 go through a window at the default pivot 10: 09 becomes 2009, 10 becomes 1910,
  // and 0005 reads as 5 and so becomes 2005. Code 1 has two outcomes: a complete but invalid date
  // stays in the record, while incomplete text such as 15031 leaves it empty.
  const DateCase cases[] = {
      {"29.02.2000", '.', 0, {29, 2, 2000}},
      {"29.02.1900", '.', 1, {29, 2, 1900}},  // invalid: the parsed date stays
      {"31.04.2010", '.', 1, {31, 4, 2010}},
      {"32.12.2010", '.', 0, {32, 12, 2010}},
      {"33.12.2010", '.', 0, {33, 12, 2010}},
      {"34.12.2010", '.', 1, {34, 12, 2010}},
      {"01.02.09", '.', 0, {1, 2, 2009}},
      {"01.02.10", '.', 0, {1, 2, 1910}},
      {"01.02.0005", '.', 0, {1, 2, 2005}},
      {"1.2.99", '.', 0, {1, 2, 1999}},
      {"150310", '.', 0, {15, 3, 1910}},
      {"150309", '.', 0, {15, 3, 2009}},
      {"15031", '.', 1, {}},
      {"1503100", '.', -1, {}},
      {"01-02-2010", '.', -1, {}},
      {"01-02-2010", '-', 0, {1, 2, 2010}},
      {"01.02", '.', 1, {}},
      {"001.02.2010", '.', -1, {}},
      {"01.02.20100", '.', -1, {}},
      {"01.02.2010.", '.', -1, {}},
      {"01.02.", '.', 0, {1, 2, 2000}},  // an empty year reads 0, then the window
      {"..", '.', 0, {}},                // the empty date is valid and unwindowed
      {"", '.', 1, {}},
      {" 01.02.2010", '.', -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from nonzero fields proves that a failed parse clears the record and does not
    // merely leave it alone.
    DateRec d{9, 9, 9};
    EXPECT_EQ(dateParseSep(c.text, &d, c.sep), c.rc);
    expectDate(d, c.want);
  }
}

TEST(DateParse, SettingsChangeTheRules) {
  DateRec d{};
  int32_t oldExtra = dateSetExtraDays(0);
  // The setter returns the old value, so this also pins the default of 1, under which the table
  // above accepts days 32 and 33 of December.
  EXPECT_EQ(oldExtra, 1);
  EXPECT_EQ(dateParse("32.12.2010", &d), 1);
  EXPECT_EQ(dateParse("33.12.2010", &d), 1);
  EXPECT_EQ(dateSetExtraDays(oldExtra), 0);

  // With the pivot at 50, year 49 becomes 2049 and 50 becomes 1950.
  int32_t oldPivot = dateSetYearPivot(50);
  EXPECT_EQ(oldPivot, 10);
  EXPECT_EQ(dateParse("01.02.49", &d), 0);
  EXPECT_EQ(d.year, 2049);
  EXPECT_EQ(dateParse("01.02.50", &d), 0);
  EXPECT_EQ(d.year, 1950);
  dateSetYearPivot(oldPivot);
}

TEST(DateParse, StrictFlagRefusesFirstDayOfYearOne) {
  DateRec first{1, 1, 1};
  EXPECT_EQ(dateCheck(&first, false), 1);
  // The check answers 1 for valid and 0 for refused, the reverse of the parsers' codes; the empty
  // date passes even with the strict flag.
  EXPECT_EQ(dateCheck(&first, true), 0);
  DateRec empty{};
  EXPECT_EQ(dateCheck(&empty, true), 1);
  DateRec d{};
  // Year 1 cannot be typed: one- and two-digit years go through the window.
  EXPECT_EQ(dateParseEx("01.01.0001", &d, '.', true), 0);
  EXPECT_EQ(d.year, 2001);
}

TEST(DateParse, RawReadingHasNoWindowAndNoCheck) {
  // The year 05 stays 5 and 31 February is accepted, because only the form of the text is judged
  // here.
  const DateCase cases[] = {
      {"31.02.05", '.', 0, {31, 2, 5}},
      {"99.99.9999", '.', 0, {99, 99, 9999}},
      {"150305", '.', 0, {15, 3, 5}},
      {"01.02", '.', 1, {}},
      {"01-02-05", '.', -1, {}},
      {"", '.', 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DateRec d{9, 9, 9};
    EXPECT_EQ(dateParseRaw(c.text, &d, c.sep), c.rc);
    expectDate(d, c.want);
  }
}

using TimeParser = int (*)(const char*, TimeRec*);

struct TimeCase {
  TimeParser parse;
  const char* text;
  int rc;
  TimeRec want;  // hund, sec, min, hour
};

TEST(TimeParse, FormsOfBothParsers) {
  const TimeParser full = timeParse, hm = timeParseHM;
  // Without separators the full parser wants six digits and the other one four, so 1230 is
  // incomplete for the first and a whole time for the second. Values out of range, such as 24:00,
  // return 1 and stay in the record; malformed text returns -1 and leaves zeros.
  const TimeCase cases[] = {
      {full, "12:30:15.5", 0, {5, 15, 30, 12}},
      {full, "12:30:15.99", 0, {99, 15, 30, 12}},
      {full, "12:30:15.300", 0, {300 & 0xFF, 15, 30, 12}},
      {full, "12:30:15", 0, {0, 15, 30, 12}},
      {full, "12:30", 0, {0, 0, 30, 12}},
      {full, "7:5", 0, {0, 0, 5, 7}},
      {full, "123015", 0, {0, 15, 30, 12}},
      {full, "1230", 1, {}},
      {full, "1230150", -1, {}},
      {full, "24:00", 1, {0, 0, 0, 24}},
      {full, "23:60", 1, {0, 0, 60, 23}},
      {full, "23:59:60", 1, {0, 60, 59, 23}},
      {full, "12:30:15.1234", -1, {}},
      {full, "123:30", -1, {}},
      {full, "12:30.5", -1, {}},
      {full, "12-30", -1, {}},
      {full, "12.30", -1, {}},
      {hm, "12:30", 0, {0, 0, 30, 12}},
      {hm, "1230", 0, {0, 0, 30, 12}},
      {hm, "123", 1, {}},
      {hm, "12300", -1, {}},
      {hm, "24:00", 1, {0, 0, 0, 24}},
      {hm, "12:30:15", -1, {}},
      {hm, "12.30", -1, {}},
      {hm, "23:60", 1, {0, 0, 60, 23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.parse == hm ? "hm " : "") << c.text);
    TimeRec t{1, 2, 3, 4};
    EXPECT_EQ(c.parse(c.text, &t), c.rc);
    EXPECT_EQ(t.hour, c.want.hour);
    EXPECT_EQ(t.min, c.want.min);
    EXPECT_EQ(t.sec, c.want.sec);
    EXPECT_EQ(t.hund, c.want.hund);
  }
}

TEST(DateNow, TodayAndNowAreValidAndAgree) {
  DateTimeRec now{};
  dateTimeNowHund(&now);
  EXPECT_TRUE(dateIsValid(&now.date));
  EXPECT_LT(now.time.hund, 100);
  EXPECT_LT(now.time.hour, 24);
  DateTimeRec plain{};
  EXPECT_EQ(dateTimeNow(&plain), 0);
  // Unlike the Hund variant, the plain readers leave the hundredths at 0.
  EXPECT_EQ(plain.time.hund, 0);
  TimeRec t{};
  EXPECT_EQ(timeNow(&t)->hund, 0);
  DateRec today{};
  dateToday(&today);
  // Across a midnight between the two reads the day moves by one at most.
  EXPECT_LE(dateToDays(&today) - dateToDays(&now.date), 1);
}

}  // namespace
