// Block copies: to the terminal, from it, and between local files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "files/fsname.h"
#include "files/fssysname.h"

namespace {

// Progress reports; true when the procedure asks to stop.
bool report(FileProgressFn progress, int phase, intptr_t what, int64_t done, void* user) {
  // Without a procedure the answer is false, so such a copy cannot be stopped; callers act on the
  // answer in phases 0 and 1 and ignore it in phase 2.
  return progress && progress(phase, what, done, user) != 0;
}

// The source along the directory list, opened untranslated for reading: a
// captured file through a copy of its handle from the start.  -1 with the
// last error set on failure.  The status is read from the open handle.
int openSourceOnly(const char* name, const char* dirList, std::string* found) {
  // Only an answer of 1 counts as found. The error carries the name as given, because no path was
  // settled on.
  if (fsSearchExisting(*found, name, dirList, nullptr, true) != 1) {
    termSetError(kTermErrNotFound, name);
    return -1;
  }
  std::string canonical;
  // With a null buffer the path comes back allocated, and it is freed here once copied. If there
  // is no full path, canonical stays empty and the captured lookup runs on an empty name.
  if (char* full = fsFullPath(nullptr, found->c_str(), 0)) {
    canonical = full;
    std::free(full);
  }
  // A dup shares the file position with the held handle, so the rewind moves that one too, while
  // closing the copy leaves the held handle open.
  if (const int held = capturedFilesTable().find(canonical); held >= 0) {
    const int fd = dup(held);
    if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) return fd;
    // The error is recorded before close, which could change errno.
    termSetError(errno, found->c_str());
    if (fd >= 0) close(fd);
    return -1;
  }
  const int fd = fsSOpen(found->c_str(), O_RDONLY | O_CLOEXEC, 0, 0);
  if (fd < 0) termSetError(errno, found->c_str());
  return fd;
}

// As openSourceOnly, with the status filled as well. A failed open passes straight through with
// its error already set, so status is meaningful only when the result is 0 or more.
int openSource(const char* name, const char* dirList, std::string* found, struct stat* status) {
  const int fd = openSourceOnly(name, dirList, found);
  if (fd < 0 || fstat(fd, status) == 0) return fd;
  termSetError(errno, found->c_str());
  close(fd);
  return -1;
}

