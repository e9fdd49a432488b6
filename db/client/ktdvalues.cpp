// Conversions shared by the typed getters of value buffers.
#include "ktdvalues.h"

namespace {

// Both constants go into every integer conversion below, so changing one changes the rounding of
// all integer getters; the floating ones do not use them.
constexpr int kHalfAway = 0;
constexpr int kRoundDigit = 4;

int32_t toLong(const Numeric96_t& v) { return numericToLong(&v, kHalfAway, kRoundDigit); }
int64_t toInt64(const Numeric96_t& v) { return numericToInt64(&v, kHalfAway, kRoundDigit); }

}  // namespace

// The pointer is read without a check, so it must point to a value.
double DecimalToDouble(const FDecimal_t* value) { return fdecToDouble(*value, decScaleFDecimal); }

void GetFromNumeric(Numeric96_t value, unsigned char& out) {
  // The cast keeps the low 8 bits without a range check: 300 comes out as 44.
  out = static_cast<unsigned char>(toLong(value));
}
void GetFromNumeric(Numeric96_t value, char& out) { out = static_cast<char>(toLong(value)); }
void GetFromNumeric(Numeric96_t value, int16_t& out) { out = static_cast<int16_t>(toLong(value)); }
void GetFromNumeric(Numeric96_t value, uint16_t& out) {
  out = static_cast<uint16_t>(toLong(value));
}
void GetFromNumeric(Numeric96_t value, int32_t& out) { out = toLong(value); }
void GetFromNumeric(Numeric96_t value, uint32_t& out) {
  out = static_cast<uint32_t>(toLong(value));
}
void GetFromNumeric(Numeric96_t value, int64_t& out) { out = toInt64(value); }
void GetFromNumeric(Numeric96_t value, uint64_t& out) {
  // A negative value wraps: -1 comes out as 18446744073709551615.
  out = static_cast<uint64_t>(toInt64(value));
}
void GetFromNumeric(Numeric96_t value, float& out) {
  // The value is rounded twice, first to double and then to float.
  out = static_cast<float>(numericToDouble(&value));
}
void GetFromNumeric(Numeric96_t value, double& out) { out = numericToDouble(&value); }
