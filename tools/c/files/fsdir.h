// Directory scan with attribute flags, a wildcard mask and a filter.
//
// Flags: 1 directories whose names match the mask, 2 files whose names
// match, 8 all directories, 16 all files.  With 8 or 16 the whole directory
// is listed and the mask applied here; otherwise the pattern goes to the find
// functions as given and the mask is applied once more.  The entries "." and
// ".." are listed like any directory.  The filter, when given, sees each
// entry that passed the flags and the mask; a non-zero answer skips it.
// Names are in the current code page; times are seconds.
#pragma once

#include <cstdint>
#include <string>

#include "files/fsapi.h"

struct DirScan;
typedef int (*DirFilterFn)(DirScan* scan);

struct DirScan {
  // The current entry.
  std::string name;
  std::string fullPath;
  uint16_t mode;  // 0x4000 directory, permission bits
  int32_t size32;  // 0 for files of 2 GiB and more
  int64_t size;
  int64_t atime, ctime, mtime;

  // The find state.
  FsFind32i64 find;
  intptr_t handle;
  DirFilterFn filter;
  int flags;
  std::string dir;   // the directory of the scan, with its trailing '/'
  std::string mask;  // name and extension of the pattern
};

enum {
  kDirMatchingDirs = 1,
  kDirMatchingFiles = 2,
  kDirAllDirs = 8,
  kDirAllFiles = 16,
};

// Null when nothing is accepted, the pattern finds nothing, or memory runs
// out (errno ENOMEM).
DirScan* fsDirOpen(const char* pattern, int flags, DirFilterFn filter);
// 0 on the next accepted entry, -1 after the last.
int fsDirNext(DirScan* scan);
void fsDirClose(DirScan* scan);
