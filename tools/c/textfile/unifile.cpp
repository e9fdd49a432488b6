#include "textfile/unifile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cpbinding.h"
#include "files/fssysname.h"

namespace {

// The deny-write request is an open-file-description lock on the whole
// file: a read lock for a reading mode, a write lock otherwise, so a second
// deny-write holder that would write fails, in this process or another.
bool lockAgainstWriters(int fd, int32_t mode) {
  struct flock lock = {};
  lock.l_type = mode == ufRead ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int openFlags(int32_t mode) {
  switch (mode) {
    case ufWrite:
      return O_WRONLY | O_CREAT;
    case ufAppend:
      return O_RDWR | O_CREAT;
    case ufReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

}  // namespace

TUniFile::~TUniFile() { closeFile(); }

bool TUniFile::open(const char* name, int32_t mode, bool denyWrite, size_t bufferSize, int* err) {
  closeFile();
  std::string path = cpMapperBound() ? fsCpToUtf8(name, programCodePage()) : std::string(name);
  fd_ = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
  // A new file is emptied only once the lock is held: a file another holder
  // keeps is left as it is.
  bool locked = fd_ >= 0 && (!denyWrite || lockAgainstWriters(fd_, mode));
  if (fd_ >= 0 && (!locked || (mode == ufWrite && ::ftruncate(fd_, 0) != 0))) {
    int saved = locked ? errno : EACCES;
    rawClose();
    errno = saved;
  }
  if (fd_ < 0) {
    if (err) *err = errno;
    return fail(0);
  }
  return adopt(fd_, mode, bufferSize);
}

bool TUniFile::adopt(int fd, int32_t mode, size_t bufferSize) {
  closeFile();
  fd_ = fd;
  if (!setUp(mode, bufferSize)) {
    int saved = errno;
    closeFile();
    rawClose();
    errno = saved;
    return fail(0);
  }
  return true;
}

int TUniFile::rawRead(void* buffer, int size) {
  ssize_t n;
  do n = ::read(fd_, buffer, static_cast<size_t>(size));
  while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int TUniFile::rawWrite(const void* buffer, int size) {
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

void TUniFile::rawClose() {
  if (fd_ != -1) ::close(fd_);
  fd_ = -1;
}

bool TUniFile::rawSeek(int64_t offset, int origin) {
  return ::lseek(fd_, static_cast<off_t>(offset), origin) != -1;
}

bool TUniFile::rawTruncate(int64_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) != -1;
}

bool TUniFile::rawCommit() { return ::fsync(fd_) == 0; }
