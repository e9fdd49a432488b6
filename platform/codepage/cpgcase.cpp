/*
 * Classifies, maps and compares UTF-16 text unit by unit, with fixed ranges instead of tables or
 * the system locale. The two unit maps are the base: string mapping applies them directly,
 * comparison folds through the lower-case one before weighing, and the class bits for case come
 * from whether a map changes the unit. Bad arguments go through one helper that records the error
 * code and yields 0, which also serves as false.
 */
#include "codepage/cpgcase.h"

#include <string>

#include "codepage/cpgerror.h"

namespace {

// Ranges of the extended Cyrillic block where letters come in pairs, the
// capital at the even (or, in the second range, odd) unit.
bool pairedEvenUpper(char16_t u) {
  // U+0482 to U+0489 are left out: they are a sign and combining marks, not letter pairs.
  return (u >= 0x0460 && u <= 0x0481) || (u >= 0x048A && u <= 0x04BF) ||
         (u >= 0x04D0 && u <= 0x052F);
}
bool pairedOddUpper(char16_t u) { return u >= 0x04C1 && u <= 0x04CE; }

// Counts the terminator of a terminated text, so "ab" gives 3 and the output gets terminated too.
// cpgCompareString measures for itself because it must leave the terminator out.
size_t lengthOf(const char16_t* s, int len) {
  return len < 0 ? std::char_traits<char16_t>::length(s) + 1 : static_cast<size_t>(len);
}

int fail(uint32_t code) {
  cpgSetLastError(code);
  return 0;
}

// Doubling leaves a free odd number after each unit: U+0435 weighs 0x086A, U+0451 gets 0x086B and
// U+0436 weighs 0x086C. When case is ignored, U+0401 has already become U+0451 here.
uint32_t weight(char16_t u, bool ignoreCase) {
  if (ignoreCase) u = cpgLowerUnit(u);
  if (u == 0x0451) return 0x0435u * 2 + 1;  // ё right after е
  if (u == 0x0401) return 0x0415u * 2 + 1;  // Ё right after Е
  return static_cast<uint32_t>(u) * 2;
}

}  // namespace

char16_t cpgUpperUnit(char16_t u) {
  if (u >= 'a' && u <= 'z') return u - 0x20;
  if (u < 0x80) return u;
  // U+00F7 is the division sign, not a letter. U+00FF is handled apart because its capital lies
  // outside Latin-1.
  if ((u >= 0xE0 && u <= 0xFE && u != 0xF7)) return u - 0x20;
  if (u == 0xFF) return 0x0178;
  if (u >= 0x0430 && u <= 0x044F) return u - 0x20;
  if (u >= 0x0450 && u <= 0x045F) return u - 0x50;
  if (pairedEvenUpper(u) && (u & 1)) return u - 1;
  if (pairedOddUpper(u) && !(u & 1)) return u - 1;
  // This pair is not adjacent, so the parity rule above cannot serve it.
  if (u == 0x04CF) return 0x04C0;
  return u;
}

char16_t cpgLowerUnit(char16_t u) {
  if (u >= 'A' && u <= 'Z') return u + 0x20;
  if (u < 0x80) return u;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 0x20;
  if (u == 0x0178) return 0xFF;
  if (u >= 0x0410 && u <= 0x042F) return u + 0x20;
  if (u >= 0x0400 && u <= 0x040F) return u + 0x50;
  if (pairedEvenUpper(u) && !(u & 1)) return u + 1;
  if (pairedOddUpper(u) && (u & 1)) return u + 1;
  if (u == 0x04C0) return 0x04CF;
  return u;
}

int cpgMapString(uint32_t /*lcid*/, uint32_t flags, const char16_t* src, int srcLen, char16_t* dst,
                 int dstLen) {
  // Equality instead of a bit test means that both flags together, or any extra bit, are refused.
  bool upper = flags == CPG_MAP_UPPERCASE;
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) ||
      (!upper && flags != CPG_MAP_LOWERCASE))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  size_t n = lengthOf(src, srcLen);
  // The size query comes before the room check and never touches dst, which may be null here.
  if (dstLen == 0) return static_cast<int>(n);
  if (n > static_cast<size_t>(dstLen)) return fail(CPG_ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < n; ++i) dst[i] = upper ? cpgUpperUnit(src[i]) : cpgLowerUnit(src[i]);
  return static_cast<int>(n);
}

int cpgCompareString(uint32_t /*lcid*/, uint32_t flags, const char16_t* a, int aLen,
                     const char16_t* b, int bLen) {
  if (!a || !b || (flags & ~CPG_NORM_IGNORECASE)) return fail(CPG_ERROR_INVALID_PARAMETER);
  // A terminated text is compared without its terminator.
  size_t na = aLen < 0 ? std::char_traits<char16_t>::length(a) : static_cast<size_t>(aLen);
  size_t nb = bLen < 0 ? std::char_traits<char16_t>::length(b) : static_cast<size_t>(bLen);
  bool ignoreCase = flags & CPG_NORM_IGNORECASE;
  for (size_t i = 0; i < na && i < nb; ++i) {
    uint32_t wa = weight(a[i], ignoreCase), wb = weight(b[i], ignoreCase);
    if (wa != wb) return wa < wb ? 1 : 3;
  }
  // When one text is the start of the other, the shorter is less: "ab" against "abc" answers 1,
  // and two empty texts answer 2.
  return na == nb ? 2 : (na < nb ? 1 : 3);
}

bool cpgStringType(const char16_t* src, int srcLen, uint16_t* types) {
  if (!src || !types || srcLen == 0) return fail(CPG_ERROR_INVALID_PARAMETER);
  size_t n = lengthOf(src, srcLen);
  for (size_t i = 0; i < n; ++i) {
    char16_t u = src[i];
    uint16_t t = 0;
    if (u >= '0' && u <= '9') t |= CPG_C1_DIGIT;
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0) t |= CPG_C1_SPACE;
    bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == 0xAA || u == 0xB5 ||
                  u == 0xBA || (u >= 0xC0 && u <= 0x024F && u != 0xD7 && u != 0xF7) ||
                  (u >= 0x0400 && u <= 0x0481) || (u >= 0x048A && u <= 0x052F);
    if (letter) {
      t |= CPG_C1_ALPHA;
      // A letter that neither map changes, such as U+00DF, gets the alpha bit alone.
      if (cpgLowerUnit(u) != u) t |= CPG_C1_UPPER;
      if (cpgUpperUnit(u) != u) t |= CPG_C1_LOWER;
    }
    types[i] = t;
  }
  return true;
}
