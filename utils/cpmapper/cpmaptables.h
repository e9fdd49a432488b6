// The four tables of the suite's two 8-bit layouts, built at compile time.
// OEM layout: code page 866 with twelve cells given to Tajik letters; ANSI
// layout: code page 1251 (0x98 standing for U+0098) likewise.  A reverse
// table holds, for each UTF-16 unit of its ranges, the byte the forward table
// maps to it, '?' where none does, plus extra entries that send the letters a
// Tajik letter displaced to the byte that took their place.
#pragma once

#include <array>
#include <cstdint>

#include "codepage/cpgtables.h"

namespace cpmap {

using Forward = std::array<char16_t, 256>;
using Reverse = std::array<unsigned char, 504>;

struct Cell {
  unsigned char byte;
  char16_t unit;
};

// Index of a unit in a reverse table, -1 for a unit outside its ranges.
constexpr int reverseIndex(char16_t u) {
  if (u >= 0x00A0 && u <= 0x00BF) return u - 0x00A0;
  if (u >= 0x0400 && u <= 0x04FF) return 32 + (u - 0x0400);
  if (u >= 0x2010 && u <= 0x203F) return 288 + (u - 0x2010);
  if (u >= 0x2500 && u <= 0x259F) return 336 + (u - 0x2500);
  constexpr char16_t singles[] = {0x20AC, 0x2116, 0x2122, 0x2219, 0x221A, 0x25A0, 0x25BA, 0x25C4};
  for (int i = 0; i < 8; ++i)
    if (singles[i] == u) return 496 + i;
  return -1;
}

template <size_t N>
constexpr Forward makeForward(const char16_t (&upper)[128], const Cell (&cells)[N]) {
  Forward f{};
  for (int b = 0; b < 128; ++b) f[b] = static_cast<char16_t>(b);
  for (int b = 0; b < 128; ++b) f[128 + b] = upper[b];
  for (const Cell& c : cells) f[c.byte] = c.unit;
  return f;
}

template <size_t N>
constexpr Reverse makeReverse(const Forward& f, const Cell (&extra)[N]) {
  Reverse r{};
  for (auto& e : r) e = '?';
  for (int b = 0; b < 256; ++b)
    if (int i = reverseIndex(f[b]); i >= 0) r[i] = static_cast<unsigned char>(b);
  for (const Cell& c : extra) r[reverseIndex(c.unit)] = c.byte;
  return r;
}

inline constexpr Cell kOemCells[] = {
    {0x1C, 0x0492}, {0x1D, 0x0493}, {0xF2, 0x049A}, {0xF3, 0x049B}, {0xF4, 0x04B2}, {0xF5, 0x04B3},
    {0xF6, 0x04B6}, {0xF7, 0x04B7}, {0xF8, 0x04E2}, {0xF9, 0x04E3}, {0xFA, 0x04EE}, {0xFD, 0x04EF}};
inline constexpr Cell kAnsiCells[] = {
    {0x1C, 0x0492}, {0x1D, 0x0493}, {0x95, 0x04E3}, {0xA1, 0x04B6}, {0xA2, 0x04B7}, {0xA4, 0x04EF},
    {0xAA, 0x049A}, {0xAF, 0x04B2}, {0xB0, 0x04E2}, {0xB7, 0x04EE}, {0xBA, 0x049B}, {0xBF, 0x04B3}};

inline constexpr Cell kOemExtra[] = {{0xFD, 0x00A4}, {0xF8, 0x00B0}, {0xFA, 0x00B7}, {0xF2, 0x0404},
                                     {0xF6, 0x0406}, {0xF4, 0x0407}, {0xF6, 0x040E}, {0xF3, 0x0454},
                                     {0xF5, 0x0457}, {0xF7, 0x045E}, {0xF9, 0x2219}, {0x10, 0x25BA},
                                     {0x11, 0x25C4}};
// The ANSI layout has no room for the arrowheads U+25BA and U+25C4: like any
// other character it cannot hold, they become '?'.
inline constexpr Cell kAnsiExtra[] = {
    {0xA4, 0x00A4}, {0xB0, 0x00B0}, {0xB7, 0x00B7}, {0xAA, 0x0404}, {0xAF, 0x0407},
    {0xA1, 0x040E}, {0xBA, 0x0454}, {0xBF, 0x0457}, {0xA2, 0x045E}, {0x95, 0x2022}};

inline constexpr Forward kOemForward = makeForward(cpgTable866, kOemCells);
inline constexpr Forward kAnsiForward = makeForward(cpgTable1251, kAnsiCells);
inline constexpr Reverse kOemReverse = makeReverse(kOemForward, kOemExtra);
inline constexpr Reverse kAnsiReverse = makeReverse(kAnsiForward, kAnsiExtra);

}  // namespace cpmap
