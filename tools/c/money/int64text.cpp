// int64 decimal text in and out, for 8-bit and 16-bit characters alike.
#include "money/decdigits.h"
#include "money/int64.h"

namespace {

template <class Ch>
int64 parseDigits(const Ch* s) {
  if (!s) return int64();
  const bool negative = *s == '-';
  if (negative) ++s;
  // The magnitude may reach 2^63 only for a negative number.
  const std::uint64_t limit = negative ? 1ULL << 63 : INT64_MAX;
  std::uint64_t magnitude = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const unsigned digit = *s - '0';
    if (magnitude > (limit - digit) / 10) throw int64_exception{1};
    magnitude = magnitude * 10 + digit;
  }
  return int64(static_cast<long long>(negative ? 0 - magnitude : magnitude));
}

// The text into at most 21 characters ending at `end`; returns its start.
char* writeText(std::int64_t v, char* end) {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
  char* first = decDigits(magnitude, end);
  if (v < 0) *--first = '-';
  return first;
}

template <class Ch>
Ch* toText(std::int64_t v, Ch* buffer, int length) {
  if (!buffer) return nullptr;
  char text[24];
  char* const end = text + sizeof text;
  const char* first = writeText(v, end);
  if (end - first >= length) {
    if (length > 0) buffer[0] = 0;
    return nullptr;
  }
  Ch* out = buffer;
  while (first != end) *out++ = *first++;
  *out = 0;
  return buffer;
}

}  // namespace

int64 int64::parse(const char* text) { return parseDigits(text); }
int64 int64::parse(const char16_t* text) { return parseDigits(text); }

char* int64::toString(char* buffer, int length) const noexcept {
  return toText(v_, buffer, length);
}
char16_t* int64::toString(char16_t* buffer, int length) const noexcept {
  return toText(v_, buffer, length);
}

int int64::textLength() const noexcept {
  char text[24];
  char* const end = text + sizeof text;
  return static_cast<int>(end - writeText(v_, end));
}
