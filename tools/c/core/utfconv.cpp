/*
 * Converts text between the Unicode encodings one character at a time: a character becomes a
 * 32-bit code point, is checked, and is written in the target form. UTF-16 and UTF-8 input comes
 * in through readUtf16 and readUtf8, which set the result themselves when they fail. Each
 * converter moves local copies of both cursors and stores them back after its loop, so a stop
 * still reports how far it came. When the target is full, the source cursor stands at the first
 * unit of the unwritten character, and a caller can go on from there with a new buffer.
 */
#include "core/utfconv.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxLegal = 0x10FFFF;
constexpr uint32_t kHighFirst = 0xD800, kHighLast = 0xDBFF;
constexpr uint32_t kLowFirst = 0xDC00, kLowLast = 0xDFFF;

// What the marks of an n-byte sequence add up to once its bytes are summed.
constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                  0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the sequence length, 1 to 4; entry 0 only fills the place.
constexpr uint8_t kFirstMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

bool isHigh(uint32_t c) { return c >= kHighFirst && c <= kHighLast; }
bool isLow(uint32_t c) { return c >= kLowFirst && c <= kLowLast; }
bool isSurrogate(uint32_t c) { return c >= kHighFirst && c <= kLowLast; }

// Both halves must already be checked. D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = U+1F600.
uint32_t combine(uint32_t high, uint32_t low) {
  return ((high - kHighFirst) << 10) + (low - kLowFirst) + 0x10000;
}

// Reads one UTF-16 character; false (with the result set) when it cannot.
bool readUtf16(const char16_t*& s, const char16_t* end, int flags, uint32_t& ch,
               UtfResult& result) {
  ch = *s++;
  if (isHigh(ch)) {
    // A high surrogate in the last unit counts as cut short in lenient mode too. The cursor steps
    // back onto it so that it can be read again together with its partner.
    if (s >= end) {
      --s;
      result = utfSourceExhausted;
      return false;
    }
    if (isLow(*s)) {
      ch = combine(ch, *s++);
    } else if (flags == utfStrict) {
      --s;
      result = utfSourceIllegal;
      return false;
    }
  } else if (flags == utfStrict && isLow(ch)) {
    --s;
    result = utfSourceIllegal;
    return false;
  }
  return true;
}

char16_t* writePair(char16_t* t, uint32_t ch) {
  // Needs a value above U+FFFF and room for two units, which the callers check. U+1F600 leaves
  // 0xF600 here; its upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
  ch -= 0x10000;
  *t++ = static_cast<char16_t>((ch >> 10) + kHighFirst);
  *t++ = static_cast<char16_t>((ch & 0x3FF) + kLowFirst);
  return t;
}

int utf8Length(uint32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Fills the bytes from the last to the first, six bits each, because the low bits belong at the
// end; what remains joins the length mark in the lead byte. U+20AC with n = 3 gives AC, then 82,
// then E2.
void writeUtf8(uint8_t* at, uint32_t ch, int n) {
  for (int i = n - 1; i > 0; --i) {
    at[i] = static_cast<uint8_t>((ch | 0x80) & 0xBF);
    ch >>= 6;
  }
  at[0] = static_cast<uint8_t>(ch | kFirstMark[n]);
}

// Reads one UTF-8 sequence into ch; false (with the result set) when it is
// cut short or ill-formed.
bool readUtf8(const uint8_t*& s, const uint8_t* end, uint32_t& ch, UtfResult& result) {
  int extra = utf8SequenceLength(*s) - 1;
  // This must come before the legality check, which reads all the announced bytes.
  if (extra >= end - s) {
    result = utfSourceExhausted;
    return false;
  }
  if (!utf8IsLegal(s, static_cast<size_t>(extra) + 1)) {
    result = utfSourceIllegal;
    return false;
  }
  ch = 0;
  for (int i = 0; i <= extra; ++i) {
    if (i) ch <<= 6;
    ch += *s++;
  }
  // The bytes were summed with their marks still in them, and one subtraction takes them all out:
  // E2 82 AC sums to 0xE412C, less 0xE2080 is 0x20AC.
  ch -= kOffsets[extra];
  return true;
}

}  // namespace

