// Day numbers: the proleptic Gregorian ordinal with 1 January of year 1 as
// day 1, and the calendars counted on it.
#include "dates/dates.h"

namespace {

const int32_t monthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int32_t daysPer400 = 146097, daysPer100 = 36524, daysPer4 = 1461;
// Day number of 31 December 9999.
const int32_t lastDay = 3652059;

}  // namespace

int32_t dateToDays(const DateRec* d) {
  if (d->day == 0 && d->month == 0 && d->year == 0) return 0;
  int32_t y = d->year - 1;
  int32_t days = 365 * y + y / 4 - y / 100 + y / 400 + d->day;
  if (d->month >= 1 && d->month <= 12) days += monthStart[d->month - 1];
  if (d->month > 2 && dateIsLeapYear(d->year)) ++days;
  return days;
}

DateRec* daysToDate(int32_t days, DateRec* d) {
  *d = DateRec{};
  if (days <= 0 || days > lastDay) return d;
  int32_t n = days - 1;
  int32_t c400 = n / daysPer400;
  n %= daysPer400;
  int32_t c100 = n / daysPer100;
  n %= daysPer100;
  int32_t c4 = n / daysPer4;
  n %= daysPer4;
  int32_t c1 = n / 365;
  n %= 365;
  int32_t year = c400 * 400 + c100 * 100 + c4 * 4 + c1 + 1;
  // The last day of a 400-year or 4-year cycle is the 366th of a leap year.
  if (c100 == 4 || c1 == 4) {
    d->year = static_cast<uint16_t>(year - 1);
    d->month = 12;
    d->day = 31;
    return d;
  }
  int leap = dateIsLeapYear(year) ? 1 : 0;
  int month = 12;
  while (month > 1 && n < monthStart[month - 1] + (month > 2 ? leap : 0)) --month;
  d->year = static_cast<uint16_t>(year);
  d->month = static_cast<uint8_t>(month);
  d->day = static_cast<uint8_t>(n - monthStart[month - 1] - (month > 2 ? leap : 0) + 1);
  return d;
}

int dateWeekday(const DateRec* d) {
  int w = dateToDays(d) % 7;
  return w == 0 ? 7 : w;
}

int32_t dateTo360(const DateRec* d) { return d->year * 360 + 30 * (d->month - 1) + d->day; }
