// The search and read-only open of a dictionary file.
#include <dirent.h>
#include <strings.h>

#include <string>

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvmaint.h"
#include "btrv/dict/dictload.h"
#include "btrv/dict/dictrec.h"
#include "files/fsname.h"

namespace {

constexpr int32_t kStatusFileNotFound = 12;
constexpr int32_t kReadOnly = -2;

// A name of the candidate's directory that matches its base in any case.
bool existsInAnyCase(const char* path) {
  // The exact name is tried first, which saves reading the directory. Otherwise only the last part
  // may differ in case; the directory itself must be spelled as it is on disk.
  if (btrvPathExists(path)) return true;
  std::string dir, base, ext;
  fsSplitPath(path, &dir, &base, &ext);
  base += ext;
  // A path without a directory means the current one, which opendir needs spelled as ".".
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

BtrvFile* dictOpenFile(const char* name, const char* dirs, std::string* opened) {
  // opened must not be null: the search writes the found path there and the open below reads it
  // back.
  if (!fsSearchPath(*opened, name, dirs, ".def", true, existsInAnyCase)) {
    btrvRefuseNamed(kBtrvOpOpen, kStatusFileNotFound, name);
    return nullptr;
  }
  BtrvFile* file = nullptr;
  // The status is not checked here; callers learn of a failed open from the null file.
  btrvOpen(&file, opened->c_str(), kReadOnly, kDictRecordLen, kDictKeyLen, kDictKeyByName, nullptr,
           nullptr, nullptr, nullptr);
  return file;
}
