// Whole small files read and written under byte-range locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "appdata/appdata.h"
#include "core/ktexception.h"
#include "files/fssysname.h"

namespace {

int openSys(const char* name, int flags) {
  if (!name) return -1;
  try {
    // The mode counts only when O_CREAT makes the file, and the process umask still applies to it.
    return open(fsToSysName(name).c_str(), flags | O_CLOEXEC, 0666);
  } catch (const KTException&) {
    return -1;
  }
}

// Locks (or, with F_UNLCK, unlocks) bytes 0 to size - 1.  A lock of no
// bytes is nothing: the system would take a length of 0 as the whole file.
bool lockBytes(int fd, short type, int32_t size, bool wait) {
  if (size <= 0) return true;
  // Open-file-description locks require l_pid to be 0, which the empty initialiser provides.
  struct flock lk = {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = size;
  int rc;
  // Only a waiting call is repeated after a signal; one that does not wait reports any failure at
  // once.
  do rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lk);
  while (rc == -1 && errno == EINTR && wait);
  return rc == 0;
}

// Short reads are continued. End of file before n bytes is a failure, so a file that shrank after
// its size was taken is not returned in part.
bool readAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int fileReadLocked(const char* name, void** data, int32_t* size) {
  *data = nullptr;
  *size = 0;
  int fd = openSys(name, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size > INT32_MAX) {
    close(fd);
    return -1;
  }
  int32_t n = static_cast<int32_t>(st.st_size);
  if (!lockBytes(fd, F_RDLCK, n, true)) {
    close(fd);
    return -1;
  }
  // An empty file still gets a block of one byte, so success always comes with a non-null pointer.
  char* block = static_cast<char*>(std::malloc(n > 0 ? n : 1));
  bool ok = block && readAll(fd, block, static_cast<size_t>(n));
  lockBytes(fd, F_UNLCK, n, false);
  close(fd);
  if (!ok) {
    std::free(block);
    return -1;
  }
  *data = block;
  *size = n;
  return 0;
}

int fileWriteLocked(const char* name, const void* data, int32_t size) {
  // O_TRUNC is left out because it would empty the file before the lock is held. The ftruncate
  // after the write removes what is left of a longer old content.
  int fd = openSys(name, O_WRONLY | O_CREAT);
  if (fd < 0) return -1;
  bool ok = size >= 0 && (size == 0 || data) && lockBytes(fd, F_WRLCK, size, false);
  if (ok) {
    ok = writeAll(fd, static_cast<const char*>(data), static_cast<size_t>(size)) &&
         ftruncate(fd, size) == 0;
    lockBytes(fd, F_UNLCK, size, false);
  }
  close(fd);
  return ok ? 0 : -1;
}
