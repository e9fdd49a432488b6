// Splitting and joining the lines of message texts.  Texts are the suite's
// OEM bytes; "|" and line feeds separate lines.  Arrays and pieces are
// malloc'ed.
//
// cwinSplitLines (texts, count, maxWidth, maxLines, &outCount): every text
// cut at "|" and line feeds into new strings (leading ones of the first
// text skipped, and after each piece the blanks, bars and line feeds that
// follow, so empty lines vanish).  A piece longer than maxWidth (not -1)
// ends before the last blank at or before position maxWidth, the blank
// dropped, or is cut hard after maxWidth characters.  The array starts with
// room for count pieces and grows by three while fewer than maxLines (or
// maxLines -1) are stored; a piece finding it full is dropped.  Null when
// the first allocation fails.  cwinFreeLines frees such an array (null
// entries and a null array are fine).
// cwinSplitText (text, width, minPieces, &outCount): at most 25 pieces of
// at most width characters, each breaking after the last blank that fits
// (hard at width without one), padded with empty pieces up to minPieces.
// cwinFreeText frees them.  cwinJoinText (pieces, count, out, budget):
// the pieces without leading and trailing blanks, single blanks between, within budget
// - 1 characters, trailing blanks removed; frees the pieces.
// cwinTraceText (buffer, size, lines, count): the non-null lines joined by
// single blanks; a line that does not fit is copied as far as fits minus
// four characters and "..." ends the text.
#pragma once

#include <cstddef>

inline constexpr int kSplitPiecesMax = 25;

char** cwinSplitLines(const char* const* texts, int count, int maxWidth, int maxLines,
                      int* outCount);
void cwinFreeLines(char** lines, int count);
char** cwinSplitText(const char* text, int width, int minPieces, int* outCount);
void cwinFreeText(char** pieces, int count);
void cwinJoinText(char** pieces, int count, char* out, std::size_t budget);
void cwinTraceText(char* buffer, std::size_t size, const char* const* lines, int count);
