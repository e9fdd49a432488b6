/*
 * Converts single bytes by widening each to one UTF-16 unit, working on that unit, and narrowing
 * the result back to a byte. Case mapping runs the unit through the maps of cpgcase.h, recoding
 * narrows it to the other page, and comparison widens both texts whole and leaves the ordering to
 * cpgCompareString. As one byte always yields one byte, texts keep their length and can be changed
 * in place.
 */
#include "codepage/cpgansi.h"

#include <cstring>
#include <string>

#include "codepage/cpgcase.h"
#include "codepage/cpgconvert.h"

namespace {

constexpr uint32_t kAnsi = 1251;
constexpr uint32_t kOem = 866;

char16_t widen(uint32_t cp, unsigned char ch) {
  char c = static_cast<char>(ch);
  char16_t u = 0;
  cpgMultiToWide(cp, 0, &c, 1, &u, 1);
  return u;
}

unsigned char narrow(uint32_t cp, char16_t u) {
  // The preset '?' is the answer if the conversion stores nothing.
  char c = '?';
  cpgWideToMulti(cp, 0, &u, 1, &c, 1, nullptr, nullptr);
  return static_cast<unsigned char>(c);
}

// dst may equal src because byte i is read before it is written and no other byte is touched.
char* recode(uint32_t from, uint32_t to, const char* src, char* dst, size_t n) {
  for (size_t i = 0; i < n; ++i)
    dst[i] = static_cast<char>(narrow(to, widen(from, static_cast<unsigned char>(src[i]))));
  return dst;
}

char* mapBuf(char* s, size_t n, bool upper) {
  for (size_t i = 0; i < n; ++i) {
    auto ch = static_cast<unsigned char>(s[i]);
    s[i] = static_cast<char>(upper ? cpgAnsiUpper(ch) : cpgAnsiLower(ch));
  }
  return s;
}

std::u16string widenText(const char* s, size_t n) {
  std::u16string w(n, u'\0');
  for (size_t i = 0; i < n; ++i) w[i] = widen(kAnsi, static_cast<unsigned char>(s[i]));
  return w;
}

}  // namespace

unsigned char cpgAnsiUpper(unsigned char ch) {
  // For example 0xE0 widens to U+0430, maps to U+0410 and narrows to 0xC0.
  return narrow(kAnsi, cpgUpperUnit(widen(kAnsi, ch)));
}
unsigned char cpgAnsiLower(unsigned char ch) {
  return narrow(kAnsi, cpgLowerUnit(widen(kAnsi, ch)));
}
char* cpgAnsiUpperStr(char* s) { return mapBuf(s, std::strlen(s), true); }
char* cpgAnsiLowerStr(char* s) { return mapBuf(s, std::strlen(s), false); }
char* cpgAnsiUpperBuf(char* s, size_t n) { return mapBuf(s, n, true); }
char* cpgAnsiLowerBuf(char* s, size_t n) { return mapBuf(s, n, false); }

int cpgAnsiCompareString(uint32_t lcid, uint32_t flags, const char* a, int aLen, const char* b,
                         int bLen) {
  // The nulls are passed on so that cpgCompareString sets the error and answers 0.
  if (!a || !b) return cpgCompareString(lcid, flags, nullptr, 0, nullptr, 0);
  std::u16string wa = widenText(a, aLen < 0 ? std::strlen(a) : static_cast<size_t>(aLen));
  std::u16string wb = widenText(b, bLen < 0 ? std::strlen(b) : static_cast<size_t>(bLen));
  return cpgCompareString(lcid, flags, wa.data(), static_cast<int>(wa.size()), wb.data(),
                          static_cast<int>(wb.size()));
}

int cpgAnsiCompareI(const char* a, const char* b) {
  // Shifts the answers 1, 2 and 3 to -1, 0 and 1. A null text, answered 0, gives -2.
  return cpgAnsiCompareString(0x0419, CPG_NORM_IGNORECASE, a, -1, b, -1) - 2;
}

char* cpgCharToOem(const char* src, char* dst) {
  // The extra 1 takes the terminator along, so "ab" converts 3 bytes.
  return recode(kAnsi, kOem, src, dst, std::strlen(src) + 1);
}
char* cpgOemToChar(const char* src, char* dst) {
  return recode(kOem, kAnsi, src, dst, std::strlen(src) + 1);
}
char* cpgCharToOemBuf(const char* src, char* dst, size_t n) {
  return recode(kAnsi, kOem, src, dst, n);
}
char* cpgOemToCharBuf(const char* src, char* dst, size_t n) {
  return recode(kOem, kAnsi, src, dst, n);
}
