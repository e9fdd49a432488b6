/*
 * Converts between 8-bit text and UTF-16, through the built-in tables for code pages 0 and 1 and
 * through the cpg functions for the others. Both table directions go through tableConvert, which
 * makes all its checks before it writes and takes the mapping of one unit as a callable. One byte
 * stands for one UTF-16 unit there, so the input length is also the output length. A failure sets
 * the last error and answers 0.
 */
#include "cpmapconvert.h"

#include <cstring>
#include <string>

#include "codepage/cpgconvert.h"
#include "codepage/cpgerror.h"
#include "cpmaptables.h"

namespace {

int fail(uint32_t code) {
  cpgSetLastError(code);
  return 0;
}

// The steps both directions share: arguments, length, size query, room,
// then each unit through convert.
template <typename In, typename Out, typename Convert>
int tableConvert(const In* src, int srcLen, Out* dst, int dstLen, Convert convert) {
  if (!src || dstLen < 0 || static_cast<const void*>(src) == static_cast<const void*>(dst))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  // A negative length counts the terminator, so "abc" gives 4; an explicit length is taken as it
  // is and no terminator is added.
  size_t n = srcLen < 0 ? std::char_traits<In>::length(src) + 1 : static_cast<size_t>(srcLen);
  // The size query comes before the test of dst, so a null dst is accepted here.
  if (dstLen == 0) return static_cast<int>(n);
  if (!dst) return fail(CPG_ERROR_INVALID_PARAMETER);
  if (n > static_cast<size_t>(dstLen)) return fail(CPG_ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < n; ++i) dst[i] = convert(src[i]);
  return static_cast<int>(n);
}

int cpmapperTableToWide(const char* src, int srcLen, const cpmap::Forward& table, char16_t* dst,
                        int dstLen) {
  // Where char is signed, a byte such as 0xF2 would be a negative index without the cast.
  return tableConvert(src, srcLen, dst, dstLen,
                      [&](char c) { return table[static_cast<unsigned char>(c)]; });
}

char cpmapperReverseChar(const cpmap::Reverse& table, char16_t u) {
  // Units below 0x80 keep their value and bypass the table. U+0492 has index 32 + 0x92 = 178,
  // where both tables hold byte 0x1C.
  if (u < 0x80) return static_cast<char>(u);
  int i = cpmap::reverseIndex(u);
  return static_cast<char>(i < 0 ? '?' : table[i]);
}

int cpmapperTableFromWide(const char16_t* src, int srcLen, const cpmap::Reverse& table, char* dst,
                          int dstLen) {
  return tableConvert(src, srcLen, dst, dstLen,
                      [&](char16_t u) { return cpmapperReverseChar(table, u); });
}

}  // namespace

int cpmapperMultiToWide(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen) {
  if (codePage > 1) return cpgMultiToWide(codePage, flags, src, srcLen, dst, dstLen);
  return cpmapperTableToWide(src, srcLen, codePage == 0 ? cpmap::kOemForward : cpmap::kAnsiForward,
                             dst, dstLen);
}

int cpmapperWideToMulti(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, int* usedDefault) {
  if (codePage > 1)
    return cpgWideToMulti(codePage, flags, src, srcLen, dst, dstLen, defaultChar, usedDefault);
  return cpmapperTableFromWide(
      src, srcLen, codePage == 0 ? cpmap::kOemReverse : cpmap::kAnsiReverse, dst, dstLen);
}
