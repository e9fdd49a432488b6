// Converters between UTF-32, UTF-16 and UTF-8 in the manner of the Unicode
// Consortium's reference code.  Each walks *src up to srcEnd into *dst up to
// dstEnd and leaves both cursors after the last character it converted (on
// an error, at the start of the character that failed).
//
// Results: utfOk, the whole source converted; utfSourceExhausted, the source
// ends inside a character; utfTargetExhausted, the next character does not
// fit; utfSourceIllegal, an ill-formed character.  In strict mode an unpaired
// surrogate or a surrogate value stops with utfSourceIllegal; in lenient mode
// an unpaired UTF-16 surrogate passes through as its own value and a
// surrogate value from UTF-32 or UTF-8 becomes U+FFFD.  Values above
// U+10FFFF become U+FFFD (and utfSourceIllegal) as the reference code does.
#pragma once

#include <cstddef>
#include <cstdint>

enum UtfResult : uint32_t {
  utfOk = 0,
  utfSourceExhausted = 1,
  utfTargetExhausted = 2,
  utfSourceIllegal = 3,
};

inline constexpr int utfStrict = 0;
inline constexpr int utfLenient = 1;

UtfResult utf32ToUtf16(const uint32_t** src, const uint32_t* srcEnd, char16_t** dst,
                       char16_t* dstEnd, int flags);
UtfResult utf16ToUtf32(const char16_t** src, const char16_t* srcEnd, uint32_t** dst,
                       uint32_t* dstEnd, int flags);
UtfResult utf16ToUtf8(const char16_t** src, const char16_t* srcEnd, uint8_t** dst, uint8_t* dstEnd,
                      int flags);
UtfResult utf32ToUtf8(const uint32_t** src, const uint32_t* srcEnd, uint8_t** dst, uint8_t* dstEnd,
                      int flags);
UtfResult utf8ToUtf16(const uint8_t** src, const uint8_t* srcEnd, char16_t** dst, char16_t* dstEnd,
                      int flags);
UtfResult utf8ToUtf32(const uint8_t** src, const uint8_t* srcEnd, uint32_t** dst, uint32_t* dstEnd,
                      int flags);

// True when the length bytes are exactly one well-formed UTF-8 sequence of
// one to four bytes.
bool utf8IsLegal(const uint8_t* bytes, size_t length);
// True when the sequence starting at bytes fits before end and is legal.
bool utf8IsLegalSequence(const uint8_t* bytes, const uint8_t* end);
// The length, 1 to 6, that a lead byte announces.
int utf8SequenceLength(uint8_t lead);
