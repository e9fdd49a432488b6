// TextEncoding: the encoding of a text file's bytes.  0 to 3 are the
// code-page selectors (8-bit text in that code page, no byte-order mark),
// then UTF-8 (mark EF BB BF), UTF-16LE (FF FE) and UTF-16BE (FE FF).
#pragma once

#include <cstdint>

using TextEncoding = uint32_t;

inline constexpr TextEncoding teKtOem = 0;
inline constexpr TextEncoding teKtAnsi = 1;
inline constexpr TextEncoding teLcOem = 2;
inline constexpr TextEncoding teLcAnsi = 3;
inline constexpr TextEncoding teUtf8 = 4;
inline constexpr TextEncoding teUtf16Le = 5;
inline constexpr TextEncoding teUtf16Be = 6;

inline bool teIsUnicode(TextEncoding e) { return e >= teUtf8 && e <= teUtf16Be; }

// Open modes of a text file.
inline constexpr int32_t ufRead = 0;
inline constexpr int32_t ufWrite = 1;  // a new file
inline constexpr int32_t ufAppend = 2;
inline constexpr int32_t ufReadWrite = 3;  // read, and maybe rewrite later

// Line-end styles for writing.
inline constexpr int32_t ufEolCrLf = 0;
inline constexpr int32_t ufEolLf = 1;
inline constexpr int32_t ufEolCr = 2;
