// The date and time built-ins of the "system" module, run from scripts.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "btrv/btrvreq.h"
#include "dates/dates.h"
#include "ktlbitest.h"
#include "kttest.h"

namespace {

using ktltest::ScriptRow;

// ShowD(x) and ShowT(x) show a date and a time by their parts.
const std::string kShow =
    "MACRO ShowD(x) VAR dd = -1, dm = -1, dy = -1; DateSplit(x, dd, dm, dy); "
    "RETURN String(dd, \".\", dm, \".\", dy); END;\n"
    "MACRO ShowT(x) VAR th = -1, tm = -1, ts = -1, tc = -1; TimeSplit(x, th, tm, ts, tc); "
    "RETURN String(th, \":\", tm, \":\", ts, \".\", tc); END;\n";

// Scripts call the date and time built-ins, and their results are compared as text after the
// script macros ShowD and ShowT have split them into parts. expectRows puts those macros before
// each script and compares the output with the row. The results depend on interpreter settings in
// st and on testMode, which lives outside the fixture; SetUp saves and clears it, and TearDown
// puts it back. One test draws random dates and lets Python's datetime judge them.
class DateBuiltins : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // With testMode on, "now" is a fixed moment, and the tests that compare with today's date
    // would fail. The old value is kept because the settings are reached through a shared pointer
    // and outlast this fixture.
    savedTestMode = btrvReqSettings()->testMode;
    btrvReqSettings()->testMode = 0;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so that a test which turned the mode on does not leave
    // it on for others.
    btrvReqSettings()->testMode = savedTestMode;
    BuiltinTest::TearDown();
  }
  // The macros' variables start at -1, so a split that writes nothing would show as -1.-1.-1 and
  // not pass for the empty date 0.0.0.
  void expectRows(std::initializer_list<ScriptRow> rows) {
    for (const ScriptRow& r : rows) EXPECT_EQ(run(kShow + r.source), r.out) << r.source;
  }
  // Written as ShowD writes a date, without leading zeros, so the two texts can be compared
  // directly.
  static std::string today() {
    DateRec d;
    dateToday(&d);
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
  }
  int32_t savedTestMode = 0;
};

// Missing parts come from today: Date(15) takes month and year, Date(1, 2) the year. A text that
// cannot be read gives the empty date 0.0.0, but one that reads as an impossible day, such as
// 31.02.2021, raises error 42. A number with a flag is a day count where 1 is 1.1.1. A fourth
// argument FALSE drops the check, so 30.2.2021 is kept as given. In the overflow rows, 256 + 15
// would be 15 again in an 8-bit day and 65536 + 2021 would be 2021 in a 16-bit year.
TEST_F(DateBuiltins, DateCases) {
  DateRec now;
  dateToday(&now);
  // Begins with the dot, so a day put in front makes a whole date.
  const std::string month = "." + std::to_string(now.month) + "." + std::to_string(now.year);
  expectRows({
      {"PrintLn(ShowD(Date(15)), \" \", ShowD(Date()) == ShowD(Date(TRUE)));",
       "15" + month + " True\r\n"},
      {"PrintLn(ShowD(Date(15, 1, 2021)), \" \", ShowD(Date(1, 2)), \" \", ShowD(Date(\"x\", 3)));",
       "15.1.2021 1.2." + std::to_string(now.year) + " 0.0.0\r\n"},
      // Texts: the separator is the first character of argument 1.
      {"PrintLn(ShowD(Date(\"15.01.2021\")), \" \", ShowD(Date(\"15/01/05\", \"/x\")), \" \", "
       "ShowD(Date(\"ab.01.2021\")), \" \", ShowD(Date(\"15.01.2021\", 5)));",
       "15.1.2021 15.1.2005 0.0.0 15.1.2021\r\n"},
      {"VAR v = Date(\"31.02.2021\");", "!42 Bad date used"},
      // Day numbers, a DATE and a DATETIME's date.
      {"PrintLn(ShowD(Date(730000, TRUE)), \" \", ShowD(Date(1, FALSE)), \" \", ShowD(Date(Date(2, "
       "3, 2004))), \" \", "
       "ShowD(Date(DtTm(Date(1, 2, 2003), Time(5)))));",
       "3.9.1999 1.1.1 2.3.2004 1.2.2003\r\n"},
      {"PrintLn(\"a\"); VAR v = Date(30, 2, 2021);", "a\r\n!42 Bad date used"},
      {"PrintLn(ShowD(Date(30, 2, 2021, FALSE)), \" \", ShowD(Date(0, 0, 0, FALSE)), \" \", "
       "ShowD(Date(0, 0, 0)));",
       "30.2.2021 0.0.0 0.0.0\r\n"},
      // Parts too large for their fields fail the check instead of wrapping.
      {"VAR v = Date(256 + 15, 1, 2021);", "!42 Bad date used"},
      {"VAR v = Date(15, 1, 65536 + 2021);", "!42 Bad date used"},
      {"VAR v = Date(15, -1, 2021);", "!42 Bad date used"},
      {"PrintLn(ShowD(Date(1, 1, 1)));", "1.1.1\r\n"},
  });
}

