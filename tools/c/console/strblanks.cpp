/*
 * Skips leading blanks and joins C strings, with the results in the caller's buffer, the text
 * itself or new heap memory.
 */
#include "console/strblanks.h"

#include <cstdlib>
#include <cstring>

char* strSkipBlanksCopy(char* dest, size_t size, const char* text) {
  while (*text == ' ') ++text;
  const size_t len = std::strlen(text);
  // The terminator needs a byte too: four characters fit a size of 5 but not 4.
  if (len >= size) {
    if (size) *dest = '\0';
    return nullptr;
  }
  // memmove allows dest to be the text's own buffer.
  std::memmove(dest, text, len + 1);
  return dest;
}

const char* strSkipBlanks(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

char* strJoin(const char* text, const char* suffix) {
  const size_t a = text ? std::strlen(text) : 0, b = suffix ? std::strlen(suffix) : 0;
  auto* out = static_cast<char*>(std::malloc(a + b + 1));
  if (!out) return nullptr;
  if (a) std::memcpy(out, text, a);
  if (b) std::memcpy(out + a, suffix, b);
  out[a + b] = '\0';
  return out;
}
