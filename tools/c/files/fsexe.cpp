/*
 * Finds the running program's path and puts the start directory in front of names. The path is
 * read and converted once, and the static pair in exePaths keeps both forms, so the pointers
 * handed out stay valid while the program runs.
 */
#include "files/fsexe.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/cpbinding.h"
#include "files/fssysname.h"

namespace {

std::string systemExePath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error and adds no terminator, so only a result shorter
    // than the buffer is known to be whole; 4096 bytes read into 4096 leads to another try with
    // 8192.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

struct ExePaths {
  std::string ansi, oem;
};

const ExePaths& exePaths() {
  static const ExePaths paths = [] {
    std::string sys = systemExePath();
    return ExePaths{fsUtf8ToCp(sys, cpKtAnsi), fsUtf8ToCp(sys, cpKtOem)};
  }();
  return paths;
}

// The OEM forms serve while the layer is bound and the current code page is
// one of the OEM ones.
bool oemCurrent() {
  CodePageId cp = cpGetCurrent();
  return cpMapperBound() && cp != cpKtAnsi && cp != cpLcAnsi;
}

}  // namespace

const char* fsExePathAs(bool ansi) {
  return ansi ? exePaths().ansi.c_str() : exePaths().oem.c_str();
}

const char* fsExePath() { return fsExePathAs(!oemCurrent()); }

std::string& fsStartDirPath(std::string& name, bool ansi) {
  std::string dir;
  if (const char* v = std::getenv("KTEXEDIR"); v && *v) {
    dir = fsUtf8ToCp(v, ansi ? cpKtAnsi : cpKtOem);
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  } else {
    dir = fsExePathAs(ansi);
    // Keeps the trailing '/'; without one, npos + 1 is 0 and the whole text goes.
    dir.erase(dir.find_last_of('/') + 1);
  }
  name.insert(0, dir);
  return name;
}

std::string& fsStartDirPathCur(std::string& name) { return fsStartDirPath(name, !oemCurrent()); }