// DateCases accepts the same Date(1, 1, 1) with the mode off. Only the checked form is refused
// here: with FALSE the date is still made, and 2.1.1 passes.
TEST_F(DateBuiltins, TheSqlModeRefusesTheFirstDay) {
  st->sqlMode = 1;
  expectRows({
      {"VAR v = Date(1, 1, 1);", "!42 Bad date used"},
      {"PrintLn(ShowD(Date(1, 1, 1, FALSE)), \" \", ShowD(Date(2, 1, 1)));", "1.1.1 2.1.1\r\n"},
  });
}

// A number with TRUE counts hundredths of a second from midnight: 372304 = 360000 + 2 * 6000 + 3 *
// 100 + 4, which is 1:2:3.04. The last valid count is 8639999; the next one gives 0:0:0.0 and not
// an error, while -1 is refused. A lone number without the flag is the hour.
TEST_F(DateBuiltins, TimeCases) {
  expectRows({
      {"PrintLn(ShowT(Time(372304, TRUE)), \" \", ShowT(Time(1, 2, 3, 4)), \" \", ShowT(Time(5)), "
       "\" \", "
       "ShowT(Time(\"01:02:03.04\")), \" \", ShowT(Time(\"12:30\")));",
       "1:2:3.4 1:2:3.4 5:0:0.0 1:2:3.4 12:30:0.0\r\n"},
      {"PrintLn(ShowT(Time(Time(7, 8))), \" \", ShowT(Time(DtTm(Date(1, 2, 2003), Time(9, 10, 11, "
       "12)))), \" \", "
       "ShowT(Time(8639999, TRUE)), \" \", ShowT(Time(8640000, TRUE)), \" \", ShowT(Time(\"x\")));",
       "7:8:0.0 9:10:11.12 23:59:59.99 0:0:0.0 0:0:0.0\r\n"},
      {"PrintLn(\"a\"); VAR v = Time(24, 0);", "a\r\n!42 Bad time used"},
      {"VAR v = Time(1, 60);", "!42 Bad time used"},
      {"VAR v = Time(0, 0, 0, 100);", "!42 Bad time used"},
      {"VAR v = Time(0, 0, 0, 356);", "!42 Bad time used"},
      {"VAR v = Time(-1, TRUE);", "!42 Bad time used"},
      {"VAR v = Time(\"25:00\");", "!42 Bad time used"},
      // The clock: no check follows.
      {"PrintLn(ValType(Time()), ValType(Time(FALSE)));", "1010\r\n"},
  });
}

