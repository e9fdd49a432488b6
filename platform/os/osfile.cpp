/*
 * Opens a path as a stream only if it is a regular file, and creates a file under a temporary name
 * before renaming it over the old one.
 */
#include "os/osfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* osOpenRegularFile(const std::string& path, const char* mode) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  FILE* file = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

int osCreateReplacing(const std::string& path) {
  std::string fresh = path + ".XXXXXX";
  const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // umask reports the mask only by setting one, so it is restored at once. mkostemp creates the
  // file as 0600; a mask of 022 makes it 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}
