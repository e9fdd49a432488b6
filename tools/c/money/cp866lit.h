// cp866Lit: turns a UTF-8 string literal into its CP866 bytes at compile time,
// so the runtime's Russian messages stay readable in the source while the
// program holds them in the suite's OEM layout.  It knows ASCII, the
// Russian alphabet (Ё and ё included) and the block and box-drawing
// characters of 0xB0-0xDF; any other character stops compilation.
// The result is a zero-padded array that holds a terminated text.
#pragma once

#include <array>
#include <cstddef>

#include "codepage/cpgtables.h"

namespace cp866detail {

// Throwing inside a consteval function makes the offending literal a
// compile-time error that points at the literal.
inline void unsupportedCharacter() { throw "character has no CP866 form"; }

consteval unsigned char fromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c >= 0x410 && c <= 0x42F) return static_cast<unsigned char>(0x80 + (c - 0x410));
  if (c >= 0x430 && c <= 0x43F) return static_cast<unsigned char>(0xA0 + (c - 0x430));
  if (c >= 0x440 && c <= 0x44F) return static_cast<unsigned char>(0xE0 + (c - 0x440));
  if (c == 0x401) return 0xF0;
  if (c == 0x451) return 0xF1;
  for (int b = 0xB0; b <= 0xDF; ++b)
    if (cpgTable866[b - 0x80] == c) return static_cast<unsigned char>(b);
  unsupportedCharacter();
  return 0;
}

}  // namespace cp866detail

template <std::size_t N>
consteval std::array<char, N> cp866Lit(const char (&utf8)[N]) {
  std::array<char, N> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0xC0 && b < 0xE0) {
      c = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      len = 3;
    } else if (b >= 0x80) {
      cp866detail::unsupportedCharacter();
    }
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) cp866detail::unsupportedCharacter();
      c = (c << 6) | (t & 0x3F);
    }
    out[o++] = static_cast<char>(cp866detail::fromCodePoint(c));
    i += len;
  }
  return out;
}

// The converted text in static storage, for tables of text pointers:
//   const char* t = cp866Stored<cp866Lit("Текст")>.data();
template <auto Text>
inline constexpr auto cp866Stored = Text;
