// The layer's side of the engine: value conversions both ways.  Internal to
// the numeric* layer.
#pragma once

#include "numeric/n96engine.h"
#include "numeric/numeric96.h"

// The signed 96-bit mantissa, whatever the state.
__int128 numericMantissa(const Numeric96_t& v);
// A normal value with a negative exponent cannot be built by the engine and
// arrives in its construction-error state.
N96Value numericToEngine(const Numeric96_t& v);
// An engine answer back into out; null arrives as zero.
void numericFromEngine(const N96Value& e, Numeric96_t* out);