int utf8SequenceLength(uint8_t lead) {
  // A continuation byte, 80 to BF, also answers 1 here; utf8IsLegal is what refuses it as a lead.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  return 6;
}

bool utf8IsLegal(const uint8_t* b, size_t length) {
  if (length < 1 || length > 4 || static_cast<size_t>(utf8SequenceLength(b[0])) != length)
    return false;
  uint8_t lead = b[0];
  // C0 and C1 could only begin overlong forms of ASCII, and leads above F4 would pass U+10FFFF.
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
  for (size_t i = 1; i < length; ++i)
    if (b[i] < 0x80 || b[i] > 0xBF) return false;
  if (length < 2) return true;
  uint8_t second = b[1];
  // After four leads the second byte has a narrower range: lower values after E0 and F0 would be
  // overlong forms, higher ones after ED would be surrogates, and higher ones after F4 would pass
  // U+10FFFF.
  switch (lead) {
    case 0xE0:
      return second >= 0xA0;
    case 0xED:
      return second <= 0x9F;
    case 0xF0:
      return second >= 0x90;
    case 0xF4:
      return second <= 0x8F;
    default:
      return true;
  }
}

bool utf8IsLegalSequence(const uint8_t* bytes, const uint8_t* end) {
  // The lead byte is read before any bounds test, so bytes must lie before end.
  int n = utf8SequenceLength(*bytes);
  return n <= end - bytes && utf8IsLegal(bytes, static_cast<size_t>(n));
}

UtfResult utf32ToUtf16(const uint32_t** src, const uint32_t* srcEnd, char16_t** dst,
                       char16_t* dstEnd, int flags) {
  UtfResult result = utfOk;
  const uint32_t* s = *src;
  char16_t* t = *dst;
  while (s < srcEnd) {
    if (t >= dstEnd) {
      result = utfTargetExhausted;
      break;
    }
    uint32_t ch = *s++;
    if (ch <= 0xFFFF) {
      if (isSurrogate(ch)) {
        if (flags == utfStrict) {
          --s;
          result = utfSourceIllegal;
          break;
        }
        *t++ = static_cast<char16_t>(kReplacement);
      } else {
        *t++ = static_cast<char16_t>(ch);
      }
    } else if (ch > kMaxLegal) {
      if (flags == utfStrict)
        result = utfSourceIllegal;
      else
        *t++ = static_cast<char16_t>(kReplacement);
    } else {
      // With a single free unit no half pair is written; the character stays unread for the next
      // call.
      if (t + 1 >= dstEnd) {
        --s;
        result = utfTargetExhausted;
        break;
      }
      t = writePair(t, ch);
    }
  }
  *src = s;
  *dst = t;
  return result;
}

UtfResult utf16ToUtf32(const char16_t** src, const char16_t* srcEnd, uint32_t** dst,
                       uint32_t* dstEnd, int flags) {
  UtfResult result = utfOk;
  const char16_t* s = *src;
  uint32_t* t = *dst;
  while (s < srcEnd) {
    const char16_t* start = s;
    uint32_t ch;
    if (!readUtf16(s, srcEnd, flags, ch, result)) break;
    // The target is tested after the read, so a source error is reported even when the target is
    // full too.
    if (t >= dstEnd) {
      s = start;
      result = utfTargetExhausted;
      break;
    }
    *t++ = ch;
  }
  *src = s;
  *dst = t;
  return result;
}

