/*
 * Changes case, compares, searches and classifies 8-bit text under one of three rule sets. The
 * public calls ask select for the path, which depends on the selector and on whether the mapper is
 * bound, and then pass the bytes to the wide, ANSI or OEM routine. Single characters go through
 * caseOf, whole texts through changeCase, and the search compares the values of searchForm. No
 * path is kept between calls, so a change of binding counts from the next call.
 */
#include "core/cpcase.h"

#include <cstring>

#include "codepage/cpgansi.h"
#include "codepage/cpgcase.h"
#include "core/cpbinding.h"
#include "core/cvtbuffer.h"

namespace {

enum class Path { Wide, Ansi, Oem };

struct Selector {
  Path path;
  CodePageId id;
};

Selector select(CodePageId id) {
  // Only the low byte decides: 0x102 is taken as 2, the OEM path while unbound.
  id &= 0xFF;
  if (cpMapperBound()) return {Path::Wide, id};
  return {id == cpKtOem || id == cpLcOem ? Path::Oem : Path::Ansi, id};
}

unsigned char oemUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xA0 && c <= 0xAF) return c - 0x20;
  // CP866 keeps its small letters in two runs with different distances to the capitals: 0xA0 (а)
  // goes down 0x20 to 0x80, but 0xE0 (р) goes down 0x50 to 0x90.
  if (c >= 0xE0 && c <= 0xEF) return c - 0x50;
  // From 0xF0 to 0xF7 capital and small letter alternate, the capital on the even byte: 0xF1 (ё)
  // becomes 0xF0 (Ё).
  if (c >= 0xF0 && c <= 0xF7 && (c & 1)) return c - 1;
  return c;
}

unsigned char oemLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0x80 && c <= 0x8F) return c + 0x20;
  if (c >= 0x90 && c <= 0x9F) return c + 0x50;
  if (c >= 0xF0 && c <= 0xF7 && !(c & 1)) return c + 1;
  return c;
}

unsigned char asciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }
unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// One byte through UTF-16 on the wide path; 0 when it has no unit.
char16_t wideOf(unsigned char c, CodePageId id) {
  char in = static_cast<char>(c);
  char16_t u = 0;
  return cpToWide(&u, 1, &in, 1, id) == 1 ? u : 0;
}

unsigned char wideCase(unsigned char c, CodePageId id, bool upper) {
  if (c < 127) return upper ? asciiUpper(c) : asciiLower(c);
  char16_t u = wideOf(c, id);
  // Each failure on this path, here or in the two steps below, answers the byte unchanged.
  if (!u) return c;
  char16_t m = 0;
  uint32_t flags = upper ? CPG_MAP_UPPERCASE : CPG_MAP_LOWERCASE;
  if (cpgMapString(cpRecord().lcid, flags, &u, 1, &m, 1) != 1) return c;
  char out = 0;
  return cpFromWide(&out, 1, &m, 1, id) == 1 ? static_cast<unsigned char>(out) : c;
}

unsigned char caseOf(unsigned char c, Selector s, bool upper) {
  switch (s.path) {
    case Path::Wide:
      return wideCase(c, s.id, upper);
    case Path::Ansi:
      return upper ? cpgAnsiUpper(c) : cpgAnsiLower(c);
    case Path::Oem:
      break;
  }
  return upper ? oemUpper(c) : oemLower(c);
}

// Compares len bytes of a and b (terminator included when asked) through
// UTF-16, ignoring case: -1, 0, 1, or -2 when the compare fails.
int wideCompare(const char* a, size_t la, const char* b, size_t lb, CodePageId id) {
  KtWideCvtBuffer wa(la ? la : 1), wb(lb ? lb : 1);
  // An empty side counts as 0 units without a conversion; cpStrNICmp brings this about with n of 0
  // or an empty text.
  int ka = la ? cpToWide(wa.data(), static_cast<int>(la), a, static_cast<int>(la), id) : 0;
  int kb = lb ? cpToWide(wb.data(), static_cast<int>(lb), b, static_cast<int>(lb), id) : 0;
  // Platform results 1, 2 and 3 become -1, 0 and 1, and 0 for a failure becomes -2, so a caller
  // that cares must test for -2 before the sign.
  return cpgCompareString(cpRecord().lcid, CPG_NORM_IGNORECASE, wa.data(), ka, wb.data(), kb) - 2;
}

int oemCompare(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ua = oemUpper(static_cast<unsigned char>(a[i]));
    int ub = oemUpper(static_cast<unsigned char>(b[i]));
    if (ua != ub) return ua - ub;
    // The bytes are equal here, so a zero means both texts ended; this stop is what lets cpStrICmp
    // pass SIZE_MAX as the length.
    if (!ua) return 0;
  }
  return 0;
}

// The form of one character under which the search compares.
int searchForm(unsigned char c, Selector s) {
  switch (s.path) {
    case Path::Wide: {
      char16_t u = wideOf(c, s.id);
      // A byte without a UTF-16 unit gets a negative form of its own, so it matches only the same
      // byte and no real unit.
      return u ? cpgLowerUnit(u) : -1 - c;
    }
    case Path::Ansi:
      return cpgAnsiUpper(c);
    case Path::Oem:
      break;
  }
  return oemUpper(c);
}

