/*
 * Finds the tools library file and opens it once, keeping the outcome in function statics that
 * later calls read.
 */
#include "ui/tools/toolsreslib.h"

#include <sys/stat.h>

#include <string>

#include "files/fsexe.h"
#include "res/reslib.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr const char* kLibraryName = "tools.lbr";

std::string libraryPath() {
  std::string name = kLibraryName;
  const char* exec = toolsFolder(ToolsFolder::exec);
  if (exec && *exec) return std::string(exec) + "/" + name;
  return fsStartDirPath(name, false);
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

ResLib* toolsResLib() {
  static ResLib library;
  // This initialiser runs once, even with concurrent first callers, so a failed open is kept too:
  // a file put there later is not noticed.
  static const bool opened = [] {
    const std::string path = libraryPath();
    return isFile(path) && resLibOpen(&library, path.c_str(), kResOpenLoad) == 0;
  }();
  return opened ? &library : nullptr;
}
