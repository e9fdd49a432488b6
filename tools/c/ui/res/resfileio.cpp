// File transfers and record-header arithmetic of the library.
#include <unistd.h>

#include <cerrno>

#include "dates/dates.h"
#include "res/resinternal.h"

namespace {

// Repeats a transfer until n bytes have gone; false on an error or when
// nothing more goes.
template <typename Op>
bool whole(Op op, size_t n) {
  // Each pass asks only for what is still missing; with n = 0 nothing is called and the answer is
  // true.
  for (size_t done = 0; done < n;) {
    ssize_t got = op(done, n - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero from a read means end of file, so a short file fails here, with the bytes already read
    // left in the buffer.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool resReadAt(int fd, int64_t position, void* out, size_t n) {
  auto* p = static_cast<char*>(out);
  return whole(
      [&](size_t done, size_t left) {
        // pread leaves the descriptor's own file position alone, so these reads do not disturb a
        // sequence of resReadNext calls.
        return ::pread(fd, p + done, left, position + static_cast<int64_t>(done));
      },
      n);
}

bool resWriteAt(int fd, int64_t position, const void* bytes, size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  return whole(
      [&](size_t done, size_t left) {
        return ::pwrite(fd, p + done, left, position + static_cast<int64_t>(done));
      },
      n);
}

bool resReadNext(int fd, void* out, size_t n) {
  auto* p = static_cast<char*>(out);
  return whole([&](size_t done, size_t left) { return ::read(fd, p + done, left); }, n);
}

bool resCommitFile(int fd) { return ::fsync(fd) == 0; }

int resHeaderSize(const ResRecHeader& header) { return header.isLong == 1 ? 10 : 8; }

int64_t resDataSize(const ResRecHeader& header) {
  // The high half counts only in a long header: sizeLow 4464 and sizeHigh 1 make 65536 + 4464 =
  // 70000.
  return header.sizeLow | (header.isLong == 1 ? int64_t{header.sizeHigh} << 16 : 0);
}

// isLong must be set beforehand, as it decides whether the high half is stored.
void resSetDataSize(ResRecHeader* header, int64_t size) {
  header->sizeLow = static_cast<uint16_t>(size & 0xFFFF);
  header->sizeHigh = header->isLong == 1 ? static_cast<uint16_t>(size >> 16) : 0;
}

uint32_t resDosTimeNow() {
  DateTimeRec now{};
  dateTimeNow(&now);
  // Years before 1980 count as 1980; the unsigned subtraction would otherwise wrap.
  uint32_t year = now.date.year < 1980 ? 0 : now.date.year - 1980u;
  // Seconds are kept in steps of two to fit five bits, so 59 is stored as 29.
  return (year & 0x7F) << 25 | uint32_t{now.date.month} << 21 | uint32_t{now.date.day} << 16 |
         uint32_t{now.time.hour} << 11 | uint32_t{now.time.min} << 5 | uint32_t{now.time.sec} / 2;
}
