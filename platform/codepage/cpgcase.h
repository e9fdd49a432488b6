// Case mapping, case-blind comparison and character classes of UTF-16 text,
// with the length and error rules of cpgconvert.h (-1 a terminated text; an
// output size of 0 asks for the size; 122 short output; 87 bad argument).
// The case map is a simple one-to-one map of ASCII, Latin-1 and Cyrillic
// (Russian, the other Slavic letters and the extended Cyrillic letters of the
// national alphabets); every other unit has no case.  The locale argument
// names the language of the text; the rules here serve 0x0419 (Russian) and
// are the same for every locale.
#pragma once

#include <cstdint>

inline constexpr uint32_t CPG_MAP_LOWERCASE = 0x00000100;
inline constexpr uint32_t CPG_MAP_UPPERCASE = 0x00000200;
inline constexpr uint32_t CPG_NORM_IGNORECASE = 0x00000001;

// Character-class bits of cpgStringType.
inline constexpr uint16_t CPG_C1_UPPER = 0x0001;
inline constexpr uint16_t CPG_C1_LOWER = 0x0002;
inline constexpr uint16_t CPG_C1_DIGIT = 0x0004;
inline constexpr uint16_t CPG_C1_SPACE = 0x0008;
inline constexpr uint16_t CPG_C1_ALPHA = 0x0100;

char16_t cpgUpperUnit(char16_t u);
char16_t cpgLowerUnit(char16_t u);

// Maps src to dst in upper or lower case (exactly one of the two flags); dst
// may be src itself.  Returns the units written (terminator counted when
// srcLen is -1), the size when dstLen is 0, 0 on failure.
int cpgMapString(uint32_t lcid, uint32_t flags, const char16_t* src, int srcLen, char16_t* dst,
                 int dstLen);

// Compares two texts: 1 less, 2 equal, 3 greater, 0 on failure.  With
// CPG_NORM_IGNORECASE the case of letters does not count.  Ё sorts after Е
// as in the Russian alphabet; everything else by its folded unit.
int cpgCompareString(uint32_t lcid, uint32_t flags, const char16_t* a, int aLen, const char16_t* b,
                     int bLen);

// The class bits of each unit of src into types (as many entries as units,
// terminator included when srcLen is -1); false with 87 on a bad argument.
bool cpgStringType(const char16_t* src, int srcLen, uint16_t* types);
