/*
 * Walks one directory through the find functions and offers the entries that pass the flags, the
 * mask and the filter. fsDirOpen returns with the first accepted entry already in the record, so a
 * caller reads it before calling fsDirNext. Both calls go through accept, which overwrites the
 * entry fields of the same DirScan. The scan owns the find handle until fsDirClose.
 */
#include "files/fsdir.h"

#include <cerrno>
#include <climits>
#include <new>

#include "files/fsname.h"

namespace {

const uint16_t kModeDir = 0x4000;

bool accept(DirScan* s) {
  bool isDir = s->find.attrib & kFsAttrSubdir;
  int wantMatching = isDir ? kDirMatchingDirs : kDirMatchingFiles;
  int wantAll = isDir ? kDirAllDirs : kDirAllFiles;
  if (!(s->flags & (wantMatching | wantAll))) return false;
  s->name = s->find.name;
  // A kind listed in full skips the mask: with flags 8 and 2 together every directory passes,
  // while files must still match.
  if (!s->mask.empty() && s->mask != "*.*" && !(s->flags & wantAll) &&
      fsWildMatch(s->mask.c_str(), s->name.c_str()))
    return false;
  s->fullPath = fsMakePath(s->dir.c_str(), s->name.c_str(), nullptr);
  FsStat32i64 st;
  if (fsStat32i64(s->fullPath.c_str(), &st) == 0) {
    s->mode = st.mode;
    s->size = st.size;
    s->atime = st.atime;
    s->ctime = st.ctime;
    s->mtime = st.mtime;
  } else {
    // When the stat call fails, the find record fills in, its write time standing for all three
    // times.
    s->mode = isDir ? kModeDir : 0;
    s->size = s->find.size;
    s->atime = s->ctime = s->mtime = s->find.timeWrite;
  }
  s->size32 = s->size > INT32_MAX ? 0 : static_cast<int32_t>(s->size);
  return !s->filter || s->filter(s) == 0;
}

}  // namespace

DirScan* fsDirOpen(const char* pattern, int flags, DirFilterFn filter) {
  std::string search = "*.*", dir, mask;
  if (pattern) {
    std::string base, ext;
    fsSplitPath(pattern, &dir, &base, &ext);
    mask = base + ext;
    search = flags & (kDirAllDirs | kDirAllFiles) ? dir + "*.*" : std::string(pattern);
  }
  FsFind32i64 find;
  intptr_t handle = fsFindFirst32i64(search.c_str(), &find);
  if (handle == -1) return nullptr;
  auto* scan = new (std::nothrow) DirScan{};
  if (!scan) {
    fsFindClose(handle);
    errno = ENOMEM;
    return nullptr;
  }
  scan->find = find;
  scan->handle = handle;
  scan->filter = filter;
  scan->flags = flags;
  scan->dir = dir;
  scan->mask = mask;
  // The find already stands on its first entry, which would be lost if the scan moved on before
  // testing it.
  if (accept(scan) || fsDirNext(scan) == 0) return scan;
  fsDirClose(scan);
  return nullptr;
}

int fsDirNext(DirScan* scan) {
  while (fsFindNext32i64(scan->handle, &scan->find) == 0)
    if (accept(scan)) return 0;
  return -1;
}

void fsDirClose(DirScan* scan) {
  if (!scan) return;
  fsFindClose(scan->handle);
  delete scan;
}
