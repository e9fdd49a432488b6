// The runtime's process-wide user number: 0 at start; the console start-up
// sets it to the process id and the registry of logged-in users may replace
// it.  Each deliverable holds its own copy.
#pragma once

#include <cstdint>

extern int32_t rtlUserNumber;
