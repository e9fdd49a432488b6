// The search of a program along PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ktexception.h"
#include "files/fssysname.h"
#include "process/process.h"

namespace {

bool isProgram(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's system path, or the name itself when none was found.
std::string findInPath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  bool hasDir = name.find('/') != std::string::npos;
  struct stat st;
  if (hasDir && stat(name.c_str(), &st) == 0) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry would mean the current directory.
    if (end > start) {
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (isProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  return name;
}

}  // namespace

char* procFindInPath(char* buffer, const char* name) {
  if (!buffer || !name) return nullptr;
  std::string found;
  try {
    found = fsFromSysText(findInPath(fsToSysName(name)).c_str());
  } catch (const KTException&) {
    return nullptr;
  }
  if (found.size() >= static_cast<size_t>(procPathMax)) return nullptr;
  std::memcpy(buffer, found.c_str(), found.size() + 1);
  return buffer;
}
