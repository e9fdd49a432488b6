// Shows one message box and prints its answer: "yes" or "no".
#include <cstdio>
#include <cstring>

#include "sys/sysservices.h"

int main(int argc, char** argv) {
  bool yesNo = argc > 1 && std::strcmp(argv[1], "ask") == 0;
  // "Внимание" and "Файл %s" in the OEM code page.
  bool yes =
      sysMessageBox(yesNo, "\x82\xAD\xA8\xAC\xA0\xAD\xA8\xA5", "\x94\xA0\xA9\xAB %s", "a.txt");
  std::printf("\n%s\n", yes ? "yes" : "no");
  return 0;
}
