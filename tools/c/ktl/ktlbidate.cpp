// Date and time built-ins of the "system" module.
#include <cstdint>
#include <cstring>

#include "btrv/btrvreq.h"
#include "dates/dates.h"
#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "sys/sysservices.h"

namespace {

constexpr int32_t kErrRuntime = 42;

ScriptValue* arg(int32_t i) { return ktlBiArg(i); }

bool testMode() { return btrvReqSettings()->testMode != 0; }

// A date sits packed in the first word of the cell; memcpy reads it without aliasing the word as a
// DateRec.
DateRec dateOf(const ScriptValue* cell) {
  DateRec d;
  std::memcpy(&d, &cell->w.a, sizeof d);
  return d;
}

TimeRec timeOf(uint32_t word) {
  TimeRec t;
  std::memcpy(&t, &word, sizeof t);
  return t;
}

void retDate(const DateRec& d) { ktlSetRetVal(kValDate, &d); }

// The variable the caller wrote as argument i takes an INTEGER.
void setIntParm(int32_t i, int32_t v) { ktlSetParmVal(i, kValInteger, &v); }

// A time of its four parts, checked: false when a part is out of range.
bool makeTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t hundredths, TimeRec* t) {
  // The parts arrive as 64-bit numbers and are checked before they are narrowed to bytes; after
  // narrowing, 256 hours would pass as 0.
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99)
    return false;
  *t = TimeRec{uint8_t(hundredths), uint8_t(seconds), uint8_t(minutes), uint8_t(hours)};
  return true;
}

}  // namespace

// Starts from today (in test mode 31.12.2099, unless argument 0 is TRUE) and lets the arguments
// replace all or part of it. A single INTEGER 5 thus gives the 5th of the current month.
void ktlBiDate() {
  ScriptThreadState* st = ktlThreadState();
  const ScriptValue* a0 = arg(0);
  DateRec d{};
  if (testMode() && ktlBiBoolArg(0) != 1)
    d = DateRec{31, 12, 2099};
  else
    dateToday(&d);
  // Remembers whether a number was cut by the narrowing below: a day of 257 is stored as 1, which
  // dateCheck alone could not tell from a real 1.
  bool fits = true;
  if (a0->type == kValString) {
    const ScriptValue* a1 = arg(1);
    const char sep = a1->type == kValString && a1->s && a1->s[0] ? a1->s[0] : '.';
    dateParseEx(a0->s ? a0->s : "", &d, sep, st && st->sqlMode);
  } else if (a0->type == kValInteger && arg(1)->type == kValBool) {
    // A BOOL as second argument marks the INTEGER as a day number instead of a day of the month.
    daysToDate(a0->i, &d);
  } else if (a0->type == kValDateTime || a0->type == kValDate) {
    d = dateOf(a0);
  } else {
    int32_t v = 0;
    if (ktlBiIntArg(0, &v)) d.day = uint8_t(v), fits = fits && v >= 0 && v <= UINT8_MAX;
    if (ktlBiIntArg(1, &v)) d.month = uint8_t(v), fits = fits && v >= 0 && v <= UINT8_MAX;
    if (ktlBiIntArg(2, &v)) d.year = uint16_t(v), fits = fits && v >= 0 && v <= UINT16_MAX;
  }
  // The check runs unless argument 3 is FALSE; with FALSE the date is returned as it was built.
  if (ktlBiBoolArg(3) != 0 && (!fits || !dateCheck(&d, st && st->sqlMode))) {
    ktlRaiseError(kErrRuntime, "Bad date used");
    return;
  }
  retDate(d);
}

