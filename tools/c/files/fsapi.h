// File and environment functions taking names in the current code page.
//
// Each behaves as the POSIX call it wraps, results and errno alike, after the
// name has crossed to the system (files/fssysname.h); names that come back
// (found files, full paths, environment values) are converted back.
// fsSOpen takes POSIX open flags; share flags have no equivalent here and are
// ignored.  fsGetEnv's answer stays valid until the next fsGetEnv; it and the
// find functions' record are process-wide, for one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Stat records: mode holds the directory bit 0x4000, the regular-file bit
// 0x8000 and the permission bits.
struct FsStat {  // 64-bit times, 32-bit size (0 for files of 2 GiB and more)
  uint16_t mode;
  int32_t size;
  int64_t atime, mtime, ctime;
};
struct FsStat64 {  // 64-bit times and size
  uint16_t mode;
  int64_t size;
  int64_t atime, mtime, ctime;
};
struct FsStat32i64 {  // 32-bit times, 64-bit size
  uint16_t mode;
  int64_t size;
  int32_t atime, mtime, ctime;
};

// Find records: attrib has 0x10 for a directory; name in the current code
// page.
enum { kFsAttrSubdir = 0x10 };
struct FsFind64i32 {
  uint32_t attrib;
  int64_t timeCreate, timeAccess, timeWrite;
  int32_t size;
  char name[260];
};
struct FsFind32i64 {
  uint32_t attrib;
  int32_t timeCreate, timeAccess, timeWrite;
  int64_t size;
  char name[260];
};

const char* fsGetEnv(const char* name);
int fsPutEnv(const char* nameValue);
// The absolute form of the name (the current directory when null), "." and
// ".." resolved by the text alone, so the file need not exist.  Into out when
// it holds the result, else null with ERANGE; a malloc'ed block when out is
// null.
char* fsFullPath(char* out, const char* name, size_t outSize);
int fsStat(const char* name, FsStat* st);
int fsStat64(const char* name, FsStat64* st);
int fsStat32i64(const char* name, FsStat32i64* st);
// times[0] access, times[1] modification; null sets both to now.
int fsUtime(const char* name, const int64_t* times);
FILE* fsFopen(const char* name, const char* mode);
int fsAccess(const char* name, int mode);
int fsAccessS(const char* name, int mode);
int fsSOpen(const char* name, int flags, int share, int permission);
FILE* fsFdopen(int fd, const char* mode);
int fsUnlink(const char* name);
int fsRename(const char* oldName, const char* newName);
int fsMkDir(const char* name);
int fsRmDir(const char* name);

// Directory search by a pattern "dir/mask"; the mask's '*' and '?' match as
// fsWildMatch does, and "*.*" matches every name.  Returns a handle or -1
// (errno ENOENT when nothing matches).
intptr_t fsFindFirst64i32(const char* pattern, FsFind64i32* rec);
int fsFindNext64i32(intptr_t handle, FsFind64i32* rec);
intptr_t fsFindFirst32i64(const char* pattern, FsFind32i64* rec);
int fsFindNext32i64(intptr_t handle, FsFind32i64* rec);
int fsFindClose(intptr_t handle);

// 0 when the name matches the mask ('*' any run, '?' any one character,
// letters compared upper-cased in the current code page), non-zero otherwise.
int fsWildMatch(const char* mask, const char* name);
// The folder for temporary files, ending in '/': TMP, or TEMP only when TMP
// is not set at all, or TMPDIR likewise; a value that is empty or names
// nothing gives /tmp.
std::string fsTempFolder();

// Writes an empty name and returns out.
char* fsNoPath(char* out);
