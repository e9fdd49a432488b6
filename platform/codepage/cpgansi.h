// The process's 8-bit character functions: case, comparison and the
// conversions between its ANSI page (1251) and its OEM page (866).  Each
// goes through UTF-16 with the rules of cpgcase.h; a character that the
// other page cannot hold becomes '?'.
#pragma once

#include <cstddef>
#include <cstdint>

unsigned char cpgAnsiUpper(unsigned char ch);
unsigned char cpgAnsiLower(unsigned char ch);
// In place, to the terminator or exactly n bytes; return s.
char* cpgAnsiUpperStr(char* s);
char* cpgAnsiLowerStr(char* s);
char* cpgAnsiUpperBuf(char* s, size_t n);
char* cpgAnsiLowerBuf(char* s, size_t n);

// Case-blind comparison of two ANSI texts: negative, 0 or positive.
int cpgAnsiCompareI(const char* a, const char* b);
// The same over given lengths (-1 terminated), answering 1, 2 or 3 as
// cpgCompareString does, 0 on a bad argument.
int cpgAnsiCompareString(uint32_t lcid, uint32_t flags, const char* a, int aLen, const char* b,
                         int bLen);

// ANSI to OEM and back; dst may be src.  The string forms stop after the
// terminator, the buffer forms convert exactly n bytes.
char* cpgCharToOem(const char* src, char* dst);
char* cpgOemToChar(const char* src, char* dst);
char* cpgCharToOemBuf(const char* src, char* dst, size_t n);
char* cpgOemToCharBuf(const char* src, char* dst, size_t n);
