/*
 * Renders raw field bytes as text: valToTextPlain picks a helper by kind, which copies the bytes
 * into a typed value and prints it. Eight-byte money and numeric values go through valMoneyToNum
 * and decimal rounding instead of a double, so their digits stay exact.
 */
#include "numeric/valtext.h"

#include <cstdio>
#include <cstring>

#include "dates/dates.h"
#include "numeric/ext80.h"

namespace {

template <class T>
T load(const void* p) {
  T v;
  // Copying the bytes allows a field at an unaligned address; T must be trivially copyable.
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::string printed(const char* format, auto... values) {
  char text[64];
  // The text is limited to 63 characters plus the terminator.
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string integer(const void* p, int32_t length) {
  switch (length) {
    case 1:
      // Lengths select signed types, so the byte 0xFF prints as -1.
      return printed("%d", load<int8_t>(p));
    case 2:
      return printed("%d", load<int16_t>(p));
    case 4:
      return printed("%d", load<int32_t>(p));
    case 8:
      return printed("%lld", static_cast<long long>(load<int64_t>(p)));
    default:
      return "";
  }
}

std::string floating(const void* p, int32_t length, int32_t decimals) {
  if (length == 4) return printed("%.*f", decimals, static_cast<double>(load<float>(p)));
  if (length == 8) return printed("%.*f", decimals, load<double>(p));
  if (length == 10) {
    const auto e = load<Ext80>(p);
    // The extended real is printed with the precision of a double.
    return printed("%.*f", decimals, ext80ToDouble(&e));
  }
  return "";
}

std::string decimal(const void* p, int32_t decimals) {
  Numeric96_t n, rounded;
  valMoneyToNum(p, &n);
  // A stored 12345 is 1.2345 and becomes 1.23 with two decimals.
  numericRound(&rounded, &n, decimals, 0, 4);
  return numericToString(&rounded);
}

}  // namespace

void valMoneyToNum(const void* money, Numeric96_t* out) {
  const auto v = static_cast<uint64_t>(load<int64_t>(money));
  out->reserved = 0;
  out->state = kNumericNormal;
  out->exponent = 4;
  // Extends the sign into the top word: a stored -1 sets all three words to 0xFFFFFFFF, which is
  // -0.0001.
  out->words[0] = static_cast<int64_t>(v) < 0 ? 0xFFFFFFFFu : 0;
  out->words[1] = static_cast<uint32_t>(v >> 32);
  out->words[2] = static_cast<uint32_t>(v);
}

std::string valToTextPlain(const void* value, int32_t length, int32_t decimals, int32_t kind,
                           uint32_t) {
  switch (kind) {
    case kValInteger:
      return integer(value, length);
    case kValFloat:
      return floating(value, length, decimals);
    case kValMoney:
      return length == 8 ? decimal(value, decimals) : floating(value, length, decimals);
    case kValNumeric:
      // The length is ignored here; eight bytes are read.
      return decimal(value, decimals);
    case kValDate: {
      const auto d = load<DateRec>(value);
      return printed("%02d.%02d.%04d", d.day, d.month, d.year);
    }
    case kValTime: {
      const auto t = load<TimeRec>(value);
      return printed("%02d:%02d:%02d.%02d", t.hour, t.min, t.sec, t.hund);
    }
    default:
      return "";
  }
}
