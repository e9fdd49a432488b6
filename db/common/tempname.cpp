#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "dbcommon.h"
#include "files/fsapi.h"

namespace {

const int kTempNames = 1000000;

// Each search starts at a fresh number, so that a directory full of old
// names does not make every call walk past all of them.
int firstNumber() {
  static std::minstd_rand numbers(std::random_device{}());
  return static_cast<int>(numbers() % kTempNames);
}

}  // namespace

char* makeTempFileName() {
  std::string dir = fsTempFolder();
  int start = firstNumber();
  for (int i = 0; i < kTempNames; ++i) {
    std::string name = dir + "ktd" + std::to_string((start + i) % kTempNames);
    int fd = sopenByMode(4, name.c_str());
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    ::close(fd);
    size_t size = name.size() + 1 > 260 ? name.size() + 1 : 260;
    char* out = static_cast<char*>(std::calloc(size, 1));
    if (out) std::memcpy(out, name.c_str(), name.size());
    return out;
  }
  return nullptr;
}
