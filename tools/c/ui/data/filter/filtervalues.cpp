/*
 * Turns stored values into comparable keys, works out tolerances from a column's decimals, and
 * holds the one operator table that the row test uses. The float and money tolerances are cached
 * per thread, so calls need no locking.
 */
#include "ui/data/filter/filtervalues.h"

#include <cmath>

#include "appsvc/bapp.h"
#include "money/fmoney.h"
#include "ui/field/valvalue.h"

int64_t fltExactKey(const void* value, int type) {
  switch (type & kFtCodeMask) {
    case FT_INT16:
      return valLoad<int16_t>(value);
    case FT_INT32:
      return valLoad<int32_t>(value);
    case FT_INT64:
      return valLoad<int64_t>(value);
    case FT_DATE:
      return valLoad<uint32_t>(value);
    case FT_TIME:
      // The low byte holds the hundredths and the next one the seconds, so the shifts drop them
      // and keep the order of what remains.
      return valLoad<uint32_t>(value) >> 8;
    case FT_SHTM:
      return valLoad<uint32_t>(value) >> 16;
    default:  // FT_CHR, FT_UCHR
      return valLoad<uint8_t>(value);
  }
}

// A list tests one column, so its decimals rarely change between calls:
// each thread keeps the tolerance of the last decimals asked for.
double fltFloatTolerance(int dec) {
  // 0 can mark the unused cache, since dec below 1 returns before the cache is read.
  thread_local int lastDec = 0;
  thread_local double last = 0.5;
  if (dec < 1) return 0.5;
  if (dec != lastDec) {
    last = 0.5 * std::pow(10.0, -dec);
    lastDec = dec;
  }
  return last;
}

int64_t fltMoneyTolerance(int dec) {
  thread_local int lastDec = 1;
  thread_local int64_t last = FMoney(0.5).getValue().value;
  const int d = dec < 1 ? dec : 1;
  if (d != lastDec) {
    // If the conversion throws, neither cached variable has changed, so the pair still belongs
    // together.
    last = FMoney(d < 1 ? 0.5 * std::pow(10.0, -d) : 0.5).getValue().value;
    lastDec = d;
  }
  return last;
}

int64_t fltDecimalTolerance2(int dec) {
  if (dec >= 4) return 0;
  int64_t t = 1;
  // For dec 2 the loop runs twice and gives 100, which stands for a tolerance of 50 raw units, or
  // 0.0050.
  for (int i = dec < 1 ? 0 : dec; i < 4; ++i) t *= 10;
  return t;
}

int fltNumericDigits(int dec) {
  const int d = bappSqlMode ? dec : dec & 0xFF;
  return d < 1 ? 0 : d;
}

int fltPasses(int op, bool below, bool belowHigh) {
  bool pass;
  switch (op) {
    case 0:
      pass = !below && belowHigh;
      break;
    case 1:
      pass = below || !belowHigh;
      break;
    case 2:
      pass = below;
      break;
    case 3:
      pass = !belowHigh;
      break;
    case 4:
      pass = belowHigh;
      break;
    case 5:
      pass = !below;
      break;
    default:
      return 1;
  }
  return pass ? 0 : 1;
}

int fltPassesExact(int op, int order) { return fltPasses(op, order < 0, order <= 0); }
