// Parsing of the dates and times that operators type, with the year window
// for two-digit years.
#include <cstring>

#include "dates/dates.h"

namespace {

int32_t yearPivot = 10;

bool onlyChars(const char* text, const char* allowed) {
  for (; *text; ++text)
    if ((*text < '0' || *text > '9') && !std::strchr(allowed, *text)) return false;
  return true;
}

// Reads the fixed form of exactly six digits as three two-digit fields.
int parseSixDigits(const char* text, int* a, int* b, int* c) {
  size_t n = std::strlen(text);
  // Digits are checked before the length, so a foreign character answers -1 even in a short text,
  // and only a short run of digits counts as incomplete.
  for (size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return -1;
  if (n < 6) return 1;
  if (n > 6) return -1;
  auto two = [&](int at) { return (text[at] - '0') * 10 + text[at + 1] - '0'; };
  *a = two(0);
  *b = two(2);
  *c = two(4);
  return 0;
}

}  // namespace

// Takes effect in dateParseEx and the parsers that call it; dateParseRaw keeps the year as typed.
int32_t dateSetYearPivot(int32_t pivot) {
  int32_t old = yearPivot;
  yearPivot = pivot;
  return old;
}

int dateParseNum(const char* text, const char** next, int* value, char sep, int maxLen) {
  const char* end = sep ? std::strchr(text, sep) : nullptr;
  bool found = end != nullptr;
  if (!found) end = text + std::strlen(text);
  // Tested before the missing separator, so an overlong field answers -1 rather than 1. An empty
  // field passes and reads as 0.
  if (end - text > maxLen) return -1;
  int v = 0;
  for (const char* p = text; p < end; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
  }
  if (sep && !found) {
    *next = end;
    return 1;
  }
  *value = v;
  *next = found ? end + 1 : end;
  return 0;
}

int dateParse(const char* text, DateRec* date) { return dateParseEx(text, date, '.', false); }

int dateParseSep(const char* text, DateRec* date, char sep) {
  return dateParseEx(text, date, sep, false);
}

namespace {

// Day, month and year as typed, without the year window or a check; the
// result of dateParseEx's reading steps (the date zeroed unless 0).
int readDate(const char* text, DateRec* date, char sep) {
  const char allowed[2] = {sep, 0};
  int day = 0, month = 0, year = 0;
  int rc;
  if (!onlyChars(text, allowed)) {
    rc = -1;
  } else if (!sep || !std::strchr(text, sep)) {
    // Without a separator in the text only the six-digit form is left: 311299 is read as 31, 12
    // and 99.
    rc = parseSixDigits(text, &day, &month, &year);
  } else {
    const char* p = text;
    rc = dateParseNum(p, &p, &day, sep, 2);
    if (rc == 0) rc = dateParseNum(p, &p, &month, sep, 2);
    // The year runs to the end of the text, so a third separator is a non-digit here and answers
    // -1.
    if (rc == 0) rc = dateParseNum(p, &p, &year, 0, 4);
  }
  if (rc != 0) {
    *date = DateRec{};
    return rc;
  }
  date->day = static_cast<uint8_t>(day);
  date->month = static_cast<uint8_t>(month);
  date->year = static_cast<uint16_t>(year);
  return 0;
}

}  // namespace

int dateParseRaw(const char* text, DateRec* date, char sep) { return readDate(text, date, sep); }

int dateParseEx(const char* text, DateRec* date, char sep, bool strict) {
  const int rc = readDate(text, date, sep);
  if (rc != 0) return rc;
  // The empty date must skip the window: with year 2000 put in, its zero day and month would no
  // longer pass dateCheck.
  if (date->day != 0 || date->month != 0 || date->year != 0) {
    // With the pivot at 10, year 9 becomes 2009, 10 becomes 1910 and 99 becomes 1999, while 100
    // and above stay as typed.
    if (date->year < yearPivot)
      date->year = static_cast<uint16_t>(date->year + 2000);
    else if (date->year < 100)
      date->year = static_cast<uint16_t>(date->year + 1900);
  }
  return dateCheck(date, strict) ? 0 : 1;
}

namespace {

int timeRange(const TimeRec* t) { return t->hour > 23 || t->min > 59 || t->sec > 59 ? 1 : 0; }

int timeFields(const char* text, int* hour, int* min, int* sec, int* hund) {
  if (!onlyChars(text, ":.")) return -1;
  // A text with a point but no colon also comes here and is refused, since parseSixDigits takes
  // digits only.
  if (!std::strchr(text, ':')) return parseSixDigits(text, hour, min, sec);
  const char* p = text;
  int rc = dateParseNum(p, &p, hour, ':', 2);
  if (rc != 0) return rc;
  // Seconds, and below them hundredths, may be left out; they then keep the zeros the caller set.
  // "12:30" ends here, "12:30:15" at the seconds.
  if (!std::strchr(p, ':')) return dateParseNum(p, &p, min, 0, 2);
  rc = dateParseNum(p, &p, min, ':', 2);
  if (rc != 0) return rc;
  if (!std::strchr(p, '.')) return dateParseNum(p, &p, sec, 0, 2);
  rc = dateParseNum(p, &p, sec, '.', 2);
  return rc != 0 ? rc : dateParseNum(p, &p, hund, 0, 3);
}

}  // namespace

int timeParse(const char* text, TimeRec* time) {
  *time = TimeRec{};
  int hour = 0, min = 0, sec = 0, hund = 0;
  int rc = timeFields(text, &hour, &min, &sec, &hund);
  if (rc != 0) return rc;
  // The 8-bit field keeps the low byte of a three-digit hundredths value.
  *time = TimeRec{static_cast<uint8_t>(hund), static_cast<uint8_t>(sec), static_cast<uint8_t>(min),
                  static_cast<uint8_t>(hour)};
  // The range test covers hours, minutes and seconds, not the hundredths; on 1 the record keeps
  // the parsed values.
  return timeRange(time);
}

int timeParseHM(const char* text, TimeRec* time) {
  *time = TimeRec{};
  int hour = 0, min = 0;
  int rc;
  if (!onlyChars(text, ":")) {
    rc = -1;
  } else if (std::strchr(text, ':')) {
    const char* p = text;
    rc = dateParseNum(p, &p, &hour, ':', 2);
    if (rc == 0) rc = dateParseNum(p, &p, &min, 0, 2);
  } else {
    size_t n = std::strlen(text);
    // onlyChars has left nothing but digits here, so the length alone decides: 093 is incomplete,
    // 09300 malformed, and 0930 is read as 9 and 30.
    rc = n < 4 ? 1 : n > 4 ? -1 : 0;
    if (rc == 0) {
      hour = (text[0] - '0') * 10 + text[1] - '0';
      min = (text[2] - '0') * 10 + text[3] - '0';
    }
  }
  if (rc != 0) return rc;
  time->hour = static_cast<uint8_t>(hour);
  time->min = static_cast<uint8_t>(min);
  return timeRange(time);
}
