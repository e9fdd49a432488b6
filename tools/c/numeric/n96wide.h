// Unsigned 256-bit magnitudes for the decimal engine's exact intermediates:
// aligned sums, full 96 x 96-bit products and digit texts of up to 77 digits
// fit without loss.  Plain value type, no heap; operations that could carry
// past 256 bits say so in their result.
#pragma once

#include <cstdint>

struct N96Wide {
  uint64_t limb[4];  // least significant first
};

// The largest magnitude a mantissa may have: 2^95 - 1.
constexpr unsigned __int128 kN96MaxMagnitude = (static_cast<unsigned __int128>(1) << 95) - 1;

N96Wide wideFrom(unsigned __int128 v);
bool wideIsZero(const N96Wide& w);
// True when w is at most 2^95 - 1; the low 128 bits are then the magnitude.
bool wideFitsMantissa(const N96Wide& w);
unsigned __int128 wideLow(const N96Wide& w);
int wideCompare(const N96Wide& a, const N96Wide& b);
// w = w * m + add; false when the result does not fit 256 bits.
bool wideMulAdd(N96Wide& w, uint64_t m, uint64_t add = 0);
// w = w * 10^k; false when the result does not fit 256 bits.
bool wideScale10(N96Wide& w, int k);
// w = w / d; returns the remainder.
uint64_t wideDivSmall(N96Wide& w, uint64_t d);
// The number of significant bits of w.
int wideBits(const N96Wide& w);
// a + b (both below 2^255, so no carry out) and a - b (a >= b).
N96Wide wideAdd(const N96Wide& a, const N96Wide& b);
N96Wide wideSub(const N96Wide& a, const N96Wide& b);
// The full product of two magnitudes below 2^128.
N96Wide wideMul(unsigned __int128 a, unsigned __int128 b);

// (hi:lo) / d with hi < d, so the quotient fits 64 bits: one divide
// instruction where there is one, instead of a full 128-bit division.
inline uint64_t divStep(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  *rem = r;
  return q;
#else
  const unsigned __int128 cur = (static_cast<unsigned __int128>(hi) << 64) | lo;
  *rem = static_cast<uint64_t>(cur % d);
  return static_cast<uint64_t>(cur / d);
#endif
}

// v = v / d for a 128-bit v; returns the remainder.
inline uint64_t narrowDivSmall(unsigned __int128& v, uint64_t d) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
  uint64_t rem;
  const uint64_t qhi = hi < d ? 0 : hi / d;
  const uint64_t qlo = divStep(hi < d ? hi : hi % d, lo, d, &rem);
  v = (static_cast<unsigned __int128>(qhi) << 64) | qlo;
  return rem;
}
