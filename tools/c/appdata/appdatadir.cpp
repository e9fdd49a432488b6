// The application data folder and the documents folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "appdata/appdata.h"
#include "core/ktexception.h"
#include "files/fssysname.h"

const char* const appDefaultCompany = "Vantora";

namespace {

std::string homeDir() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

bool isDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// EEXIST also comes back when a plain file has that name, so the callers finish with isDir.
bool makeDir(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Creates the folder and the ones above it that are missing.
bool makeDirs(const std::string& path) {
  // The search starts at 1 to skip the root slash: for /a/b/c the loop makes /a and /a/b, and the
  // last folder is made after it.
  for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
    if (!makeDir(path.substr(0, i))) return false;
  return makeDir(path) && isDir(path);
}

std::string dataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = homeDir();
  return home.empty() ? "" : home + "/.local/share";
}

// XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path, from the user-dirs file.
std::string userDocumentsDir() {
  // A relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = (config && config[0] == '/' ? std::string(config) : homeDir() + "/.config") +
                     "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    // The first line that starts with the key decides, even when its value turns out to be
    // unusable.
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t end = line.rfind('"');
    // With no closing quote, rfind finds the opening one at index 18, below the key's length of
    // 19, and the value counts as absent.
    if (end < key.size()) return "";
    std::string value = line.substr(key.size(), end - key.size());
    if (value.compare(0, 5, "$HOME") == 0) value = homeDir() + value.substr(5);
    return value.empty() || value[0] != '/' ? "" : value;
  }
  return "";
}

// The path in the runtime's code page, or "" when it does not fit a path
// buffer (or cannot be named there).
std::string bufferText(const std::string& sysPath) {
  std::string text;
  try {
    text = fsFromSysText(sysPath.c_str());
  } catch (const KTException&) {
    return "";
  }
  // The strict comparison leaves a byte for the terminating zero, so at most 259 bytes of text
  // pass.
  return text.size() < static_cast<size_t>(appPathMax) ? text : "";
}

}  // namespace

namespace {

// <data folder>/<company>[/<subfolder>], made; null when it cannot be.
char* dataFolder(char* path, const char* subfolder, const char* company) {
  if (!company || !company[0]) company = appDefaultCompany;
  std::string base = dataHome();
  // The base is made with all its parents, because makeDir below adds just one level at a time.
  if (base.empty() || !makeDirs(base)) return nullptr;
  std::string companyDir, dir;
  try {
    companyDir = base + "/" + fsToSysName(company);
    dir = subfolder ? companyDir + "/" + fsToSysName(subfolder) : companyDir;
  } catch (const KTException&) {
    return nullptr;
  }
  std::string text = bufferText(dir);
  // The text is checked first, so a path that does not fit leaves no company folder behind. The
  // company folder must come before the subfolder inside it.
  if (text.empty() || !makeDir(companyDir) || (subfolder && !makeDir(dir)) || !isDir(dir))
    return nullptr;
  // The caller's buffer is written only here, so it is unchanged when the answer is null.
  std::memcpy(path, text.c_str(), text.size() + 1);
  return path;
}

}  // namespace

char* appDataDir(char* path, const char* subfolder, const char* company) {
  if (!path || !subfolder || !subfolder[0]) return nullptr;
  return dataFolder(path, subfolder, company);
}

char* appCompanyDir(char* path, const char* company) {
  return path ? dataFolder(path, nullptr, company) : nullptr;
}

char* appMyDocumentsDir(char* path) {
  if (!path) return nullptr;
  path[0] = '\0';
  std::string dir = userDocumentsDir();
  // A folder named in the user-dirs file is taken without a check that it exists; the Documents
  // fallback has to exist.
  if (dir.empty()) {
    std::string home = homeDir();
    if (home.empty() || !isDir(home + "/Documents")) return nullptr;
    dir = home + "/Documents";
  }
  std::string text = bufferText(dir);
  if (text.empty()) return nullptr;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return path;
}