// DtTm tells its arguments apart by type, so the time may come first; a part not given is empty.
// The "91023" is the type codes 9, 10 and 23 of date, time and date-time printed without spaces.
// Splitting a value of the wrong type leaves the variables as they were: 1, 2, 3 come out as
// "123".
TEST_F(DateBuiltins, SplitsAndDateTimes) {
  expectRows({
      {"VAR d = 1, m = 2, y = 3; DateSplit(Time(1), d, m, y); PrintLn(d, m, y);", "123\r\n"},
      {"VAR h = 9; TimeSplit(Date(1, 1, 2000), h); PrintLn(h);", "9\r\n"},
      {"VAR dt = DtTm(Time(3, 4), Date(1, 2, 2003)); VAR d, t; DtTmSplit(dt, d, t); "
       "PrintLn(ShowD(d), \" \", ShowT(t), \" \", ValType(d), ValType(t), ValType(dt));",
       "1.2.2003 3:4:0.0 91023\r\n"},
      {"VAR d, t; DtTmSplit(DtTm(Date(5, 6, 2007)), d, t); PrintLn(ShowD(d), \" \", ShowT(t));",
       "5.6.2007 0:0:0.0\r\n"},
      {"VAR d, t; DtTmSplit(DtTm(Time(1)), d, t); PrintLn(ShowD(d), \" \", ShowT(t));",
       "0.0.0 1:0:0.0\r\n"},
      // Other arguments: the empty DATETIME; one that does not convert
      // leaves the variables alone.
      {"VAR d = 1, t = 2; DtTmSplit(DtTm(5), d, t); PrintLn(ShowD(d), \" \", ShowT(t));",
       "0.0.0 0:0:0.0\r\n"},
      {"VAR d = 1, t = 2; DtTmSplit(TRUE, d, t); PrintLn(d, t);", "12\r\n"},
  });
}

// The arguments after the date are days, months and years. Months and years move first, then the
// days: 31.3.2021 less one month is "31 February", which counts on to 3.3.2021, and less one day
// is 2.3.2021. A shift that is text counts as none.
TEST_F(DateBuiltins, DateShiftByMonthsAndDays) {
  expectRows({
      {"VAR d = Date(15, 1, 2021); PrintLn(ShowD(DateShift(d, 0, 1)), \" \", ShowD(DateShift(d, 0, "
       "-1)), \" \", "
       "ShowD(DateShift(d, 0, 12)), \" \", ShowD(DateShift(d)), \" \", ShowD(DateShift(d, 17)));",
       "15.2.2021 15.12.2020 15.1.2022 15.1.2021 1.2.2021\r\n"},
      // A day the month lacks counts on into the next month.
      {"PrintLn(ShowD(DateShift(Date(31, 1, 2021), 0, 1)), \" \", ShowD(DateShift(Date(29, 2, "
       "2020), 0, 0, 1)), "
       "\" \", ShowD(DateShift(Date(31, 3, 2021), -1, -1)));",
       "3.3.2021 1.3.2021 2.3.2021\r\n"},
      {"PrintLn(ShowD(DateShift(Date(15, 1, 2021), BigInt(-15), BigInt(-12), BigInt(1))), \" \", "
       "ShowD(DateShift(Date(15, 12, 2021), 0, 1)), \" \", ShowD(DateShift(Date(15, 1, 2021), 0, "
       "\"1\")));",
       "31.12.2020 15.1.2022 15.1.2021\r\n"},
      // Outside the calendar, or no DATE: the empty date.
      {"PrintLn(ShowD(DateShift(Date(1, 1, 1), -1)), \" \", ShowD(DateShift(Date(1, 1, 1), 0, "
       "-1)), \" \", "
       "ShowD(DateShift(Date(31, 12, 9999), 1)), \" \", ShowD(DateShift(Date(1, 1, 2000), 0, 0, "
       "2147483647)), "
       "\" \", ShowD(DateShift(\"1.1.2000\", 1)), \" \", ShowD(DateShift(Date(1, 1, 2000), "
       "ShiftBits(BigInt(1), "
       "62))));",
       "0.0.0 0.0.0 0.0.0 0.0.0 0.0.0 0.0.0\r\n"},
  });
}

