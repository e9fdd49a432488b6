#include "dates/dates.h"

uint32_t nullDateValue() { return 0; }
uint32_t nullTimeValue() { return 0; }
// Day 31, month 12, year 9999.
uint32_t maxDateValue() { return 0x270F0C1F; }
// Hundredths 99, seconds 59, minutes 59, hours 23.
uint32_t maxTimeValue() { return 0x173B3B63; }
