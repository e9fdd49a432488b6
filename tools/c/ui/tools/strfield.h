// Text helpers for fixed-width fields.  Only " " counts as a blank.
//
// strPadCopy (dest, source, field length, source length): the field (no
// terminator) filled with blanks, then at most the field length of the
// source copied in (stopping at its terminator).
// strTrimCopy (dest, size, source): the source without its trailing blanks
// into a destination of size bytes; null, with the destination emptied when
// it has room for that, when the result does not fit.
// strTrimInPlace (text): drops the trailing blanks.
// strCopyTrim (dest, source, field length, count): copies at most count
// bytes, and at most field length - 1 when the count reaches the field
// length, terminates and drops the trailing blanks; dest holds field length
// bytes.
// strCollapseBlanks (text): drops the leading blanks and shortens every
// other run of blanks to one, in place; answers how many were removed.
// (strSkipBlanksCopy, the leading-blank form, is console/strblanks.h.)
#pragma once

#include <cstddef>

void strPadCopy(char* dest, const char* source, std::size_t fieldLength, std::size_t sourceLength);
char* strTrimCopy(char* dest, std::size_t size, const char* source);
char* strTrimInPlace(char* text);
char* strCopyTrim(char* dest, const char* source, std::size_t fieldLength, std::size_t count);
std::size_t strCollapseBlanks(char* text);
