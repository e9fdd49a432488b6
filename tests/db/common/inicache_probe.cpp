// Looks keys up in "ktreq.ini" of the current directory, one argument each,
// and prints "KEY=value" or "KEY missing" per lookup.
#include <cstdio>

#include "dbcommon.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char value[64];
    if (readIniCached("ktreq.ini", argv[i], value, sizeof value))
      std::printf("%s=%s\n", argv[i], value);
    else
      std::printf("%s missing\n", argv[i]);
  }
  return 0;
}
