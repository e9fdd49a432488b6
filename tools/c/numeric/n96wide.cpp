/*
 * Does unsigned 256-bit arithmetic on four 64-bit limbs, forming each step in 128 bits so that the
 * upper half carries into the next limb. Scaling by powers of ten repeats the multiply-and-add
 * step, and the full product is assembled with the wide addition. The in-place multiplications
 * leave a truncated value behind when they return false.
 */
#include "numeric/n96wide.h"

#include <bit>

namespace {
using u128 = unsigned __int128;
}

N96Wide wideFrom(u128 v) {
  return N96Wide{{static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64), 0, 0}};
}

bool wideIsZero(const N96Wide& w) { return !(w.limb[0] | w.limb[1] | w.limb[2] | w.limb[3]); }

bool wideFitsMantissa(const N96Wide& w) {
  return !(w.limb[2] | w.limb[3]) && wideLow(w) <= kN96MaxMagnitude;
}

u128 wideLow(const N96Wide& w) { return (static_cast<u128>(w.limb[1]) << 64) | w.limb[0]; }

int wideCompare(const N96Wide& a, const N96Wide& b) {
  for (int i = 3; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

bool wideMulAdd(N96Wide& w, uint64_t m, uint64_t add) {
  u128 carry = add;
  for (auto& limb : w.limb) {
    // Cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is still below 2^128.
    u128 t = static_cast<u128>(limb) * m + carry;
    limb = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  return carry == 0;
}

bool wideScale10(N96Wide& w, int k) {
  static constexpr uint64_t kTen19 = 10000000000000000000ull;
  // 10^19 is the largest power of ten in 64 bits; k = 45 multiplies by it twice, then by 10^7.
  for (; k >= 19; k -= 19)
    if (!wideMulAdd(w, kTen19)) return false;
  uint64_t rest = 1;
  while (k-- > 0) rest *= 10;
  return wideMulAdd(w, rest);
}

uint64_t wideDivSmall(N96Wide& w, uint64_t d) {
  uint64_t rem = 0;
  for (int i = 3; i >= 0; --i) {
    // A leading limb below d has quotient 0 and becomes the remainder, which saves a divide. rem
    // stays below d, as divStep requires.
    if (rem == 0 && w.limb[i] < d) {
      rem = w.limb[i];
      w.limb[i] = 0;
      continue;
    }
    w.limb[i] = divStep(rem, w.limb[i], d, &rem);
  }
  return rem;
}

int wideBits(const N96Wide& w) {
  // For 2^64, limb 1 holds 1, giving 64 + 64 - 63 = 65.
  for (int i = 3; i >= 0; --i)
    if (w.limb[i]) return 64 * i + 64 - std::countl_zero(w.limb[i]);
  return 0;
}

N96Wide wideAdd(const N96Wide& a, const N96Wide& b) {
  N96Wide r;
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 t = static_cast<u128>(a.limb[i]) + b.limb[i] + carry;
    r.limb[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  return r;
}

N96Wide wideSub(const N96Wide& a, const N96Wide& b) {
  N96Wide r;
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t bi = b.limb[i] + borrow;
    // bi wraps to 0 when the limb is all ones and a borrow comes in; the first test catches that.
    borrow = (bi < borrow) || (a.limb[i] < bi);
    r.limb[i] = a.limb[i] - bi;
  }
  return r;
}

N96Wide wideMul(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  N96Wide r = wideFrom(static_cast<u128>(a0) * b0);
  N96Wide mid = wideFrom(static_cast<u128>(a0) * b1);
  // The two middle products can sum to 129 bits, hence the wide addition.
  mid = wideAdd(mid, wideFrom(static_cast<u128>(a1) * b0));
  // Shift the middle products up one limb before adding them in.
  N96Wide midShifted{{0, mid.limb[0], mid.limb[1], mid.limb[2]}};
  r = wideAdd(r, midShifted);
  u128 high = static_cast<u128>(a1) * b1;
  N96Wide highShifted{{0, 0, static_cast<uint64_t>(high), static_cast<uint64_t>(high >> 64)}};
  return wideAdd(r, highShifted);
}
