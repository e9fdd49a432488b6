// The validity rules of a date, with the switch for the extra December days.
#include "dates/dates.h"

namespace {

int32_t extraDays = 1;

int monthLength(int month, int year) {
  static const uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && dateIsLeapYear(year) ? 29 : lengths[month - 1];
}

}  // namespace

int32_t dateSetExtraDays(int32_t on) {
  int32_t old = extraDays;
  extraDays = on;
  return old;
}

bool dateIsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int dateCheck(const DateRec* d, bool strict) {
  if (d->day == 0 && d->month == 0 && d->year == 0) return 1;
  if (strict && d->day == 1 && d->month == 1 && d->year == 1) return 0;
  if (d->day >= 1 && d->year != 0 && d->month >= 1 && d->month <= 12 &&
      d->day <= monthLength(d->month, d->year))
    return 1;
  // Year-end closing runs on the extra days 32 and 33 December.
  return extraDays != 0 && d->month == 12 && (d->day == 32 || d->day == 33) ? 1 : 0;
}

int dateIsValid(const DateRec* d) { return dateCheck(d, false); }
