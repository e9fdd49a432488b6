/*
 * Holds the settings that stringText reads when it makes account-number text, and two text
 * helpers. Only the mask affects the helpers here; the tail and the cap are just stored.
 */
#include "ui/field/valsnr.h"

#include <cstring>
#include <string>

namespace {

const char* snrMask = nullptr;
int snrMaxLen = 0;
int snrTail = 0;

}  // namespace

const char* valSetSnrMask(const char* mask) {
  const char* old = snrMask;
  snrMask = mask;
  return old;
}
int valSetSnrMaxLen(int n) {
  const int old = snrMaxLen;
  snrMaxLen = n;
  return old;
}
int valSetSnrTail(int n) {
  const int old = snrTail;
  snrTail = n;
  return old;
}
const char* valSnrMask() { return snrMask; }
int valSnrMaxLen() { return snrMaxLen; }
int valSnrTail() { return snrTail; }

int valApplySnrMask(char* text, std::size_t size) {
  if (!snrMask || !*snrMask) return static_cast<int>(std::strlen(text));
  std::string out;
  const char* t = text;
  // Text left over follows the mask: 12345 under ##-## becomes 12-345. Text that ends first drops
  // the rest of the mask, so 12 stays 12.
  for (const char* m = snrMask; *m && *t; ++m) out += *m == '#' ? *t++ : *m;
  out += t;
  if (out.size() >= size) out.resize(size ? size - 1 : 0);
  std::memcpy(text, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}

char* valRightJustify(int width, const char* text, char* out) {
  if (width <= 0) return nullptr;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t n = std::strlen(text);
  if (n >= w) {
    std::memmove(out, text + (n - w), w);
  } else {
    // The text moves before the blanks are written, so that out may be the same buffer as text.
    std::memmove(out + (w - n), text, n);
    std::memset(out, ' ', w - n);
  }
  out[w] = '\0';
  return out;
}
