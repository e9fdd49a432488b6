/*
 * Decides whether a name may be taken as the choice, and keeps the folder restriction that this
 * depends on. The mode and folder list are shared by all callers and stay until the next
 * fileSelSetRestrict. fileSelAccept checks the form of a name first, then the restriction through
 * fileSelAllowed, and last whether it is a folder.
 */
#include "ui/data/choose/fileaccept.h"

#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>
#include "ui/data/files/termfiles.h"

namespace {

constexpr char kBtrvPrefix[] = "btrv:";

int restrictMode = 0;
std::vector<std::string> allowed;

// The real path of a folder with a trailing "/"; empty when it has none.
std::string realFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  // realpath fails for a folder that does not exist, and the empty result makes fileSelAllowed
  // refuse it.
  if (!realpath(folder.empty() ? "." : folder.c_str(), buffer)) return "";
  std::string out = buffer;
  // The closing slash makes the prefix test stop at a folder border: "/data/" is no prefix of
  // "/database/".
  if (out.back() != '/') out += '/';
  return out;
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void fileSelSetRestrict(int mode, const char* folders) {
  restrictMode = mode == 1 || mode == 2 ? mode : 0;
  allowed.clear();
  std::string list = folders ? folders : "";
  std::size_t start = 0;
  while (start <= list.size()) {
    // Without a further ';' the end is the list's size, and start then passes it and ends the
    // loop. "a;;b" gives two folders.
    const std::size_t end = std::min(list.find(';', start), list.size());
    std::string one = list.substr(start, end - start);
    for (char& c : one)
      if (c == '\\') c = '/';
    if (!one.empty()) allowed.push_back(one);
    start = end + 1;
  }
}

bool fileSelAllowed(const std::string& path) {
  if (restrictMode == 0) return true;
  const std::string folder = realFolder(folderOf(path));
  if (folder.empty()) return false;
  for (const std::string& one : allowed) {
    const std::string root = realFolder(one);
    if (root.empty()) continue;
    // "/data/in/" passes under "/data/" in mode 2 but not in mode 1.
    if (restrictMode == 1 ? folder == root : folder.compare(0, root.size(), root) == 0)
      return true;
  }
  return false;
}

int fileSelRestrictMode() { return restrictMode; }

std::size_t fileSelAllowedCount() { return allowed.size(); }

std::string fileSelFirstAllowed() { return allowed.empty() ? "" : realFolder(allowed.front()); }

bool fileSelAccept(const std::string& name, bool fileMode, std::string* selection, bool remote) {
  if (name.size() >= sizeof kBtrvPrefix - 1 &&
      strncasecmp(name.c_str(), kBtrvPrefix, sizeof kBtrvPrefix - 1) == 0) {
    if (!fileSelAllowed(name.substr(sizeof kBtrvPrefix - 1))) return false;
    if (selection) *selection = name;
    return true;
  }
  if (name.empty() || name.back() == '/') return false;
  const std::size_t slash = name.find_last_of('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.find_first_of("*?:") != std::string::npos || last.find("..") != std::string::npos)
    return false;
  if (!remote && !fileSelAllowed(name)) return false;
  if (fileMode && (remote ? termIsDirectory(("$" + name).c_str()) : isFolder(name))) {
    // Refused, yet with the selection set: the trailing slash tells the caller that the name was a
    // folder.
    if (selection) *selection = name + "/";
    return false;
  }
  if (selection) *selection = name;
  return true;
}
