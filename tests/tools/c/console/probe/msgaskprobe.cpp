// msgaskprobe DEFAULT [hook]: asks the default yes/no question and exits
// with its answer.  With "hook" a key-wait hook answers Enter at its first
// look, as a caller's hook would.
#include <cstdlib>
#include <cstring>

#include "console/conkeywait.h"
#include "console/msgbox.h"

namespace {

int enterAtOnce() { return 13; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (argc > 2 && std::strcmp(argv[2], "hook") == 0) conKeyWaitHook.store(enterAtOnce);
  return msgAsk("Proceed?", std::atoi(argv[1]), -1, -1);
}
