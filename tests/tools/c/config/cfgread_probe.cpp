// cfgread_probe FILE KEY MODE: prints "<result> <value>".
#include <cstdio>
#include <cstdlib>

#include "config/cfgread.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  char value[256] = "";
  int rc = cfgReadValue(nullptr, argv[1], argv[2], value, sizeof value, std::atoi(argv[3]));
  std::printf("%d %s\n", rc, value);
  return 0;
}
