/*
 * Finds the kept range from both ends and shifts it to the front; a text of blanks alone becomes
 * empty.
 */
#include "texttrim.h"

#include <cstring>

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

char* TrimText(char* text) {
  size_t end = std::strlen(text);
  while (end > 0 && isTrimmed(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && isTrimmed(text[start])) ++start;
  // The ranges may overlap, hence memmove.
  std::memmove(text, text + start, end - start);
  text[end - start] = '\0';
  return text;
}