// DateShift, Date(n, TRUE) and Int(date) against Python's datetime.
TEST_F(DateBuiltins, DayNumbersAndMonthsAgreeWithPython) {
  // The fixed seed repeats the same cases on every run, so a failure can be looked into. The top
  // ordinal, 3652059, is 31.12.9999, the last day Python's date can hold.
  std::mt19937 random(93);
  std::uniform_int_distribution<int> year(2, 9990), month(1, 12), day(1, 31), days(-5000, 5000),
      months(-60, 60), years(-1, 5), ordinal(1, 3652059);
  std::ostringstream script, cases;
  for (int i = 0; i < 500; ++i) {
    // The day is drawn up to 31 whatever the month and then lowered until dateCheck accepts it:
    // 31.2 becomes 29 or 28. Otherwise the script's Date call would raise an error and end the run
    // for all later cases.
    DateRec d{uint8_t(day(random)), uint8_t(month(random)), uint16_t(year(random))};
    while (!dateCheck(&d, false)) --d.day;
    const int dd = days(random), mm = months(random), yy = years(random), n = ordinal(random);
    script << "PrintLn(ShowD(DateShift(Date(" << int(d.day) << ", " << int(d.month) << ", "
           << d.year << "), " << dd << ", " << mm << ", " << yy << ")), \" \", Int(Date("
           << int(d.day) << ", " << int(d.month) << ", " << d.year << ")), \" \", ShowD(Date(" << n
           << ", TRUE)));\n";
    // One line per script line, in the same order, because the judge pairs cases and output by
    // position.
    cases << int(d.day) << " " << int(d.month) << " " << d.year << " " << dd << " " << mm << " "
          << yy << " " << n << "\n";
  }
  // All 500 cases go through one run.
  const std::string out = run(kShow + script.str());
  // The judge prints only the cases that differ, so an empty text means agreement. It counts
  // months as m + mm + (y + yy) * 12: for 15.12.2021 plus one month that is 24265, or year 2022
  // and month 1. A remainder of 0 means December of the year before, as 24264 is 12.2021. Int of a
  // date must equal Python's ordinal.
  EXPECT_EQ(ktltest::pythonJudge(cases.str(), out, R"PY(
import datetime, sys
got = got.splitlines()
def show(d): return "%d.%d.%d" % (d.day, d.month, d.year)
for case, line in zip(cases, got):
    d, m, y, dd, mm, yy, n = map(int, case.split())
    k = m + mm + (y + yy) * 12
    ny, nm = k // 12, k % 12
    if nm == 0: ny, nm = ny - 1, 12
    # The day stays even where the month lacks it: count on from the 1st.
    first = datetime.date(ny, nm, 1)
    shifted = datetime.date.fromordinal(first.toordinal() + d - 1 + dd)
    want = "%s %d %s" % (show(shifted), datetime.date(y, m, d).toordinal(),
                         show(datetime.date.fromordinal(n)))
    if line != want: print(case, "got", line, "want", want)
)PY"),
            "");
}

TEST_F(DateBuiltins, TestModeFreezesNow) {
  // Overrides the 0 from SetUp for this test alone. Defaults then come from the frozen moment, so
  // Date(15) is 15.12.2099, while TRUE asks for the real clock and parts given in full are not
  // affected.
  btrvReqSettings()->testMode = 1;
  expectRows({
      {"PrintLn(ShowD(Date()), \" \", ShowD(Date(15)), \" \", ShowD(Date(FALSE)), \" \", "
       "ShowT(Time()), \" \", "
       "ShowT(Time(FALSE)));",
       "31.12.2099 15.12.2099 31.12.2099 23:59:59.0 23:59:59.0\r\n"},
      {"PrintLn(ShowD(Date(TRUE)));", today() + "\r\n"},
      {"PrintLn(ShowT(Time(TRUE)) == ShowT(Time()), \" \", ShowT(Time(1, 2)));",
       "False 1:2:0.0\r\n"},
  });
}

}  // namespace
