// The system's monotonic clock in milliseconds, the time of the back ends
// that run in real time.
#pragma once

#include <cstdint>

uint64_t conMonotonicMs();