UtfResult utf16ToUtf8(const char16_t** src, const char16_t* srcEnd, uint8_t** dst, uint8_t* dstEnd,
                      int flags) {
  UtfResult result = utfOk;
  const char16_t* s = *src;
  uint8_t* t = *dst;
  while (s < srcEnd) {
    // The read may take two units, so a fixed step back would not do when the target is full.
    const char16_t* start = s;
    uint32_t ch;
    if (!readUtf16(s, srcEnd, flags, ch, result)) break;
    if (ch > kMaxLegal) ch = kReplacement;
    int n = utf8Length(ch);
    if (n > dstEnd - t) {
      s = start;
      result = utfTargetExhausted;
      break;
    }
    writeUtf8(t, ch, n);
    t += n;
  }
  *src = s;
  *dst = t;
  return result;
}

UtfResult utf32ToUtf8(const uint32_t** src, const uint32_t* srcEnd, uint8_t** dst, uint8_t* dstEnd,
                      int flags) {
  UtfResult result = utfOk;
  const uint32_t* s = *src;
  uint8_t* t = *dst;
  while (s < srcEnd) {
    uint32_t ch = *s++;
    if (isSurrogate(ch)) {
      if (flags == utfStrict) {
        --s;
        result = utfSourceIllegal;
        break;
      }
      ch = kReplacement;
    }
    if (ch > kMaxLegal) {
      // The loop goes on after this, so utfSourceIllegal can be answered with the whole source
      // consumed; a full target later on replaces that result.
      ch = kReplacement;
      result = utfSourceIllegal;
    }
    int n = utf8Length(ch);
    if (n > dstEnd - t) {
      --s;
      result = utfTargetExhausted;
      break;
    }
    writeUtf8(t, ch, n);
    t += n;
  }
  *src = s;
  *dst = t;
  return result;
}

UtfResult utf8ToUtf16(const uint8_t** src, const uint8_t* srcEnd, char16_t** dst, char16_t* dstEnd,
                      int flags) {
  UtfResult result = utfOk;
  const uint8_t* s = *src;
  char16_t* t = *dst;
  while (s < srcEnd) {
    const uint8_t* start = s;
    uint32_t ch;
    // The reader takes no flags: an ill-formed sequence, such as a stray continuation byte, stops
    // the conversion in lenient mode too.
    if (!readUtf8(s, srcEnd, ch, result)) break;
    if (t >= dstEnd) {
      s = start;
      result = utfTargetExhausted;
      break;
    }
    if (ch <= 0xFFFF) {
      if (isSurrogate(ch)) {
        if (flags == utfStrict) {
          s = start;
          result = utfSourceIllegal;
          break;
        }
        ch = kReplacement;
      }
      *t++ = static_cast<char16_t>(ch);
    } else if (ch > kMaxLegal) {
      if (flags == utfStrict) {
        s = start;
        result = utfSourceIllegal;
        break;
      }
      *t++ = static_cast<char16_t>(kReplacement);
    } else {
      if (t + 1 >= dstEnd) {
        s = start;
        result = utfTargetExhausted;
        break;
      }
      t = writePair(t, ch);
    }
  }
  *src = s;
  *dst = t;
  return result;
}

UtfResult utf8ToUtf32(const uint8_t** src, const uint8_t* srcEnd, uint32_t** dst, uint32_t* dstEnd,
                      int flags) {
  UtfResult result = utfOk;
  const uint8_t* s = *src;
  uint32_t* t = *dst;
  while (s < srcEnd) {
    const uint8_t* start = s;
    uint32_t ch;
    if (!readUtf8(s, srcEnd, ch, result)) break;
    if (t >= dstEnd) {
      s = start;
      result = utfTargetExhausted;
      break;
    }
    if (ch <= kMaxLegal) {
      if (isSurrogate(ch)) {
        if (flags == utfStrict) {
          s = start;
          result = utfSourceIllegal;
          break;
        }
        ch = kReplacement;
      }
      *t++ = ch;
    } else {
      result = utfSourceIllegal;
      *t++ = kReplacement;
    }
  }
  *src = s;
  *dst = t;
  return result;
}
