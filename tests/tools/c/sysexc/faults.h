// Functions that fault on purpose, out of reach of the optimiser and of
// the sanitizers' own checks.
#pragma once

#define KT_FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))

int readNull();
void writeReadOnly();
int divideByZero();
int overflowStack(int depth);
