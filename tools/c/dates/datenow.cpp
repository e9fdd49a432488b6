// The current local date and time, each read from one snapshot of the
// clock so that date and time always belong to the same instant.
#include <time.h>

#include "dates/dates.h"

namespace {

void localNow(DateRec* date, TimeRec* time) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  if (date) {
    date->day = static_cast<uint8_t>(parts.tm_mday);
    date->month = static_cast<uint8_t>(parts.tm_mon + 1);
    date->year = static_cast<uint16_t>(parts.tm_year + 1900);
  }
  if (time) {
    time->hund = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    time->sec = static_cast<uint8_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    time->min = static_cast<uint8_t>(parts.tm_min);
    time->hour = static_cast<uint8_t>(parts.tm_hour);
  }
}

}  // namespace

DateRec* dateToday(DateRec* date) {
  localNow(date, nullptr);
  return date;
}

TimeRec* timeNowHund(TimeRec* time) {
  localNow(nullptr, time);
  return time;
}

TimeRec* timeNow(TimeRec* time) {
  timeNowHund(time);
  time->hund = 0;
  return time;
}

int dateTimeNowHund(DateTimeRec* now) {
  localNow(&now->date, &now->time);
  return now->time.hund;
}

int dateTimeNow(DateTimeRec* now) {
  localNow(&now->date, &now->time);
  now->time.hund = 0;
  return 0;
}
