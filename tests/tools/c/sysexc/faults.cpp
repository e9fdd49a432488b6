/*
 * Raises real faults for the tests; the volatile globals hide their values from the compiler,
 * which could otherwise fold or drop the faulting operations.
 */
#include "faults.h"

#include <sys/mman.h>

namespace {
int* volatile nullPointer = nullptr;
volatile int zero = 0;
volatile bool deeper = true;
}  // namespace

KT_FAULTING int readNull() { return *nullPointer; }

KT_FAULTING void writeReadOnly() {
  static void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

KT_FAULTING int divideByZero() { return 1000 / zero; }

KT_FAULTING int overflowStack(int depth) {
  volatile char frame[1024];
  // Using the frame after the recursive call keeps each level's kilobyte on the stack.
  frame[0] = static_cast<char>(depth);
  return deeper ? overflowStack(depth + 1) + frame[0] : frame[0];
}
