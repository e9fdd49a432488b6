// Calendar values of the runtime: the packed date and time that records,
// panels and scripts store, their validity rules, parsing of what operators
// type ("dd.mm.yyyy", "hh:mm:ss.hh", or six digits), the local date and time,
// and day numbers.
//
// Day numbers are the proleptic Gregorian ordinal: 1 January of year 1 is
// day 1, the empty date (all fields 0) is day 0.  Parsers answer 0 for a
// valid value, 1 for an incomplete text or a value out of range, -1 for
// malformed text; a malformed or incomplete text leaves a zeroed record,
// an out-of-range one leaves what was parsed.  Two process-wide settings
// shape the rules: the year pivot for two-digit years (start value 10) and
// the switch that accepts 32 and 33 December (start value 1).  Both are
// meant to be set once at start-up and are not synchronised.
#pragma once

#include <cstdint>

struct DateRec {
  uint8_t day;
  uint8_t month;
  uint16_t year;
};

struct TimeRec {
  uint8_t hund;
  uint8_t sec;
  uint8_t min;
  uint8_t hour;
};

struct DateTimeRec {
  DateRec date;
  TimeRec time;
};

static_assert(sizeof(DateRec) == 4 && sizeof(TimeRec) == 4 && sizeof(DateTimeRec) == 8);

// Process-wide settings; each setter returns the previous value.
int32_t dateSetYearPivot(int32_t pivot);
int32_t dateSetExtraDays(int32_t on);

bool dateIsLeapYear(int year);
// 1 when the date is valid, 0 otherwise; the strict flag also refuses
// 1 January of year 1.
int dateCheck(const DateRec* date, bool strict);
int dateIsValid(const DateRec* date);

// Reads one field of digits up to the separator (0: up to the end) into
// value, at most maxLen digits; next points after the separator.  Answers 1
// when the separator does not occur (value untouched), -1 for anything but
// digits or a field that is too long.
int dateParseNum(const char* text, const char** next, int* value, char sep, int maxLen);

int dateParse(const char* text, DateRec* date);
int dateParseSep(const char* text, DateRec* date, char sep);
int dateParseEx(const char* text, DateRec* date, char sep, bool strict);
// The same reading without the year window and the date check: 0 read,
// 1 incomplete, -1 malformed.
int dateParseRaw(const char* text, DateRec* date, char sep);
int timeParse(const char* text, TimeRec* time);
int timeParseHM(const char* text, TimeRec* time);

int32_t dateToDays(const DateRec* date);
// The date of a day number; 0, negative numbers and numbers past
// 31 December 9999 give the empty date.
DateRec* daysToDate(int32_t days, DateRec* date);
// 1 Monday to 7 Sunday.
int dateWeekday(const DateRec* date);
int32_t dateTo360(const DateRec* date);

DateRec* dateToday(DateRec* date);
TimeRec* timeNow(TimeRec* time);
TimeRec* timeNowHund(TimeRec* time);
// Both answer the hundredths of the time stored (always 0 for dateTimeNow).
int dateTimeNowHund(DateTimeRec* now);
int dateTimeNow(DateTimeRec* now);

// The bounds of the calendar as packed words (a DateRec or TimeRec read as
// a little-endian 32-bit word): the empty date and time (0), the largest
// date 31.12.9999 and the largest time 23:59:59.99.
uint32_t nullDateValue();
uint32_t nullTimeValue();
uint32_t maxDateValue();
uint32_t maxTimeValue();
