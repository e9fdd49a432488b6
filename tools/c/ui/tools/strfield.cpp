/*
 * Converts between blank-padded fixed-width fields and terminated strings. The trimming functions
 * share trimmedLength, which only measures, and write the terminator themselves; a text of blanks
 * alone becomes empty.
 */
#include "ui/tools/strfield.h"

#include <cstring>

namespace {

std::size_t trimmedLength(const char* text, std::size_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

}  // namespace

void strPadCopy(char* dest, const char* source, std::size_t fieldLength, std::size_t sourceLength) {
  // The field is blanked before the source is read, so the two must not overlap.
  std::memset(dest, ' ', fieldLength);
  const std::size_t n = strnlen(source, sourceLength < fieldLength ? sourceLength : fieldLength);
  std::memcpy(dest, source, n);
}

char* strTrimCopy(char* dest, std::size_t size, const char* source) {
  const std::size_t n = trimmedLength(source, std::strlen(source));
  if (n >= size) {
    if (size > 0) dest[0] = 0;
    return nullptr;
  }
  // memmove lets the source lie in the destination buffer.
  std::memmove(dest, source, n);
  dest[n] = 0;
  return dest;
}

char* strTrimInPlace(char* text) {
  text[trimmedLength(text, std::strlen(text))] = 0;
  return text;
}

char* strCopyTrim(char* dest, const char* source, std::size_t fieldLength, std::size_t count) {
  if (fieldLength == 0) return dest;
  if (count >= fieldLength) count = fieldLength - 1;
  // strnlen stops at count, so the source may be a field without a terminator.
  const std::size_t n = trimmedLength(source, strnlen(source, count));
  std::memmove(dest, source, n);
  dest[n] = 0;
  return dest;
}

std::size_t strCollapseBlanks(char* text) {
  const std::size_t length = std::strlen(text);
  char* out = text;
  bool blank = true;  // leading blanks go
  // A trailing run also shrinks to one blank and stays: "  a  b " becomes "a b " and the answer is
  // 3.
  for (const char* in = text; *in; ++in) {
    if (*in == ' ' && blank) continue;
    blank = *in == ' ';
    *out++ = *in;
  }
  *out = 0;
  return length - static_cast<std::size_t>(out - text);
}
