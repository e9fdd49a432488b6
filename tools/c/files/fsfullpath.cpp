/*
 * Builds an absolute path from the text of a name and copies it to the caller's buffer, or to a
 * malloc'ed block that the caller has to free.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/fsapi.h"
#include "files/fssysname.h"

namespace {

std::string currentDir() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means that the buffer is too small, so it is doubled; other errors would not go away
    // with more room.
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return fsFromSysText(buf.data());
}

// Joins the name to the current directory unless it is absolute, then drops
// "." and empty parts and lets ".." take away the part before it.
std::string absolute(const char* name) {
  std::string path = name ? name : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  // A null or empty name becomes the current directory and a '/', whose empty last part is dropped
  // below.
  if (path.empty() || path[0] != '/') path = currentDir() + "/" + path;
  std::vector<std::string> parts;
  for (size_t from = 0; from <= path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    if (part == "..") {
      // At the root there is nothing to take away, so "/../x" gives "/x", while "/a/./b/../c"
      // gives "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

char* fsFullPath(char* out, const char* name, size_t outSize) {
  std::string path = absolute(name);
  if (!out) {
    out = static_cast<char*>(std::malloc(path.size() + 1));
    if (!out) return nullptr;
  } else if (path.size() + 1 > outSize) {
    // The terminator counts: "/a/b" needs an outSize of 5.
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return out;
}
