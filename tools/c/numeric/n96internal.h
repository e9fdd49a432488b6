// Shared by the engine's own files: fitting an exact result into a value and
// reporting through the hooks.  Not for the engine's users.
#pragma once

#include "numeric/n96engine.h"
#include "numeric/n96wide.h"

// (-1)^negative * mag / 10^exponent as a value, dropping decimals with
// rounding (inexact hook) or giving NaN (overflow hook) as the engine's rules
// say; a and b are the operands the hooks are shown.
N96Value n96Fit(bool negative, N96Wide mag, int64_t exponent, int32_t op, const N96Value& a,
                const N96Value& b);
N96Value n96Fit(bool negative, unsigned __int128 mag, int64_t exponent, int32_t op,
                const N96Value& a, const N96Value& b);
int n96ReportOverflow(int32_t op, const N96Value& a, const N96Value& b);
