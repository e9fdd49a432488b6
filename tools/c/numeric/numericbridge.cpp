// Conversions between Numeric96_t and engine values, the engine hooks that
// turn engine reports into the layer's errors, and their installation when
// the library is loaded.
#include "numeric/numericbridge.h"

#include <cstring>

#include "numeric/numeric96err.h"

namespace {

using u128 = unsigned __int128;

// The engine's message without its "decimal: " prefix.
const char* afterPrefix(const char* message) {
  const char* p = std::strstr(message, ": ");
  return p ? p + 2 : message;
}

int numericOnRwInexact(const N96Error* e) {
  if (!numericInexactWanted()) return 0;
  Numeric96_t a, b;
  numericFromEngine(e->a, &a);
  numericFromEngine(e->b, &b);
  return numericRaiseInexact(e->op, a, b, afterPrefix(e->message));
}

int numericOnRwOverflow(const N96Error* e) {
  Numeric96_t a, b;
  numericFromEngine(e->a, &a);
  numericFromEngine(e->b, &b);
  return numericRaiseOverflow(e->op, a, b, afterPrefix(e->message));
}

// Every deliverable carrying the layer installs its own hooks and handlers.
struct Registration {
  Registration() { numericRegisterHandlers(); }
} registration;

uint8_t gPortableMode = 1;

}  // namespace

__int128 numericMantissa(const Numeric96_t& v) {
  u128 bits =
      (static_cast<u128>(v.words[0]) << 64) | (static_cast<u128>(v.words[1]) << 32) | v.words[2];
  if (v.words[0] & 0x80000000u) bits |= ~static_cast<u128>(0) << 96;
  return static_cast<__int128>(bits);
}

N96Value numericToEngine(const Numeric96_t& v) {
  if (v.state == kN96Normal && v.exponent < 0) return n96Constant(kN96CtorError);
  return N96Value{v.state, v.exponent, numericMantissa(v)};
}

void numericFromEngine(const N96Value& e, Numeric96_t* out) {
  if (e.state == kN96Null) {
    std::memset(out, 0, sizeof *out);
    return;
  }
  const u128 bits = static_cast<u128>(e.mantissa);
  out->reserved = 0;
  out->state = static_cast<uint8_t>(e.state);
  out->exponent = static_cast<int16_t>(e.exponent);
  out->words[0] = static_cast<uint32_t>(bits >> 64);
  out->words[1] = static_cast<uint32_t>(bits >> 32);
  out->words[2] = static_cast<uint32_t>(bits);
}

void numericRegisterHandlers() {
  n96SetHooks(numericOnRwInexact, numericOnRwOverflow);
  numericSetInexactHandler(numericIgnoreInexact);
  numericSetOverflowHandler(numericThrowOverflow);
  numericSetDivByZeroHandler(numericThrowDivByZero);
}

void numericSetPortableMode(uint8_t on) { gPortableMode = on; }
uint8_t numericGetPortableMode() { return gPortableMode; }
