#include "sys/ktlhost.h"

#include <dirent.h>
#include <strings.h>

#include <atomic>

#include "files/fsname.h"

namespace {

std::atomic<KtlHostMessageFn> hostHook{nullptr};

// The name the last successful test found, for the search that ran it.
thread_local std::string foundName;

// The entry of the directory that matches the base name in any case.
bool findAnyCase(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) != 0) continue;
    foundName = slash == std::string::npos ? std::string(e->d_name) : dir + e->d_name;
    found = true;
    break;
  }
  closedir(d);
  return found;
}

// The host answers above 0 for a file it has, below 0 for one it has not
// (the disk is not asked), 0 to leave it to the disk.
bool existsForHost(const char* path) {
  const intptr_t answer = ktlHostMessage(kKtlMsgFileExists, const_cast<char*>(path));
  if (answer < 0) return false;
  if (answer > 0 || fsExists(path)) {
    foundName = path;
    return true;
  }
  return findAnyCase(path);
}

}  // namespace

KtlHostMessageFn ktlSetHostMessageHook(KtlHostMessageFn hook) { return hostHook.exchange(hook); }

intptr_t ktlHostMessage(int32_t code, void* data) {
  const KtlHostMessageFn hook = hostHook.load();
  return hook ? hook(code, data) : 0;
}

int ktlFindFileHost(std::string& out, const char* name, const char* dirList, const char* defExt,
                    bool tryPlainName) {
  std::string candidate;
  if (!fsSearchPath(candidate, name, dirList, defExt, tryPlainName, existsForHost)) return 0;
  out = foundName;
  return 1;
}
