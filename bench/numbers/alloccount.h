// benchAllocations: the number of operator new calls this process has made,
// so a benchmark can report how many allocations an operation costs.
#pragma once

#include <cstdint>

std::uint64_t benchAllocations() noexcept;
