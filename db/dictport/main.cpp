#include <cstdio>

#include "runtime_init.h"

int main() {
  std::fputs("dictport: the converter is not built yet\n", stderr);
  return 2;
}
