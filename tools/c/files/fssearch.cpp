/*
 * Turns a name and a ';'-list of directories into a path. fsQualify takes the first directory
 * without looking at the disk, while fsSearchPath tries the candidates in list order until one
 * passes the test. Both add the default extension first and leave names that are rooted or have a
 * directory out of the joining.
 */
#include <cstring>
#include <string>

#include "files/fsname.h"

namespace {

// Only the part after the last slash counts, so "a.b/c" has no extension.
bool hasExtension(const char* name) { return std::strchr(fsFileName(name), '.') != nullptr; }

std::string withExtension(const char* name, const char* defExt) {
  std::string out = name ? name : "";
  // The default extension is added as given and has to bring its own dot.
  if (defExt && !hasExtension(out.c_str())) out += defExt;
  return out;
}

// One list element made into a candidate for the name: a "btrv:" element is
// a template, an empty one stands for the name itself.
std::string candidate(const std::string& element, const std::string& name) {
  if (fsIsBtrvName(element.c_str())) return fsMakePath(element.c_str(), name.c_str(), nullptr);
  std::string out = element;
  fsAddSlash(out);
  out += name;
  fsNormSlashes(out);
  return out;
}

}  // namespace

std::string fsQualify(const char* name, const char* dirList, const char* defExt) {
  std::string out = withExtension(name, defExt);
  // "x" with the list "d1;d2" and the extension ".dat" becomes "d1/x.dat".
  if (dirList && *dirList && !fsIsRooted(out.c_str()) && !fsHasDir(out.c_str())) {
    const char* semi = std::strchr(dirList, ';');
    std::string first = fsTrim(semi ? std::string(dirList, semi) : std::string(dirList));
    if (fsIsBtrvName(first.c_str())) return fsMakePath(first.c_str(), out.c_str(), nullptr);
    out = candidate(first, out);
  }
  fsNormSlashes(out);
  return out;
}

int fsSearchPath(std::string& out, const char* name, const char* dirList, const char* defExt,
                 bool testFirst, FsTestFn test) {
  std::string list = dirList ? dirList : "";
  std::string file = withExtension(name, defExt);
  fsNormSlashes(file);
  auto accept = [&](const std::string& path) {
    // The output is written only on success, so a search that fails leaves the caller's text as it
    // was.
    if (test && !test(path.c_str())) return false;
    out = path;
    return true;
  };
  if (fsIsRooted(file.c_str()) || fsHasDir(file.c_str()) || list.empty()) return accept(file);
  if (testFirst && accept(file)) return 1;
  for (size_t from = 0;;) {
    size_t semi = list.find(';', from);
    bool last = semi == std::string::npos;
    std::string element = fsTrim(list.substr(from, last ? std::string::npos : semi - from));
    // An empty element at the end closes the search, but one in between stands for the bare name:
    // "d1;;d2" tries "d1/x", "x" and "d2/x" for the name "x".
    if (element.empty() && last) return 0;
    if (accept(element.empty() ? file : candidate(element, file))) return 1;
    if (last) return 0;
    from = semi + 1;
  }
}

int fsSearchExisting(std::string& out, const char* name, const char* dirList, const char* defExt,
                     bool testFirst) {
  return fsSearchPath(out, name, dirList, defExt, testFirst, fsExists);
}
