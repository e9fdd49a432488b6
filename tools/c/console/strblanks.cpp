#include "console/strblanks.h"

#include <cstring>

char* strSkipBlanksCopy(char* dest, size_t size, const char* text) {
  while (*text == ' ') ++text;
  const size_t len = std::strlen(text);
  if (len >= size) {
    if (size) *dest = '\0';
    return nullptr;
  }
  std::memmove(dest, text, len + 1);
  return dest;
}
