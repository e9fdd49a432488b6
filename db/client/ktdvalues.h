// The date and time records that value buffers hold, and the conversions the
// typed getters share: an FDecimal_t as a double, and a Numeric96_t as any
// native number (integers rounded half away from zero, cut to the width of
// the target; floating values through double).
#pragma once

#include <cstdint>

#include "ktdbase.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"

#pragma pack(push, 1)
struct bdate {
  uint8_t day;
  uint8_t month;
  uint16_t year;
};
struct btime {
  uint8_t hundredths;
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
};
struct btimestamp {
  bdate date;
  btime time;
};
#pragma pack(pop)
static_assert(sizeof(bdate) == 4 && sizeof(btime) == 4 && sizeof(btimestamp) == 8);

KTDCLIENT_API double DecimalToDouble(const FDecimal_t* value);

KTDCLIENT_API void GetFromNumeric(Numeric96_t value, unsigned char& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, char& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, int16_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, uint16_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, int32_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, uint32_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, int64_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, uint64_t& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, float& out);
KTDCLIENT_API void GetFromNumeric(Numeric96_t value, double& out);
