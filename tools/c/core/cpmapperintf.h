// CpMapperInterface: the code-page record.  The runtime holds one of its own
// and cpmapper's GetInterface returns one that the runtime copies over it.
// It takes its natural layout: six 32-bit words, then the two conversion
// functions, which have the signatures and rules of cpgMultiToWide and
// cpgWideToMulti (platform/codepage).  A record is accepted when valid >= 1.
#pragma once

#include <cstdint>

using CpWideToMultiFn = int (*)(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                                char* dst, int dstLen, const char* defaultChar, int* usedDefault);
using CpMultiToWideFn = int (*)(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                                char16_t* dst, int dstLen);

struct CpMapperInterface {
  int32_t valid;
  uint32_t codePages[4];  // Windows code pages of the selectors 0 to 3
  uint32_t lcid;          // locale of the wide case, compare and type functions
  CpWideToMultiFn wideCharToMultiByte;
  CpMultiToWideFn multiByteToWideChar;
};

// The export of cpmapper, looked up by this name.
using CpGetInterfaceFn = const CpMapperInterface* (*)();
inline constexpr const char* kCpMapperEntry = "GetInterface";
