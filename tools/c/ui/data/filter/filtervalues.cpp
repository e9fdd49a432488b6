#include "ui/data/filter/filtervalues.h"

#include <cmath>

#include "appsvc/bapp.h"
#include "money/fmoney.h"
#include "ui/field/valvalue.h"

FltFamily fltFamily(int type) {
  switch (type) {
    case FT_INT16:
    case FT_INT32:
    case FT_DATE:
    case FT_TIME:
    case FT_SHTM:
    case FT_CHR:
    case FT_UCHR:
    case FT_INT64:
    case kFtComputed | FT_INT16:
    case kFtComputed | FT_INT32:
    case kFtComputed | FT_DATE:
    case kFtComputed | FT_TIME:
    case kFtComputed | FT_SHTM:
    case kFtComputed | FT_INT64:
      return FltExact;
    case FT_FLOAT:
    case FT_FLOATG:
    case FT_DOUBLE:
    case FT_DOUBLEG:
    case FT_LDOUBLE:
    case kFtComputed | FT_FLOAT:
    case kFtComputed | FT_FLOATG:
    case kFtComputed | FT_DOUBLE:
    case kFtComputed | FT_DOUBLEG:
    case kFtComputed | FT_LDOUBLE:
      return FltFloat;
    case FT_DOUBLEM:
    case FT_DOUBLER:
    case FT_LDMON:
    case FT_LDMONR:
    case kFtComputed | FT_DOUBLEM:
    case kFtComputed | FT_DOUBLER:
    case kFtComputed | FT_LDMON:
    case kFtComputed | FT_LDMONR:
      return FltMoney;
    case FT_DECIMAL:
    case kFtComputed | FT_DECIMAL:
      return FltDecimal;
    case FT_NUMERIC:
    case kFtComputed | FT_NUMERIC:
      return FltNumeric;
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      return FltText;
    default:
      return FltNone;
  }
}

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
      return valLoad<uint32_t>(value) >> 8;
    case FT_SHTM:
      return valLoad<uint32_t>(value) >> 16;
    default:  // FT_CHR, FT_UCHR
      return valLoad<uint8_t>(value);
  }
}

double fltFloatOf(const void* value, int type) {
  switch (type) {
    case FT_FLOAT:
    case FT_FLOATG:
    case kFtComputed | FT_FLOAT:
    case kFtComputed | FT_FLOATG:
      return valLoad<float>(value);
    case FT_LDOUBLE:
      return valDoubleOf(value, true);
    default:
      return valLoad<double>(value);
  }
}

double fltFloatTolerance(int dec) { return dec < 1 ? 0.5 : 0.5 * std::pow(10.0, -dec); }

int64_t fltMoneyTolerance(int dec) {
  const double t = dec < 1 ? 0.5 * std::pow(10.0, -dec) : 0.5;
  return FMoney(t).getValue().value;
}

int64_t fltDecimalTolerance2(int dec) {
  if (dec >= 4) return 0;
  int64_t t = 1;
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
