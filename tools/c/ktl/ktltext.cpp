// In-place text services of the interpreter: trimming, justification,
// thousands separators and the OEM case functions.
#include <cstring>
#include <string>

#include "core/cpcase.h"
#include "ktl/ktlservices.h"

char* ktlTrimLeft(char* text) {
  if (!text || !*text) return text;
  const size_t skip = std::strspn(text, " \t");
  // The count includes the terminator, and memmove is needed because the two ranges overlap.
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* ktlTrimRight(char* text) {
  if (!text || !*text) return text;
  size_t n = std::strlen(text);
  while (n > 0 && std::strchr(" \t\r\n", text[n - 1])) --n;
  text[n] = '\0';
  return text;
}

char* ktlTrim(char* text) { return ktlTrimRight(ktlTrimLeft(text)); }

// Takes n as a buffer size with the terminator, so the field is n - 1 characters and text needs
// room for n bytes. With n = 6, "42" becomes three blanks and "42", while "123456" does not fit
// and becomes five stars.
char* ktlRightJustify(char* text, int n) {
  if (!text || n < 1) return text;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  const size_t field = size_t(n - 1);
  if (len <= field) {
    std::memmove(text + field - len, text, len);
    std::memset(text, ' ', field - len);
  } else {
    std::memset(text, '*', field);
  }
  text[field] = '\0';
  return text;
}

// Counts digits leftwards from the point, else from a minus, else from the end: "1234567.50"
// becomes "1'234'567.50".
void ktlThousands(std::string& text) {
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.find('-');
  if (end == std::string::npos) end = text.size();
  size_t digits = 0;
  for (size_t i = end; i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9'; --i) {
    // Inserting at i shifts only characters already passed, so the walk to the left stays valid.
    if (digits && digits % 3 == 0) text.insert(i, 1, '\'');
    ++digits;
  }
}

int ktlStrICmp(const char* a, const char* b) { return cpStrICmp(a, b, cpKtOem); }
char* ktlStrUpr(char* text) { return cpStrUpr(text, cpKtOem); }
char* ktlStrLwr(char* text) { return cpStrLwr(text, cpKtOem); }
char* ktlStrNUpr(char* text, size_t n) { return cpStrNUpr(text, n, cpKtOem); }
char* ktlStrNLwr(char* text, size_t n) { return cpStrNLwr(text, n, cpKtOem); }
