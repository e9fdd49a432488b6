// int64: the runtime's own signed 64-bit integer, laid out as the low 32-bit
// word (unsigned) and then the high word (signed).  +, -, *, negation, abs
// and shifts wrap modulo 2^64 like the machine; only two errors exist, thrown
// as int64_exception: code 1 for a text or floating value out of range, code 2
// for a zero divisor.  Division truncates toward zero and the remainder takes
// the dividend's sign; MIN / -1 wraps to MIN.  Shifts by a count outside -64..64
// give 0, a negative count shifts the other way, >> is arithmetic.
//
// Decisions of this implementation:
// - toString never writes a cut number: when the text and its terminator do
//   not fit in `length` characters it writes an empty text (if it can) and
//   returns null.  textLength counts the characters of the text, so it is 1
//   for zero and textLength() + 1 characters always suffice.
// - parse accepts "-9223372036854775808" also when other text follows it,
//   like every other number.
// - int64_exception has default visibility, like the other exceptions that
//   may cross a library boundary.
// - int64FromUnits raises code 1 when the count of hundredths leaves the range
//   instead of wrapping it.
#pragma once

#include <compare>
#include <cstdint>

struct __attribute__((visibility("default"))) int64_exception {
  std::int16_t code;  // 1 out of range, 2 division by zero
};

class int64 {
 public:
  constexpr int64() noexcept = default;
  constexpr int64(std::int32_t high, std::uint32_t low) noexcept
      : v_(static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low)) {}
  constexpr int64(char n) noexcept : v_(static_cast<signed char>(n)) {}
  constexpr int64(signed char n) noexcept : v_(n) {}
  constexpr int64(short n) noexcept : v_(n) {}
  constexpr int64(int n) noexcept : v_(n) {}
  constexpr int64(long n) noexcept : v_(n) {}
  constexpr int64(long long n) noexcept : v_(n) {}
  constexpr int64(unsigned char n) noexcept : v_(n) {}
  constexpr int64(unsigned short n) noexcept : v_(n) {}
  constexpr int64(unsigned int n) noexcept : v_(n) {}
  constexpr int64(unsigned long n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  constexpr int64(unsigned long long n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  // Truncated toward zero; code 1 beyond the range, for infinities and NaN.
  int64(float x);
  int64(double x);
  explicit int64(const char* text) : int64(parse(text)) {}
  explicit int64(const char16_t* text) : int64(parse(text)) {}

  // The 10-byte extended real (64-bit mantissa, low word first, then the
  // sign and 15-bit exponent) truncated toward zero, by the rule of double.
  static int64 fromExt80(const void* tenBytes);

  // An optional "-" and the digits up to the first other character; no
  // blanks, no "+" (" 5" and "+5" read as 0); null reads as 0.  Code 1 when
  // the number leaves the range.
  static int64 parse(const char* text);
  static int64 parse(const char16_t* text);
  // The decimal text, terminated, in `length` characters counting the
  // terminator; null for a null buffer or a text that does not fit.
  char* toString(char* buffer, int length) const noexcept;
  char16_t* toString(char16_t* buffer, int length) const noexcept;
  // Characters of the text: digits plus one for a minus sign.
  int textLength() const noexcept;

  constexpr std::int64_t value() const noexcept { return v_; }
  constexpr int64 abs() const noexcept { return v_ < 0 ? -*this : *this; }
  constexpr int sign() const noexcept { return v_ < 0 ? -1 : 1; }
  explicit constexpr operator bool() const noexcept { return v_ != 0; }
  explicit operator double() const noexcept { return static_cast<double>(v_); }

  friend constexpr int64 operator+(int64 a, int64 b) noexcept { return wrap(bits(a) + bits(b)); }
  friend constexpr int64 operator-(int64 a, int64 b) noexcept { return wrap(bits(a) - bits(b)); }
  friend constexpr int64 operator*(int64 a, int64 b) noexcept { return wrap(bits(a) * bits(b)); }
  friend int64 operator/(int64 a, int64 b) { return divide(a, b, false); }
  friend int64 operator%(int64 a, int64 b) { return divide(a, b, true); }
  friend constexpr int64 operator&(int64 a, int64 b) noexcept { return wrap(bits(a) & bits(b)); }
  friend constexpr int64 operator|(int64 a, int64 b) noexcept { return wrap(bits(a) | bits(b)); }
  friend constexpr int64 operator^(int64 a, int64 b) noexcept { return wrap(bits(a) ^ bits(b)); }
  friend constexpr int64 operator<<(int64 a, int n) noexcept { return shift(a, n); }
  friend constexpr int64 operator>>(int64 a, int n) noexcept {
    return n == INT32_MIN ? int64() : shift(a, -n);
  }
  constexpr int64 operator-() const noexcept { return wrap(0 - bits(*this)); }
  constexpr int64 operator~() const noexcept { return wrap(~bits(*this)); }

  constexpr int64& operator+=(int64 b) noexcept { return *this = *this + b; }
  constexpr int64& operator-=(int64 b) noexcept { return *this = *this - b; }
  constexpr int64& operator*=(int64 b) noexcept { return *this = *this * b; }
  int64& operator/=(int64 b) { return *this = *this / b; }
  int64& operator%=(int64 b) { return *this = *this % b; }
  constexpr int64& operator&=(int64 b) noexcept { return *this = *this & b; }
  constexpr int64& operator|=(int64 b) noexcept { return *this = *this | b; }
  constexpr int64& operator^=(int64 b) noexcept { return *this = *this ^ b; }
  constexpr int64& operator<<=(int n) noexcept { return *this = *this << n; }
  constexpr int64& operator>>=(int n) noexcept { return *this = *this >> n; }
  constexpr int64 operator++() noexcept { return *this += 1; }
  constexpr int64 operator--() noexcept { return *this -= 1; }
  constexpr int64 operator++(int) noexcept {
    const int64 old = *this;
    *this += 1;
    return old;
  }
  constexpr int64 operator--(int) noexcept {
    const int64 old = *this;
    *this -= 1;
    return old;
  }

  friend constexpr bool operator==(const int64& a, const int64& b) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const int64& a,
                                                    const int64& b) noexcept = default;

 private:
  static constexpr std::uint64_t bits(int64 a) noexcept { return static_cast<std::uint64_t>(a.v_); }
  static constexpr int64 wrap(std::uint64_t u) noexcept {
    int64 r;
    r.v_ = static_cast<std::int64_t>(u);
    return r;
  }
  static constexpr int64 shift(int64 a, int n) noexcept {
    if (n < -64 || n > 64 || n == 64) return int64();
    if (n >= 0) return wrap(bits(a) << n);
    return n == -64 ? int64(a.v_ < 0 ? -1 : 0) : int64(a.v_ >> -n);
  }
  static int64 divide(int64 a, int64 b, bool remainder);

  std::int64_t v_ = 0;
};

// A floating count of units, truncated to whole units, as a count of
// hundredths (12.34 gives 1200), and a count of hundredths back as whole
// units (987 gives 9.0).
int64 int64FromUnits(double units);
double int64ToUnits(int64 hundredths) noexcept;
