// Field values as the texts that are shown or edited.
//
// A value type byte holds a dictionary field type (core/fieldtype.h) in its
// low seven bits, kFtComputed for the computation form.  dec is the field's
// length word, read by type: the buffer size of strings (7, 8, 18), implied
// decimals of integers (0, 1, 13, 26), printf precision of floats (2, 3, 5),
// decimals shown of FT_DOUBLE and FT_LDOUBLE (below 0: the value counts
// units of 10^dec), the point's place in the hundredths of money (6, 14,
// 15, 16) and in the minor units of the old money types (20 to 23), the
// decimals of FT_DECIMAL, and for FT_NUMERIC the decimals shown (low byte)
// and the stored scale (second byte; 4 in SQL mode).
//
// valToText answers a new text (free it with std::free) or null when a
// formatting step fails or memory runs out.  The display text is padded to
// the width, with thousands separators "'" (always for 15, 16, 22, 23; for
// 17, 19, 25 with state kStateType25) and the account mask of FT_SNR; the
// edit text (forEdit non-zero) has none of these.  outSize (may be null)
// receives the buffer's size: at least the text plus its terminator, dec
// for strings, and width + 1 in edit mode, so an editor can type into it.
// Types without a text (24, 27, above 27, the computation forms of strings,
// FT_CHR, FT_UCHR and the old money types) give an empty text.
// valToTextInto: the same text cut to `room` characters, written to out
// (room + 1 bytes) with no buffer made; answers its length, or -1 with out
// emptied where valToText answers null.
// valToTextField: an empty text for a field with kStateNoText, else the
// text of the field's formatter (the first word of its attachment) when it
// has one, else with the field's state word.
// valToTextFmt: the text a formatter of the formatting library makes of the
// value (fmtvalue.h hands it over); a text value longer than 511 characters
// widens the buffer the formatter's text is read into to its length + 1.
// outSize receives the larger of the formatter's text length + 1 and the
// text read + 1, which is the size of the answer.
// valToTextPicture: through a formatter made from the picture for this one
// text (fieldformat.h), else as valToTextPlain.
// valNumAssign copies a Numeric96_t unless both are the same object;
// valNumFromBtrDec reads a packed decimal of 4 decimals (the SQL-mode form).
// valMaxDigits: the longest input of a type, or the default for a type
// without one; valFieldMaxDigits with the field's width as the default.
#pragma once

#include <cstdint>

#include "numeric/btrdecimal.h"
#include "numeric/numeric96.h"
#include "ui/panel/panel.h"

char* valToText(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                uint32_t state);
int valToTextInto(char* out, int room, const void* value, int width, int dec, int type, int forEdit,
                  uint32_t state);
char* valToTextPlain(const void* value, int width, int dec, int type, int* outSize, int forEdit);
char* valToTextField(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                     const PanelField* field);
char* valToTextFmt(void* formatter, const void* value, int dec, int type, int* outSize);
char* valToTextPicture(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                       const char* pictureName);

void valNumAssign(Numeric96_t* dst, const Numeric96_t* src);
void valNumFromBtrDec(const BtrDecimal* packed, Numeric96_t* out);

int valMaxDigits(int type, int defaultDigits);
int valFieldMaxDigits(const PanelField* field);
