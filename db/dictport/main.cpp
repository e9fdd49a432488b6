#include <cstdio>

int main() {
  std::fputs("dictport: the converter is not built yet\n", stderr);
  return 2;
}
