/*
 * Maps a suite name to a Linux file name, tries the candidate places in turn and hands the first
 * hit to the dynamic loader. Loading and finding a loaded library share one search and differ only
 * in the RTLD_NOLOAD flag. The error text is kept per thread: each search clears it, and a failed
 * open or symbol lookup fills it, so read it before the next search on that thread.
 */
#include "osmodule.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

thread_local std::string lastError;

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first call;
// RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later.
void* openPath(const std::string& path, int flags = 0) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | flags);
  if (!h) {
    const char* e = ::dlerror();
    lastError = e ? e : "cannot load " + path;
  }
  return h;
}

// Opens the library from the first of the search places that holds it.
void* openFromSearch(std::string_view suiteName, int flags) {
  lastError.clear();
  std::string file = osModuleFileName(suiteName);
  if (file.find('/') != std::string::npos) return openPath(file, flags);

  std::string here = osModuleDirOf(reinterpret_cast<const void*>(&osModuleLoad));
  // A file found here settles the search: if it fails to load, that error is the answer and the
  // later places are not tried.
  if (!here.empty() && isFile(here + "/" + file)) return openPath(here + "/" + file, flags);
  if (const char* exeDir = std::getenv("KTEXEDIR"); exeDir && *exeDir) {
    std::string path = std::string(exeDir) + "/" + file;
    if (isFile(path)) return openPath(path, flags);
  }
  // The system loader's own search: LD_LIBRARY_PATH, the run paths and the
  // cache; a bare name never makes it look in the current directory.
  return openPath(file, flags);
}

}  // namespace

std::string osModuleFileName(std::string_view suiteName) {
  std::string_view dir, base = suiteName;
  if (auto slash = suiteName.find_last_of("/\\"); slash != std::string_view::npos) {
    dir = suiteName.substr(0, slash + 1);
    base = suiteName.substr(slash + 1);
  }
  std::string out(dir);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (endsWith(base, ".so") || base.find(".so.") != std::string_view::npos) {
    out += base;
    return out;
  }
  // Only the last extension goes: "gate.v2.dll" becomes "libgate.v2.so". A dot in first place does
  // not count as the start of an extension.
  if (auto dot = base.find_last_of('.'); dot != std::string_view::npos && dot > 0)
    base = base.substr(0, dot);
  if (base.substr(0, 3) != "lib") out += "lib";
  out += base;
  out += ".so";
  return out;
}

std::string osModuleDirOf(const void* address) {
  Dl_info info;
  if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::string path = info.dli_fname;
  // The main program may be reported by its bare name; /proc knows the path.
  if (path.find('/') == std::string::npos) {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    path.assign(buf, static_cast<size_t>(n));
  }
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void* osModuleLoad(std::string_view suiteName) { return openFromSearch(suiteName, 0); }

void* osModuleFindLoaded(std::string_view suiteName) {
  // With RTLD_NOLOAD a hit still raises the library's reference count, so the caller owes one
  // osModuleFree.
  return openFromSearch(suiteName, RTLD_NOLOAD);
}

std::string osModulePath(void* module) {
  struct link_map* map = nullptr;
  if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

void* osModuleSymbol(void* module, const char* name) {
  if (!module) return nullptr;
  ::dlerror();
  void* sym = ::dlsym(module, name);
  // A null address counts as a failure; the dlerror call before the lookup discards stale text, so
  // the message belongs to this lookup.
  if (!sym) {
    const char* e = ::dlerror();
    lastError = e ? e : std::string("no entry ") + name;
  }
  return sym;
}

void osModuleFree(void* module) {
  if (module) ::dlclose(module);
}

const std::string& osModuleError() { return lastError; }
