/*
 * Keeps the files behind large-object columns and does all reading, writing and deleting of them.
 * AddTempFile makes a file and records its device and inode; reads and writes then go through
 * ktdOpenLobFile, which opens by name and checks the result against that record. The file is
 * opened anew for each read and each writer, so the read position lives in the record, not in a
 * descriptor.
 */
#include "ktdlobfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "dbcommon.h"
#include "ktdtrace.h"

namespace {

// A descriptor closed however the caller leaves.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// The pointer stays valid while other columns are added, since map nodes do not move; DeleteAll
// ends it.
KTDLobFile* KTDLobFiles::Find(int32_t column) {
  auto it = files_.find(column);
  return it == files_.end() ? nullptr : &it->second;
}

KTDLobFile& KTDLobFiles::Add(int32_t column, KTDLobFile record) {
  return files_.try_emplace(column, std::move(record)).first->second;
}

KTDLobFile* KTDLobFiles::AddTempFile(int32_t column, bool rewrite, const char* group,
                                     const char* op, const char* format) {
  // The name is a heap string that must be released with free once copied.
  char* made = makeTempFileName();
  if (made == nullptr) return nullptr;
  KTDLobFile record;
  record.name = made;
  std::free(made);
  ktdTrace(__FILE__, __LINE__, group, op, 4, format, record.name.c_str());
  record.owned = true;
  record.rewrite = rewrite;
  if (KTDLobFile* had = Find(column)) {
    // The column had a record already: the new file is not needed.
    ::unlink(record.name.c_str());
    return had;
  }
  // The file is recorded even when it is not what was made, so that it goes.
  record.anchor = ::open(record.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // The identity is taken only from an empty regular file of this user. Otherwise inode stays 0,
  // and ktdOpenLobFile refuses the record.
  if (record.anchor >= 0 && ::fstat(record.anchor, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid() && st.st_size == 0) {
    record.device = st.st_dev;
    record.inode = st.st_ino;
  }
  return &Add(column, record);
}

void KTDLobFiles::DeleteAll() {
  for (const auto& [column, record] : files_) {
    if (record.anchor >= 0) ::close(record.anchor);
    // Client and driver files have owned false and only lose their record.
    if (record.name.empty() || !record.owned) continue;
    ::unlink(record.name.c_str());
    ktdTrace(__FILE__, __LINE__, "BLOB", "Delete", 4, "Filename: %s", record.name.c_str());
  }
  files_.clear();
  written_.clear();
}

// The caller owns the returned descriptor. The checks use fstat on the open file rather than the
// name, so the file checked is the file used.
int ktdOpenLobFile(const KTDLobFile& record, int flags) {
  if (record.name.empty()) return -1;
  const int fd = ::open(record.name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (fits && record.owned)
    fits = record.inode != 0 && st.st_dev == record.device && st.st_ino == record.inode;
  if (fits) return fd;
  ::close(fd);
  return -1;
}

// With 100 bytes in the file, position 60 and *length 30, this delivers 30 bytes, moves the
// position to 90 and sets *length to 40. A null buffer only asks what is left. On failure the
// position and *length are unchanged.
bool ktdReadLobFile(KTDLobFile& record, void* buffer, int32_t* length) {
  Descriptor file{ktdOpenLobFile(record, O_RDONLY)};
  if (file.fd < 0) return false;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return false;
  const int64_t remaining = st.st_size > record.readPosition ? st.st_size - record.readPosition : 0;
  const size_t wanted = buffer != nullptr && *length > 0 ? size_t(*length) : 0;
  size_t got = 0;
  auto* at = static_cast<unsigned char*>(buffer);
  while (got < wanted) {
    const ssize_t n = ::pread(file.fd, at + got, wanted - got, off_t(record.readPosition + got));
    if (n < 0) return false;
    // The file ended early; what was read so far still counts.
    if (n == 0) break;
    got += size_t(n);
  }
  record.readPosition += int64_t(got);
  *length = remaining > INT32_MAX ? INT32_MAX : int32_t(remaining);
  return true;
}

KTDLobWriter::KTDLobWriter(const KTDLobFile& record, bool replace)
    : fd_(ktdOpenLobFile(record, O_WRONLY | O_APPEND)) {
  // Emptied only once it is known to be the right file.
  if (fd_ >= 0 && replace && ::ftruncate(fd_, 0) != 0) {
    ::close(fd_);
    // Makes Ok() false, and the destructor then has nothing to close.
    fd_ = -1;
  }
}

KTDLobWriter::~KTDLobWriter() {
  if (fd_ >= 0) ::close(fd_);
}

// Loops because write may take only part of the data. After false, some of it may already be in
// the file.
bool KTDLobWriter::Write(const void* data, size_t length) {
  const auto* at = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd_, at, length);
    if (n <= 0) return false;
    at += n;
    length -= size_t(n);
  }
  return true;
}
