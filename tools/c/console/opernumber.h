// The number of the operator logged in to the application frame: 0 until
// an operator logs in; the operator login stores the operator record's
// number.  Process-wide; each deliverable holds its own copy.
#pragma once

#include <cstdint>

extern int32_t operNumber;
