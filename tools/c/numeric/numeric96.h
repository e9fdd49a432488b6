// Numeric96_t: the system's wide decimal, and the numeric* layer over the
// exact engine of n96engine.h.
//
// Layout (16 bytes, crosses library boundaries): a zero byte, the state
// (0 normal, 1 null, 2 not a number; 4 and 8 only pass through from the
// engine), the count of decimal places, and a 96-bit two's-complement
// mantissa in three 32-bit words, most significant first.  The value is
// mantissa / 10^exponent.
//
// Every operation converts its operands to engine values and the answer back;
// an answer in the null state comes back as zero.  Results go through the out
// pointer, which may be an operand.  Failures go to three process-wide
// handlers (numeric96err.h): by default an inexact result is silent, an
// overflow throws Numeric96OverflowErr and a zero divisor throws
// Numeric96DivByZeroErr.  Callers round with method 0 and round digit 4
// (half away from zero); methods 1 up, 2 down and 3 bankers also exist.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

struct Numeric96_t {
  uint8_t reserved;
  uint8_t state;
  int16_t exponent;
  uint32_t words[3];
};
static_assert(sizeof(Numeric96_t) == 16, "Numeric96_t is 16 bytes");

enum : uint8_t { kNumericNormal = 0, kNumericNull = 1, kNumericNaN = 2 };

// Construction and constants.
void numericInit(Numeric96_t* v);  // null: only the first two bytes written
void numericZero(Numeric96_t* out);
void numericFromLong(Numeric96_t* out, int32_t value);
void numericFromInt(Numeric96_t* out, int32_t value);
void numericFromLongExp(Numeric96_t* out, int32_t mantissa, int16_t exponent);
void numericFromInt64(Numeric96_t* out, int64_t value);
// n words, most significant first; n = 0 gives null, words above the last
// three must be the sign extension of the first kept word (else NaN).
void numericFromWords(Numeric96_t* out, int16_t exponent, const uint32_t* words, int n);
void numericFromDouble(Numeric96_t* out, double value);
void numericFromLongDouble(Numeric96_t* out, long double value);
// Null or empty text gives zero; text not read completely gives NaN.
void numericParse(Numeric96_t* out, const char* text);
std::istream& numericRead(std::istream& in, Numeric96_t* out);
void numericNull(Numeric96_t* out);  // arrives as zero
void numericMissing(Numeric96_t* out);
void numericNaN(Numeric96_t* out);
void numericMaxValue(Numeric96_t* out);  // (2^95 - 1) / 10^12
void numericMinValue(Numeric96_t* out);  // -(2^95 - 1) / 10^12
void numericZero12(Numeric96_t* out);    // 0 with 12 decimals

// Conversions out.
double numericToDouble(const Numeric96_t* v);
long double numericToLongDouble(const Numeric96_t* v);
// Rounded to 0 decimals, then the low 32 or 64 bits of the integral value.
int32_t numericToLong(const Numeric96_t* v, int method, int roundDigit);
int64_t numericToInt64(const Numeric96_t* v, int method, int roundDigit);
// The integer v * 10^decimals into n words, most significant first.
void numericToWords(const Numeric96_t* v, int decimals, uint32_t* words, int n);
std::string numericToString(const Numeric96_t* v);
std::ostream& numericWrite(std::ostream& out, const Numeric96_t* v);

// Arithmetic and comparison.
void numericAdd(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b);
void numericSub(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b);
void numericMul(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b);
void numericDiv(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b);
void numericPow(Numeric96_t* out, const Numeric96_t* a, int n);
void numericNegate(Numeric96_t* out, const Numeric96_t* a);
void numericAbs(Numeric96_t* out, const Numeric96_t* a);
void numericRound(Numeric96_t* out, const Numeric96_t* a, int decimals, int method, int roundDigit);
// a with exactly that many decimals; fewer decimals always call the inexact
// handler first, more decimals that do not fit call the overflow handler.
void convertDecimal(Numeric96_t* out, const Numeric96_t* a, int decimals, int method,
                    int roundDigit);
bool numericEqual(const Numeric96_t* a, const Numeric96_t* b);
bool numericLess(const Numeric96_t* a, const Numeric96_t* b);

// The portable-mode flag (initially 1) chooses the packed-decimal converters.
void numericSetPortableMode(uint8_t on);
uint8_t numericGetPortableMode();
