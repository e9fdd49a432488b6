// SQL literals of typed values and texts built from "%s" formats, in the
// Oracle dialect of the record sources that run over SQL.  These texts
// splice values into SQL: they are for values of this system's own
// screens, never for outside input (sqlcondition.h has the bound form).
//
// Output modes (sqlLiteral, sqlFormat, sqlCondition): a mode above 0 is
// the size of the caller's buffer, written when the text and its
// terminator fit (text length + 1 below mode); mode 0 answers a new heap
// text; mode -1 appends to the heap text in buffer (null for none),
// growing it.  Free heap texts with std::free.  Any other mode, a text
// that does not fit, or memory running out answers null and leaves the
// buffer untouched.
//
// sqlLiteral (buffer, type, value, decimals, mode, flags): the literal of
// a value in its storage form: integers as numbers, floats by the type's
// printf form with the decimals (FT_FLOATG and FT_DOUBLEG with "%.*g"),
// amounts in units (money with 2 decimals, FT_DECIMAL and FT_NUMERIC with
// the decimals; FT_NUMERIC read as a packed decimal with scale 4), texts
// quoted with each "'" doubled ("chr(1)" for the empty text; flags bit 0
// wraps it as "'%...%'" for LIKE, bit 1 upper-cases it), characters
// quoted ("chr(0)" for character 0), dates and times as TO_DATE calls,
// the empty date as 01.01.0001.  Numbers are written under the "C"
// conventions of the calling thread.  Null for a type without a literal,
// a floating value that is not a number or infinite, and an empty result.
// sqlFormat (buffer, mode, format, texts...): the format with each "%s"
// replaced by the next text; null for any other directive or a null text.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kSqlLiteralLike = 1;
inline constexpr int kSqlLiteralUpper = 2;

char* sqlLiteral(char* buffer, int type, const void* value, int decimals, int mode, int flags);
char* sqlFormat(char* buffer, int mode, const char* format, ...);

// The literal's text, a text value read up to its terminator or `limit`
// characters; false where sqlLiteral answers null.
bool sqlLiteralText(int type, const void* value, int decimals, int flags, std::size_t limit,
                    std::string* text);
// A floating number with the decimals by "%.*f" under the "C" conventions;
// false for a value that is not a number or infinite.
bool sqlFixedText(double value, int decimals, std::string* text);
// The format's "%s" replaced by the texts in turn; false for another
// directive or too few texts.
bool sqlFormatText(const char* format, const std::string* texts, std::size_t count,
                   std::string* text);
// Writes the text by mode (see above).
char* sqlPut(char* buffer, int mode, const std::string& text);
