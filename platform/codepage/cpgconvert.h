// Conversions between 8-bit code pages and UTF-16, with the length rules of
// the system conversion functions the suite was written against:
// - a source length of -1 (any negative) is a terminated text, terminator
//   converted too; a source length of 0 is a bad argument;
// - an output size of 0 asks for the size needed, and the output may be null;
// - a result that does not fit fails with 122, a null source, a negative
//   output size, a null output of non-zero size or an output that is the
//   source itself fail with 87 (cpgLastError);
// - results count units or bytes written; 0 means failure.
// Code pages: 866 and 1251 from our own tables, 65001 UTF-8 by hand, 0 and 3
// the process ANSI page (1251), 1 the process OEM page (866), any other
// through iconv ("CP<n>" and a few named pages).  A UTF-16 unit that the page
// cannot hold becomes the default character ('?' unless one is given) and
// sets *usedDefault; a byte that iconv cannot decode becomes U+FFFD.  Flags
// are accepted and ignored.
#pragma once

#include <cstdint>

inline constexpr uint32_t CPG_CP_ACP = 0;
inline constexpr uint32_t CPG_CP_OEMCP = 1;
inline constexpr uint32_t CPG_CP_THREAD_ACP = 3;
inline constexpr uint32_t CPG_CP_UTF8 = 65001;

int cpgMultiToWide(uint32_t codePage, uint32_t flags, const char* src, int srcLen, char16_t* dst,
                   int dstLen);
int cpgWideToMulti(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen, char* dst,
                   int dstLen, const char* defaultChar, int* usedDefault);
