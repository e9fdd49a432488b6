// Field pictures: option texts that choose a formatter of the formatting
// library, and the format name a picture gives a field.
//
// A picture holds options separated by commas: "Type:" (the formatter
// kind), "Name:" (the format name, which may hold a comma inside square
// brackets), "Align:" (a letter r, l or c and a start number) and the word
// "NoEdit"; and anywhere a template key "/wNN" (fmttemplates.h).  Option
// values are trimmed of blanks and tabs; an empty string means none.
//
// pictureOption: the value after the first occurrence of keyword up to the
// next comma or the end; bracket-aware, a "[" before that comma and a "]"
// after it make the value run on to the first comma after the "]".
// pictureFormatName: the "Name:" value (bracket-aware) unless "Type:" is
// present with a value other than "C" ("KTL" among them; case ignored);
// align gets the "Align:" value.
// fieldFormatFitsType: whether a format name fits a value type (bit 0x80
// ignored, names compared ignoring case).
// pictureFieldFormatName: the format name a picture gives a field of the
// value type, width and length: none when the picture names none or the
// name does not fit the type; in "FMT_NUMBER" and "FMT_DEFAULT" names the
// "*" stands for the width (at most 99) or the length (at most 9) before
// the decimals mark and for the length after it, and a "-" decimals count
// of the signed types becomes "0".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string pictureOption(std::string_view picture, std::string_view keyword, bool bracketAware);
std::string pictureFormatName(std::string_view picture, std::string* align);
bool fieldFormatFitsType(int valueType, std::string_view formatName);
std::string pictureFieldFormatName(std::string_view picture, int valueType, int width,
                                   int32_t length);
