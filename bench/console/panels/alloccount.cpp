/*
 * Replaces the global new and delete with malloc and free, counting requests, even failed ones.
 */
#include "alloccount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

}  // namespace

long benchAllocations() { return allocations; }

void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would throw here, so size 0 asks for 1 byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
