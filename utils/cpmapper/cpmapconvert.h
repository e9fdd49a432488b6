// The replacement conversion functions of cpmapper.  Code pages 0 and 1 are
// the suite's OEM and ANSI layouts, converted through cpmaptables.h with the
// platform's length rules (-1 a terminated text, terminator converted; an
// output size of 0 asks for the size; 122 short output; 87 for a null
// source, a negative output size or an output that is the source); flags
// and default-character arguments are ignored there and a unit without a
// byte becomes '?'.  Every other code page goes to the platform unchanged.
#pragma once

#include <cstdint>

int cpmapperMultiToWide(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen);
int cpmapperWideToMulti(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, int* usedDefault);