char* changeCase(char* s, size_t n, CodePageId id, bool upper) {
  Selector sel = select(id);
  if (sel.path == Path::Ansi) return upper ? cpgAnsiUpperBuf(s, n) : cpgAnsiLowerBuf(s, n);
  if (sel.path == Path::Oem) {
    for (size_t i = 0; i < n; ++i)
      s[i] = static_cast<char>(caseOf(static_cast<unsigned char>(s[i]), sel, upper));
    return s;
  }
  if (n == 0) return s;
  KtWideCvtBuffer w(n);
  int k = cpToWide(w.data(), static_cast<int>(n), s, static_cast<int>(n), sel.id);
  // A failed conversion leaves the text as it was.
  if (k <= 0) return s;
  cpgMapString(cpRecord().lcid, upper ? CPG_MAP_UPPERCASE : CPG_MAP_LOWERCASE, w.data(), k,
               w.data(), k);
  cpFromWide(s, static_cast<int>(n), w.data(), k, sel.id);
  return s;
}

bool nationalLetter(unsigned char c, Path path) {
  // The gap from 0xB0 to 0xDF holds the box-drawing characters of CP866.
  if (path == Path::Oem) return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7);
  switch (c) {
    // In Windows-1251 these are Ё, ё, Ў, ў, Ї, ї, Є and є, which lie below the main run of letters
    // from 0xC0.
    case 0xA8:
    case 0xB8:
    case 0xA1:
    case 0xA2:
    case 0xAF:
    case 0xBF:
    case 0xAA:
    case 0xBA:
      return true;
    default:
      return c >= 0xC0;
  }
}

}  // namespace

int cpToUpper(int ch, CodePageId id) {
  return caseOf(static_cast<unsigned char>(ch), select(id), true);
}

int cpToLower(int ch, CodePageId id) {
  return caseOf(static_cast<unsigned char>(ch), select(id), false);
}

int cpStrICmp(const char* a, const char* b, CodePageId id) {
  Selector s = select(id);
  // The + 1 takes the terminators into the comparison, whereas cpStrNICmp compares the characters
  // alone.
  if (s.path == Path::Wide) return wideCompare(a, std::strlen(a) + 1, b, std::strlen(b) + 1, s.id);
  if (s.path == Path::Ansi) return cpgAnsiCompareI(a, b);
  return oemCompare(a, b, SIZE_MAX);
}

int cpStrNICmp(const char* a, const char* b, size_t n, CodePageId id) {
  Selector s = select(id);
  if (s.path == Path::Oem) return oemCompare(a, b, n);
  // strnlen looks at no more than n bytes, so a full field without a terminator can be passed.
  size_t la = strnlen(a, n), lb = strnlen(b, n);
  if (s.path == Path::Wide) return wideCompare(a, la, b, lb, s.id);
  return cpgAnsiCompareString(0x0419, CPG_NORM_IGNORECASE, a, static_cast<int>(la), b,
                              static_cast<int>(lb)) -
         2;
}

const char* cpStrIStr(const char* text, const char* wanted, CodePageId id) {
  if (!*wanted) return text;
  Selector s = select(id);
  for (; *text; ++text) {
    size_t i = 0;
    while (wanted[i] && text[i] &&
           searchForm(static_cast<unsigned char>(text[i]), s) ==
               searchForm(static_cast<unsigned char>(wanted[i]), s))
      ++i;
    if (!wanted[i]) return text;
    // The text ran out inside a partial match, and a later start would have even less text left,
    // so the search can end.
    if (!text[i]) return nullptr;
  }
  return nullptr;
}

char* cpStrUpr(char* s, CodePageId id) { return changeCase(s, std::strlen(s), id, true); }
char* cpStrLwr(char* s, CodePageId id) { return changeCase(s, std::strlen(s), id, false); }
char* cpStrNUpr(char* s, size_t n, CodePageId id) { return changeCase(s, strnlen(s, n), id, true); }
char* cpStrNLwr(char* s, size_t n, CodePageId id) {
  return changeCase(s, strnlen(s, n), id, false);
}

bool cpIsLetter(int ch, CodePageId id) {
  // A sign-extended char such as -32 answers false here, so callers have to pass the byte as
  // unsigned; cpToUpper and cpToLower take the low byte instead.
  if (ch < 0 || ch > 255) return false;
  Selector s = select(id);
  if (s.path != Path::Wide) return nationalLetter(static_cast<unsigned char>(ch), s.path);
  char16_t u = wideOf(static_cast<unsigned char>(ch), s.id);
  uint16_t type = 0;
  // wideOf answers 0 both for a failed conversion and for byte 0, and the test of ch tells the two
  // apart.
  return (u || ch == 0) && cpgStringType(&u, 1, &type) && (type & CPG_C1_ALPHA);
}

bool cpIsIdentStart(int ch, CodePageId id) {
  // Latin letters need their own test because nationalLetter, used while unbound, accepts only
  // bytes from 0x80 up.
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || cpIsLetter(ch, id);
}

bool cpIsIdentChar(int ch, CodePageId id) {
  return (ch >= '0' && ch <= '9') || cpIsIdentStart(ch, id);
}
