#include "textfile/unifile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cpbinding.h"
#include "core/cvtbuffer.h"
#include "core/ktexception.h"
#include "core/utfconv.h"

namespace {

int openFlags(int32_t mode) {
  switch (mode) {
    case ufWrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case ufAppend:
      return O_RDWR | O_CREAT;
    case ufReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// The name in the program code page as the system's UTF-8.
std::string systemName(const char* name, CodePageId cp) {
  int len = static_cast<int>(std::char_traits<char>::length(name)) + 1;
  KtWideCvtBuffer wide(static_cast<size_t>(len));
  int k = cpToWide(wide.data(), len, name, -1, cp);
  if (k <= 0) throw KTException("MultiByteToWideChar");
  std::string utf8(static_cast<size_t>(k) * 3, '\0');
  const char16_t* s = wide.data();
  auto* t = reinterpret_cast<uint8_t*>(utf8.data());
  if (utf16ToUtf8(&s, wide.data() + k - 1, &t, t + utf8.size(), utfStrict) != utfOk)
    throw KTException("MultiByteToWideChar");
  utf8.resize(static_cast<size_t>(t - reinterpret_cast<uint8_t*>(utf8.data())));
  return utf8;
}

}  // namespace

TUniFile::~TUniFile() { closeFile(); }

bool TUniFile::open(const char* name, int32_t mode, bool /*denyWrite*/, size_t bufferSize,
                    int* err) {
  closeFile();
  std::string path = cpMapperBound() ? systemName(name, programCodePage()) : std::string(name);
  fd_ = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (err) *err = errno;
    return fail(0);
  }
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
