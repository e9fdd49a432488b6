/*
 * Offers file and environment calls that convert their names and texts to the system's form, run
 * the matching C library or POSIX call and reduce its outcome to a status, descriptor, stream or
 * text. The stat functions differ: they take their names through statName, and one template fills
 * all three record layouts. Null names are refused before any conversion.
 */
#include "files/fsapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/cpbinding.h"
#include "files/fssysname.h"

namespace {

// Unbound, the stat functions take names in the process's OEM code page,
// unlike the other functions, which pass them unchanged.
std::string statName(const char* name) {
  if (cpMapperBound()) return fsToSysName(name);
  std::string out = fsCpToUtf8(name, cpLcOem);
  fsSysSlashes(out);
  return out;
}

template <typename Rec>
int statInto(const char* name, Rec* rec) {
  struct stat st;
  if (!name || !rec) {
    errno = EINVAL;
    return -1;
  }
  if (::stat(statName(name).c_str(), &st) != 0) return -1;
  rec->mode = static_cast<uint16_t>(st.st_mode & 0xFFFF);
  // A 32-bit size field cannot hold more than INT32_MAX bytes, so a larger file reports size 0
  // while the call still succeeds.
  if constexpr (sizeof rec->size == 4)
    rec->size = st.st_size > INT32_MAX ? 0 : static_cast<int32_t>(st.st_size);
  else
    rec->size = st.st_size;
  using Time = decltype(rec->atime);
  rec->atime = static_cast<Time>(st.st_atime);
  rec->mtime = static_cast<Time>(st.st_mtime);
  rec->ctime = static_cast<Time>(st.st_ctime);
  return 0;
}

}  // namespace

const char* fsGetEnv(const char* name) {
  // The returned pointer refers to this one shared string, so the next successful call overwrites
  // it; callers must copy what they keep, and threads must not call this at the same time.
  static std::string result;
  if (!name) return nullptr;
  const char* value = std::getenv(fsToSysText(name).c_str());
  if (!value) return nullptr;
  result = fsFromSysText(value);
  return result.c_str();
}

int fsPutEnv(const char* nameValue) {
  if (!nameValue) return -1;
  std::string text = fsToSysText(nameValue);
  // The first equals sign splits the text, so "A=b=c" sets A to "b=c".
  auto eq = text.find('=');
  if (eq == 0 || eq == std::string::npos) return -1;
  std::string name = text.substr(0, eq);
  // An empty value removes the variable, as the suite's programs expect.
  if (eq + 1 == text.size()) return ::unsetenv(name.c_str()) == 0 ? 0 : -1;
  return ::setenv(name.c_str(), text.c_str() + eq + 1, 1) == 0 ? 0 : -1;
}

int fsStat(const char* name, FsStat* st) { return statInto(name, st); }
int fsStat64(const char* name, FsStat64* st) { return statInto(name, st); }
int fsStat32i64(const char* name, FsStat32i64* st) { return statInto(name, st); }

int fsUtime(const char* name, const int64_t* times) {
  if (!name) return -1;
  struct timespec ts[2];
  for (int i = 0; i < 2; ++i) {
    ts[i].tv_sec = times ? static_cast<time_t>(times[i]) : 0;
    // Without times both stamps become the current time, and tv_sec is ignored; otherwise times[0]
    // is the access and times[1] the modification time, in whole seconds.
    ts[i].tv_nsec = times ? 0 : UTIME_NOW;
  }
  return ::utimensat(AT_FDCWD, fsToSysName(name).c_str(), ts, 0) == 0 ? 0 : -1;
}

FILE* fsFopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(fsToSysName(name).c_str(), fsToSysText(mode).c_str());
}

int fsAccess(const char* name, int mode) { return fsAccessS(name, mode) == 0 ? 0 : -1; }

int fsAccessS(const char* name, int mode) {
  // Sets errno and answers the same code, so fsAccess can turn it into -1.
  if (!name) return errno = EINVAL;
  return ::access(fsToSysName(name).c_str(), mode) == 0 ? 0 : errno;
}

// The share mode has no effect; permission counts only when flags ask for the file to be created.
int fsSOpen(const char* name, int flags, int /*share*/, int permission) {
  if (!name) return -1;
  return ::open(fsToSysName(name).c_str(), flags, permission);
}

FILE* fsFdopen(int fd, const char* mode) {
  return mode ? ::fdopen(fd, fsToSysText(mode).c_str()) : nullptr;
}

int fsUnlink(const char* name) { return name && ::unlink(fsToSysName(name).c_str()) == 0 ? 0 : -1; }

int fsRename(const char* oldName, const char* newName) {
  if (!oldName || !newName) return -1;
  return std::rename(fsToSysName(oldName).c_str(), fsToSysName(newName).c_str()) == 0 ? 0 : -1;
}

int fsMkDir(const char* name) {
  // The process's umask still takes bits away from 0777.
  return name && ::mkdir(fsToSysName(name).c_str(), 0777) == 0 ? 0 : -1;
}

int fsRmDir(const char* name) { return name && ::rmdir(fsToSysName(name).c_str()) == 0 ? 0 : -1; }

// Answers an empty string in the caller's buffer, which must hold at least one byte.
char* fsNoPath(char* out) {
  *out = '\0';
  return out;
}