void ktlBiTime() {
  const ScriptValue* a0 = arg(0);
  TimeRec t{};
  // The current time is asked for by no arguments or by a BOOL, whose TRUE also overrides the
  // fixed test-mode time 23:59:59.00.
  if (ktlParmCount() == 0 || a0->type == kValBool) {
    if (testMode() && ktlBiBoolArg(0) != 1)
      t = TimeRec{0, 59, 59, 23};
    else
      sysGetLocalTime(&t);
    ktlSetRetVal(kValTime, &t);
    return;
  }
  bool good;
  if (a0->type == kValString) {
    TimeRec parsed;
    timeParse(a0->s ? a0->s : "", &parsed);
    good = makeTime(parsed.hour, parsed.min, parsed.sec, parsed.hund, &t);
  } else if (a0->type == kValInteger && arg(1)->type == kValBool) {
    // n counts hundredths of a second: 4530000 gives 12:35:00.00. Hours wrap at 24, so whole days
    // drop out, while n = -1 leaves -1 hundredths, which makeTime refuses.
    const int64_t n = a0->i;
    good = makeTime(n / 360000 % 24, n / 6000 % 60, n / 100 % 60, n % 100, &t);
  } else if (a0->type == kValDateTime || a0->type == kValTime) {
    // A TIME cell keeps its time in the first word, a DATETIME in the second, after the date.
    const TimeRec given = timeOf(a0->type == kValTime ? a0->w.a : a0->w.b);
    good = makeTime(given.hour, given.min, given.sec, given.hund, &t);
  } else {
    // Parts that are missing or no INTEGER stay 0, so 7 and 30 alone give 07:30:00.00.
    int64_t parts[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i)
      if (arg(i)->type == kValInteger) parts[i] = arg(i)->i;
    good = makeTime(parts[0], parts[1], parts[2], parts[3], &t);
  }
  if (!good) {
    ktlRaiseError(kErrRuntime, "Bad time used");
    return;
  }
  ktlSetRetVal(kValTime, &t);
}

void ktlBiDateSplit() {
  const ScriptValue* a0 = arg(0);
  // For any other type the caller's variables keep their values.
  if (a0->type != kValDate) return;
  const DateRec d = dateOf(a0);
  setIntParm(1, d.day);
  setIntParm(2, d.month);
  setIntParm(3, d.year);
}

void ktlBiTimeSplit() {
  const ScriptValue* a0 = arg(0);
  if (a0->type != kValTime) return;
  const TimeRec t = timeOf(a0->w.a);
  setIntParm(1, t.hour);
  setIntParm(2, t.min);
  setIntParm(3, t.sec);
  setIntParm(4, t.hund);
}

void ktlBiDtTm() {
  const ScriptValue* a0 = arg(0);
  const ScriptValue* a1 = arg(1);
  // Word 0 is the date and word 1 the time. A DATE and a TIME may come in either order, and a part
  // that is not given stays zero.
  uint32_t words[2] = {0, 0};
  if (a0->type == kValDateTime) {
    words[0] = a0->w.a;
    words[1] = a0->w.b;
  } else if (a0->type == kValDate) {
    words[0] = a0->w.a;
    if (a1->type == kValTime) words[1] = a1->w.a;
  } else if (a0->type == kValTime) {
    words[1] = a0->w.a;
    if (a1->type == kValDate) words[0] = a1->w.a;
  }
  ktlSetRetVal(kValDateTime, words);
}

void ktlBiDtTmSplit() {
  ScriptValue* a0 = arg(0);
  ktlValCastChecked(a0, kValDateTime, 0);
  // The cast is asked not to raise, so a failure shows in the type alone and leaves both variables
  // unwritten.
  if (a0->type != kValDateTime) return;
  const uint32_t date = a0->w.a, time = a0->w.b;
  ktlSetParmVal(1, kValDate, &date);
  ktlSetParmVal(2, kValTime, &time);
}

void ktlBiDateShift() {
  const ScriptValue* a0 = arg(0);
  DateRec d{};
  if (a0->type != kValDate) return retDate(d);
  const DateRec from = dateOf(a0);
  const int64_t days = ktlBiWholeArg(1, 0), months = ktlBiWholeArg(2, 0),
                years = ktlBiWholeArg(3, 0);
  // Shifts past the calendar's ten thousand years give the empty date.
  constexpr int64_t kMaxYears = 10000, kMaxDays = kMaxYears * 366;
  // Limiting the shifts first keeps the sums below small enough for the later narrowing to 32
  // bits.
  if (days < -kMaxDays || days > kMaxDays || months < -kMaxYears * 12 || months > kMaxYears * 12 ||
      years < -kMaxYears || years > kMaxYears)
    return retDate(d);
  // Year and month become one count of months. November 2023 plus 3 gives 24290, that is year
  // 2024, month 2; December 2023 gives 24288, whose remainder 0 is turned back into month 12 of
  // the year before.
  const int64_t k = from.month + months + (from.year + years) * 12;
  int64_t year = k / 12, month = k % 12;
  if (month == 0) month = 12, --year;
  if (k < 1 || year < 1 || year > 9999) return retDate(d);
  const DateRec shifted{from.day, uint8_t(month), uint16_t(year)};
  // Days are added last, on the day number of the date already moved by months and years, so
  // daysToDate does the carrying over month and year ends.
  daysToDate(int32_t(dateToDays(&shifted) + days), &d);
  retDate(d);
}