// Repeats after short writes and interrupted calls until all n bytes are out. With n 0 it succeeds
// without writing, which the empty last block of a copy relies on.
bool writeAll(int fd, const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Fills the whole buffer unless the file ends, so callers may take a short block as the end. A
// file of 10000 bytes gives 4096, 4096 and 1808; one of 8192 gives 4096, 4096 and 0.
ssize_t readBlock(int fd, unsigned char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

std::string targetName(const char* name, const char* dirList) {
  return fsQualify(name, dirList, nullptr);
}

}  // namespace

// Returns the bytes copied or -1 with the last error set. Once the target has been cut, every
// outcome runs through the common end: handles closed, a failed target deleted, phase 2 reported.
int64_t fileCopyLocal(const char* source, const char* target, const char* dirList,
                      FileProgressFn progress, void* user, bool) {
  std::string found;
  struct stat status;
  const int in = openSource(source, dirList, &found, &status);
  if (in < 0) return -1;
  const std::string out = targetName(target, dirList);
  // O_TRUNC is left out on purpose: if both names lead to one file, opening would empty the source
  // before the check below could refuse it.
  const int fd = fsSOpen(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0, 0666);
  if (fd < 0) {
    termSetError(errno, out.c_str());
    close(in);
    return -1;
  }
  // A target that is the source itself is refused before anything is cut.
  struct stat there;
  // Device and inode identify the file itself, so a hard link or another spelling of the path is
  // recognised too.
  const bool itself =
      fstat(fd, &there) == 0 && there.st_dev == status.st_dev && there.st_ino == status.st_ino;
  // These exits do not delete the target: when it is the source, unlinking it would destroy the
  // only data.
  if (itself || ftruncate(fd, 0) != 0) {
    termSetError(itself ? EINVAL : errno, out.c_str());
    close(fd);
    close(in);
    return -1;
  }
  std::vector<unsigned char> buffer(kTermBlockSize);
  int64_t done = 0;
  // A stop at phase 0 skips the loop but not the end, so the already emptied target is still
  // deleted and phase 2 still comes.
  bool ok = !report(progress, 0, static_cast<intptr_t>(status.st_size), 0, user);
  if (!ok) termSetError(kTermErrBreak, found.c_str());
  while (ok) {
    const ssize_t n = readBlock(in, buffer.data(), buffer.size());
    if (n < 0 || !writeAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
      termSetError(errno, n < 0 ? found.c_str() : out.c_str());
      ok = false;
      break;
    }
    done += n;
    if (report(progress, 1, static_cast<intptr_t>(status.st_size), done, user)) {
      termSetError(kTermErrBreak, found.c_str());
      ok = false;
      break;
    }
    // A length that is an exact multiple of the block size takes one more round with 0 bytes, and
    // so one more phase 1 report with the same total.
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  if (ok) {
    // Set after the last write, since each write would renew the modification time. The access
    // time is the one from before the copy read the source.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (futimens(fd, times) != 0) {
      termSetError(errno, out.c_str());
      ok = false;
    }
  }
  close(in);
  // Close may be the first to report a failed write, so it can still fail the copy. It stands on
  // the left of && so that the handle is closed after an earlier failure as well.
  if (close(fd) != 0 && ok) {
    termSetError(errno, out.c_str());
    ok = false;
  }
  if (!ok) fsUnlink(out.c_str());
  report(progress, 2, static_cast<intptr_t>(status.st_size), done, user);
  return ok ? done : -1;
}

// Procedure 100 serves the whole transfer: an open request gives a handle, then each block request
// carries that handle and a mark in byte 8: 1 for more to come, 2 for the last block, 3 for an
// abort. A non-zero handle at the end of a failed copy means the terminal must still be told to
// give up.
int64_t termCopyToTerminal(const char* local, const char* target, const char* dirList,
                           FileProgressFn progress, void* user, bool share) {
  std::string name;
  if (!termRequestName(target, &name)) return -1;
  std::string found;
  struct stat status;
  const int in = openSource(local, dirList, &found, &status);
  if (in < 0) return -1;
  uint32_t handle = 0;
  int64_t done = 0;
  bool ok = false;
  {
    // The fixed part is 29 bytes, then the name and its zero: "A.TXT" makes 35 bytes with 6 in the
    // length field. Bytes 0 to 3 and 8, which hold the handle and the mark in block requests, stay
    // zero here.
    TermRequest open(100, 29 + name.size() + 1, target);
    if (open) {
      DateRec date;
      TimeRec time;
      termBreakDown(status.st_mtim.tv_sec, &date, &time);
      open.putU32(4, static_cast<uint32_t>(name.size() + 1));
      open.putU8(9, date.day);
      open.putU8(10, date.month);
      open.putU16(11, date.year);
      open.putU8(13, time.hour);
      open.putU8(14, time.min);
      open.putU8(15, 255);
      open.putU32(16, static_cast<uint32_t>(status.st_atim.tv_sec));
      open.putU32(20, static_cast<uint32_t>(status.st_mtim.tv_sec));
      open.putU32(24, static_cast<uint32_t>(status.st_ctim.tv_sec));
      open.putU8(28, share ? 1 : 0);
      open.putText(29, name);
      // The reply holds the handle in 4 bytes and a status in 2, where 0 is success. The handle is
      // taken even with a bad status, so that the abort below can release it.
      if (const unsigned char* reply = open.call(6)) {
        handle = termGetU32(reply);
        ok = termGetU16(reply + 4) == 0;
        if (!ok) termSetError(kTermErrIo, target);
      }
    }
  }
  std::vector<unsigned char> buffer(kTermBlockSize);
  // Remembers that phase 0 was reported, because phase 2 may only follow a phase 0.
  const bool started = ok && handle != 0;
  if (started) {
    ok = !report(progress, 0, static_cast<intptr_t>(status.st_size), 0, user);
    if (!ok) termSetError(kTermErrBreak, target);
    while (ok) {
      const ssize_t n = readBlock(in, buffer.data(), buffer.size());
      if (n < 0) {
        termSetError(errno, found.c_str());
        ok = false;
        break;
      }
      // The end is marked in the block itself, so no closing request is sent. A source of 8192
      // bytes ends with a third request of 0 bytes marked 2.
      const bool last = static_cast<std::size_t>(n) < buffer.size();
      TermRequest block(100, 9 + static_cast<std::size_t>(n), target);
      if (!block) {
        ok = false;
        break;
      }
      block.putU32(0, handle);
      block.putU32(4, static_cast<uint32_t>(n));
      block.putU8(8, last ? 2 : 1);
      block.putBytes(9, buffer.data(), static_cast<std::size_t>(n));
      const unsigned char* reply = block.call(6);
      if (!reply) {
        ok = false;
        break;
      }
      if (termGetU16(reply + 4) != 0) {
        termSetError(kTermErrIo, target);
        ok = false;
        break;
      }
      done += n;
      // The report precedes the clearing of the handle, so a stop answered on the last block still
      // sends the abort.
      if (report(progress, 1, static_cast<intptr_t>(status.st_size), done, user)) {
        termSetError(kTermErrBreak, target);
        ok = false;
        break;
      }
      if (last) {
        handle = 0;
        break;
      }
    }
  }
  // Post leaves the last error alone, so the caller sees the step that failed and not the outcome
  // of the abort.
  if (!ok && handle != 0) {
    TermRequest abort(100, 9, target);
    if (abort) {
      abort.putU32(0, handle);
      abort.putU8(8, 3);
      abort.post();
    }
  }
  close(in);
  if (started) report(progress, 2, static_cast<intptr_t>(status.st_size), done, user);
  return ok ? done : -1;
}

// Procedure 101 opens the terminal's file and then fetches it block by block. The local target is
// opened only after the terminal has accepted the open request, so a refused source leaves an
// existing local file untouched.
int64_t termCopyFromTerminal(const char* source, const char* local, const char* dirList,
                             FileProgressFn progress, void* user) {
  std::string name;
  if (!termRequestName(source, &name)) return -1;
  uint32_t handle = 0;
  uint32_t total = 0;
  int64_t times[2] = {-1, -1};
  {
    TermRequest open(101, 9 + name.size() + 1, source);
    if (!open) return -1;
    open.putU32(4, static_cast<uint32_t>(name.size() + 1));
    open.putText(9, name);
    const unsigned char* reply = open.call(30);
    if (!reply) return -1;
    handle = termGetU32(reply);
    if (termGetU16(reply + 4) != 0) {
      termSetError(kTermErrIo, source);
      return -1;
    }
    total = termGetU32(reply + 6);
    // The time at byte 17 counts only when byte 16 is 255. The cast through int32_t keeps the
    // sign: 0xFFFFFFFF becomes -1, which the check before futimens treats as no time.
    if (reply[16] == 255) {
      times[1] = static_cast<int32_t>(termGetU32(reply + 17));
      times[0] = times[1];
    }
  }
  const std::string out = targetName(local, dirList);
  std::string canonical;
  if (char* full = fsFullPath(nullptr, out.c_str(), 0)) {
    canonical = full;
    std::free(full);
  }
  const int held = capturedFilesTable().find(canonical);
  int fd = -1;
  // A captured target is written through a copy of the handle held on it. It must be cut and also
  // rewound: writing on from the old position would leave a gap of zeros at the start.
  if (held >= 0) {
    fd = dup(held);
    if (fd >= 0 && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)) {
      close(fd);
      fd = -1;
    }
  } else {
    fd = fsSOpen(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0, 0666);
  }
  const bool opened = fd >= 0;
  bool ok = opened;
  if (!ok) termSetError(errno, out.c_str());
  int64_t done = 0;
  const bool started = ok;
  if (started) {
    ok = !report(progress, 0, static_cast<intptr_t>(total), 0, user);
    if (!ok) termSetError(kTermErrBreak, source);
  }
  // A handle of 0 from the open request means there is nothing to fetch, and the target stays
  // empty with 0 as the result.
  while (ok && handle != 0) {
    TermRequest block(101, 9, source);
    if (!block) {
      ok = false;
      break;
    }
    block.putU32(0, handle);
    block.putU32(4, static_cast<uint32_t>(kTermBlockSize));
    block.putU8(8, 1);
    int32_t size = 0;
    const unsigned char* reply = block.call(10, &size);
    if (!reply) {
      ok = false;
      break;
    }
    // A block reply is the handle (4 bytes), the status (2), the count (4), then the data. A
    // handle of 0 marks the last block, whose data still has to be written.
    const bool last = termGetU32(reply) == 0;
    const uint32_t count = termGetU32(reply + 6);
    // The count comes from the other side, so it is held against both the block size and the bytes
    // received: 4096 needs a reply of at least 4106. Call has ensured 10 bytes, so size - 10 is
    // not negative.
    if (termGetU16(reply + 4) != 0 || count > kTermBlockSize ||
        static_cast<int64_t>(count) > size - 10) {
      termSetError(kTermErrIo, source);
      ok = false;
      break;
    }
    if (!writeAll(fd, reply + 10, count)) {
      termSetError(errno, out.c_str());
      ok = false;
      break;
    }
    done += count;
    if (report(progress, 1, static_cast<intptr_t>(total), done, user)) {
      termSetError(kTermErrBreak, source);
      ok = false;
      break;
    }
    // Cleared only after the data is written and reported, so a failure on the last block still
    // sends the abort.
    if (last) handle = 0;
  }
  if (!ok && handle != 0) {
    TermRequest abort(101, 9, source);
    if (abort) {
      abort.putU32(0, handle);
      abort.putU32(4, static_cast<uint32_t>(kTermBlockSize));
      abort.putU8(8, 3);
      abort.post();
    }
  }
  // Done after the last write, which would otherwise renew the time. A failure here does not fail
  // the copy.
  if (ok && times[1] >= 0) {
    const struct timespec set[2] = {{static_cast<time_t>(times[0]), 0},
                                    {static_cast<time_t>(times[1]), 0}};
    futimens(fd, set);
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    termSetError(errno, out.c_str());
    ok = false;
  }
  // Tests opened as well, so that a target which could not be opened is not deleted.
  if (!ok && opened) fsUnlink(out.c_str());
  if (started) report(progress, 2, static_cast<intptr_t>(total), done, user);
  return ok ? done : -1;
}
