// Day numbers and weekdays against Python's datetime as the oracle.
#include <gtest/gtest.h>

#include <sstream>

#include "dates/dates.h"
#include "kttest.h"

namespace {

// Prints "year month day valid ordinal isoweekday" for the first and last
// days of every month of a spread of years across 1..9999 that includes
// every kind of leap rule, plus the day after each month's end, which is
// invalid.
const char* const oracleScript = R"(
import calendar, datetime
years = sorted(set(list(range(1, 10000, 97)) + [1, 2, 3, 4, 5, 99, 100, 101, 400, 1600, 1700,
        1800, 1899, 1900, 1904, 1999, 2000, 2001, 2004, 2009, 2010, 2100, 2400, 9996, 9999]))
for y in years:
    for m in range(1, 13):
        last = calendar.monthrange(y, m)[1]
        for d in (1, 28, last, last + 1):
            try:
                o = datetime.date(y, m, d)
                print(y, m, d, 1, o.toordinal(), o.isoweekday())
            except ValueError:
                print(y, m, d, 0, 0, 0)
)";

TEST(DateDays, AgreeWithPythonOrdinalWeekdayAndValidity) {
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", oracleScript}, &out), 0) << out;
  int32_t oldExtra = dateSetExtraDays(0);
  std::istringstream in(out);
  int y, m, d, valid, ordinal, weekday, rows = 0;
  while (in >> y >> m >> d >> valid >> ordinal >> weekday) {
    ++rows;
    DateRec date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint16_t>(y)};
    SCOPED_TRACE(testing::Message() << d << "." << m << "." << y);
    EXPECT_EQ(dateCheck(&date, false), valid);
    if (!valid) continue;
    EXPECT_EQ(dateToDays(&date), ordinal);
    EXPECT_EQ(dateWeekday(&date), weekday);
    DateRec back{};
    daysToDate(ordinal, &back);
    EXPECT_EQ(back.day, d);
    EXPECT_EQ(back.month, m);
    EXPECT_EQ(back.year, y);
  }
  dateSetExtraDays(oldExtra);
  EXPECT_GT(rows, 5000);
}

TEST(DateDays, EveryDayNumberRoundTrips) {
  DateRec last{31, 12, 9999};
  int32_t lastDay = dateToDays(&last);
  ASSERT_EQ(lastDay, 3652059);
  DateRec d{};
  for (int32_t n = 1; n <= lastDay; ++n) {
    daysToDate(n, &d);
    if (dateToDays(&d) != n || !dateIsValid(&d)) FAIL() << "day number " << n;
  }
}

TEST(DateDays, EmptyDateAndNumbersOutsideTheCalendar) {
  DateRec empty{};
  EXPECT_EQ(dateToDays(&empty), 0);
  for (int32_t n : {0, -1, 3652060}) {
    DateRec d{1, 1, 1};
    daysToDate(n, &d);
    EXPECT_EQ(d.day + d.month + d.year, 0) << n;
  }
  DateRec jan1{1, 1, 2000}, mar1{1, 3, 2000}, jan1900{1, 1, 1900}, mar1900{1, 3, 1900};
  EXPECT_EQ(dateToDays(&mar1) - dateToDays(&jan1), 60);
  EXPECT_EQ(dateToDays(&mar1900) - dateToDays(&jan1900), 59);
  EXPECT_EQ(dateWeekday(&jan1), 6);
}

TEST(DateDays, Calendar360) {
  DateRec d{15, 3, 2010};
  EXPECT_EQ(dateTo360(&d), 2010 * 360 + 60 + 15);
}

}  // namespace
