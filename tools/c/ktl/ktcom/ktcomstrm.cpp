/*
 * Gives scripts byte streams over a file or over memory, all behind one slot table. A call enters
 * through a slot function, which finds the object behind the interface pointer and calls its
 * virtual method. File streams are created closed and must be opened next; both kinds open through
 * one routine that turns the mode into flags and takes the file lock. A system error on a file
 * becomes a message in the environment's error information and the answer kKtErrInfoSet. An
 * adapter shows the buffered file stream as a COM stream.
 */
#include "ktl/ktcom/ktcomstrm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "files/fssysname.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktcom/ktcomstub.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "lists/blockbuffer.h"

namespace {

constexpr int32_t kSysErrorLevel = 10;

// The stream messages, written here in UTF-8 and reported in CP1251.
void reportSys(KtComEnv* env, int err, const char* utf8Format, ...) {
  // A failed conversion falls back to the UTF-8 format, so the error is still recorded. Callers
  // pass errno by value, so nothing called here can change the code reported.
  std::string format;
  try {
    format = fsUtf8ToCp(utf8Format, cpKtAnsi);
  } catch (const KTException&) {
    format = utf8Format;
  }
  char text[512];
  va_list ap;
  va_start(ap, utf8Format);
  std::vsnprintf(text, sizeof text, format.c_str(), ap);
  va_end(ap);
  // The finished text goes in as an argument, not as the format, since a file name in it may hold
  // a percent sign.
  ktcomEnvError(env, err, kSysErrorLevel, "%s", text);
}

const char* originText(int32_t origin) {
  return origin == 0 ? "начала" : origin == 1 ? "текущей позиции" : "конца файла";
}

// The common base of the counted streams: a stub with an IDispObj part
// that answers 3 and the IKtStream part.
class TKtStreamStubImpl : public IStubImpl {
 public:
  explicit TKtStreamStubImpl(KtComEnv* env);
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidDispObj) return reinterpret_cast<IKtObj*>(&disp_);
    if (id == kIidStream) return reinterpret_cast<IKtObj*>(&stream_);
    return IStubImpl::findInterface(id);
  }
  const char* className() const override { return "TKtStreamStub"; }
  const char* marshalTag() const override { return "$STRM"; }
  int marshalSlotA() const override { return 55; }
  int marshalSlotB() const override { return 77; }

  virtual int32_t read(void* buffer, int32_t n, int32_t* got) = 0;
  virtual int32_t write(const void* buffer, int32_t n, int32_t* put) = 0;
  virtual int32_t seek(int32_t offset, int32_t origin) = 0;
  virtual int32_t tell(int32_t* position) = 0;
  virtual int32_t size(int32_t* size) = 0;
  virtual int32_t setSize(int32_t size) = 0;
  virtual int32_t flush() { return 0; }
  virtual int32_t comStream(void**) { return kKtNotSupported; }

  IKtStream* stream() { return reinterpret_cast<IKtStream*>(&stream_); }

 private:
  KtPart disp_;
  KtPart stream_;
};

// The cast is unchecked: o must be a part of a stream stub, which holds for kStreamSlots because
// only TKtStreamStubImpl binds that table.
TKtStreamStubImpl* streamOf(IKtObj* o) {
  return static_cast<TKtStreamStubImpl*>(TKtObjBase::of(o));
}

int32_t dispNotSupported(IKtObj*) { return kKtNotSupported; }
const KtSlot kDispSlots[] = {KT_OBJ_SLOTS, ktSlotOf(dispNotSupported), ktSlotOf(dispNotSupported),
                             ktSlotOf(dispNotSupported)};

int32_t sRead(IKtObj* o, void* b, int32_t n, int32_t* got) { return streamOf(o)->read(b, n, got); }
int32_t sWrite(IKtObj* o, const void* b, int32_t n, int32_t* put) {
  return streamOf(o)->write(b, n, put);
}
int32_t sSeek(IKtObj* o, int32_t offset, int32_t origin) {
  return streamOf(o)->seek(offset, origin);
}
int32_t sTell(IKtObj* o, int32_t* p) { return streamOf(o)->tell(p); }
int32_t sSize(IKtObj* o, int32_t* p) { return streamOf(o)->size(p); }
int32_t sSetSize(IKtObj* o, int32_t n) { return streamOf(o)->setSize(n); }
int32_t sFlush(IKtObj* o) { return streamOf(o)->flush(); }
int32_t sComStream(IKtObj* o, void** out) { return streamOf(o)->comStream(out); }
// The position of a slot is its meaning, so the order must stay. After the five object slots, read
// is slot 5 and comStream slot 12; kRdSlots keeps the same order.
const KtSlot kStreamSlots[] = {KT_OBJ_SLOTS,       ktSlotOf(sRead),  ktSlotOf(sWrite),
                               ktSlotOf(sSeek),    ktSlotOf(sTell),  ktSlotOf(sSize),
                               ktSlotOf(sSetSize), ktSlotOf(sFlush), ktSlotOf(sComStream)};

TKtStreamStubImpl::TKtStreamStubImpl(KtComEnv* env) : IStubImpl(env) {
  bindPart(&disp_, kDispSlots);
  bindPart(&stream_, kStreamSlots);
}

// A descriptor opened in a stream mode, with its sharing lock; -1 with
// errno set.
int openShared(const char* fileName, int32_t mode) {
  const CodePageId cp = ktlThreadState() && ktlThreadState()->ansiSource ? cpKtAnsi : cpKtOem;
  std::string name = fsCpToUtf8(fileName ? fileName : "", cp);
  fsSysSlashes(name);
  // A mode outside 1 to 4 keeps O_RDONLY, so an unknown value can't create or change a file.
  int flags = O_RDONLY;
  switch (mode) {
    case 1:
      flags = O_RDWR;
      break;
    case 2:
      flags = O_RDWR | O_CREAT;
      break;
    case 3:
      flags = O_RDWR | O_CREAT | O_TRUNC;
      break;
    case 4:
      flags = O_RDWR | O_CREAT | O_APPEND;
      break;
    default:
      break;
  }
  // Truncation waits for the lock: another holder keeps its bytes.
  const bool truncate = (flags & O_TRUNC) != 0;
  // O_CLOEXEC keeps the descriptor out of programs started later, where a copy would hold the lock
  // past this stream's close.
  const int fd = ::open(name.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // Mode 0 takes no lock, so it can open a file that another stream holds for writing.
  if (mode != 0) {
    // The zeroed fields matter: start 0 with length 0 covers the file however far it grows, and
    // this kind of lock needs l_pid to be 0.
    struct flock lock {};
    lock.l_type = mode >= 1 && mode <= 4 ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to this open and not to the process, so two streams of one process conflict
    // too; it ends when the descriptor is closed.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      // close may change errno, and the callers build their message from it.
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// A 64-bit file figure as the stream's 32 bits, or EOVERFLOW.
bool fits(off_t v, int32_t* out) {
  // Setting errno lets callers report this like a failed system call: 3221225472 bytes is above
  // INT32_MAX (2147483647), so it gives EOVERFLOW and *out stays untouched.
  if (v < 0 || v > INT32_MAX) {
    errno = EOVERFLOW;
    return false;
  }
  *out = int32_t(v);
  return true;
}

int32_t descriptorSize(KtComEnv* env, int fd, int32_t* out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !fits(st.st_size, out)) {
    reportSys(env, errno, "Ошибка получения позиции в файле: %s", std::strerror(errno));
    return kKtErrInfoSet;
  }
  return 0;
}

int32_t descriptorSetSize(KtComEnv* env, int fd, int32_t n) {
  if (n < 0 || ::ftruncate(fd, n) != 0) {
    const int err = n < 0 ? EINVAL : errno;
    reportSys(env, err, "Ошибка установки нового размера файла %ld: %s", long(n),
              std::strerror(err));
    return kKtErrInfoSet;
  }
  return 0;
}

class CStreamImpl;

class TFileStream : public TKtStreamStubImpl {
 public:
  explicit TFileStream(KtComEnv* env) : TKtStreamStubImpl(env) {}
  ~TFileStream() override;
  const char* className() const override { return "TFileStream"; }
  int32_t open(const char* fileName, int32_t mode);

  int32_t read(void* buffer, int32_t n, int32_t* got) override;
  int32_t write(const void* buffer, int32_t n, int32_t* put) override;
  int32_t seek(int32_t offset, int32_t origin) override;
  int32_t tell(int32_t* position) override;
  int32_t size(int32_t* size) override;
  int32_t setSize(int32_t size) override;
  int32_t flush() override {
    if (file_) std::fflush(file_);
    return 0;
  }
  // The adapter is lent: no reference is added, and this stream releases its own when it ends or
  // is reopened. Before a successful open the pointer is null.
  int32_t comStream(void** out) override {
    if (!out) return kKtErrInfoSet;
    *out = com_;
    return 0;
  }

 private:
  // stdio wants a flush or a seek between a write and a read.
  void turn(bool writing) {
    // A seek by zero keeps the position and meets that rule. It is skipped while the direction
    // stays the same, so small writes remain buffered.
    if (file_ && writing != writing_) std::fseek(file_, 0, SEEK_CUR);
    writing_ = writing;
  }

  FILE* file_ = nullptr;
  // One counted reference to the adapter, which points back at this stream uncounted; counting
  // both ways would keep both alive for good.
  ComStream* com_ = nullptr;
  bool writing_ = false;
};

class TFileStreamRaw : public TKtStreamStubImpl {
 public:
  explicit TFileStreamRaw(KtComEnv* env) : TKtStreamStubImpl(env) {}
  ~TFileStreamRaw() override {
    if (fd_ != -1) ::close(fd_);
  }
  const char* className() const override { return "TFileStreamRaw"; }
  int32_t open(const char* fileName, int32_t mode) {
    // The old descriptor goes first and takes its lock with it; otherwise reopening the same file
    // for writing would run into the stream's own lock.
    if (fd_ != -1) ::close(std::exchange(fd_, -1));
    fd_ = openShared(fileName, mode);
    if (fd_ == -1) {
      reportSys(env(), errno, "Ошибка открытия файла %s: %s", fileName ? fileName : "",
                std::strerror(errno));
      return kKtErrInfoSet;
    }
    return 0;
  }

  // Before open fd_ is -1, so the system call fails with EBADF and is reported without a separate
  // test. A short count is a success, and the caller must look at *got.
  int32_t read(void* buffer, int32_t n, int32_t* got) override {
    const ssize_t r = n < 0 ? (errno = EINVAL, -1) : ::read(fd_, buffer, size_t(n));
    if (r < 0) {
      reportSys(env(), errno, "Ошибка чтения %ld байт из файла: %s", long(n), std::strerror(errno));
      return kKtErrInfoSet;
    }
    if (got) *got = int32_t(r);
    return 0;
  }
  int32_t write(const void* buffer, int32_t n, int32_t* put) override {
    const ssize_t r = n < 0 ? (errno = EINVAL, -1) : ::write(fd_, buffer, size_t(n));
    if (r < 0) {
      reportSys(env(), errno, "Ошибка записи в файл %ld байт: %s", long(n), std::strerror(errno));
      return kKtErrInfoSet;
    }
    if (put) *put = int32_t(r);
    return 0;
  }
  int32_t seek(int32_t offset, int32_t origin) override {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    if (::lseek(fd_, offset, whence) < 0) {
      reportSys(env(), errno, "Ошибка установки позиции в файле %ld (от %s) : %s", long(offset),
                originText(origin), std::strerror(errno));
      return kKtErrInfoSet;
    }
    return 0;
  }
  int32_t tell(int32_t* position) override {
    const off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0 || !fits(p, position)) {
      reportSys(env(), errno, "Ошибка получения позиции в файле: %s", std::strerror(errno));
      return kKtErrInfoSet;
    }
    return 0;
  }
  int32_t size(int32_t* out) override { return descriptorSize(env(), fd_, out); }
  int32_t setSize(int32_t n) override { return descriptorSetSize(env(), fd_, n); }

 private:
  int fd_ = -1;
};

class TSimpleMemStrm : public TKtStreamStubImpl {
 public:
  explicit TSimpleMemStrm(KtComEnv* env) : TKtStreamStubImpl(env) { blkBufInit(&store_); }
  ~TSimpleMemStrm() override { blkBufFree(&store_); }
  const char* className() const override { return "TSimpleMemStrm"; }

  int32_t read(void* buffer, int32_t n, int32_t* got) override {
    const int32_t r = n > 0 ? blkBufRead(&store_, buffer, n) : 0;
    if (got) *got = r;
    return 0;
  }
  int32_t write(const void* buffer, int32_t n, int32_t* put) override {
    // The base for the count after a failure: from 100, with the store at 160 when memory ran out,
    // *put gets 60.
    const int32_t before = store_.position;
    const int32_t r = n > 0 ? blkBufWrite(&store_, buffer, n) : 0;
    if (r < 0) {
      // What went before the allocation failed stays written.
      if (put) *put = store_.position - before;
      reportSys(env(), ENOMEM, "Ошибка записи в файл %ld байт: %s", long(n), std::strerror(ENOMEM));
      return kKtRefused;
    }
    if (put) *put = r;
    return 0;
  }
  int32_t seek(int32_t offset, int32_t origin) override {
    // The sum is made in 64 bits so that it cannot overflow. With a size of 1000, offset -200 from
    // origin 2 gives 800; offset -1200 gives -200, which is out of range, so the position stays
    // and the answer is still 0.
    int64_t target = offset;
    if (origin == 1) target += store_.position;
    if (origin == 2) target += blkBufSize(&store_);
    if (target >= 0 && target <= INT32_MAX) blkBufSeek(&store_, int32_t(target));
    return 0;
  }
  int32_t tell(int32_t* position) override { return blkBufTell(&store_, position); }
  int32_t size(int32_t* out) override {
    *out = blkBufSize(&store_);
    return 0;
  }
  int32_t setSize(int32_t) override { return kKtRefused; }

 private:
  BlockBuffer store_;
};

// The COM face of a KTCOM stream.  The stream is not counted: the file
// stream owns its adapter.
class CStreamImpl final : public ComStream {
 public:
  explicit CStreamImpl(IKtStream* stream) : stream_(stream) {}
  virtual ~CStreamImpl() = default;

  HRESULT QueryInterface(const ComGuid& iid, void** out) override {
    if (!out) return E_INVALIDARG;
    if (!(iid == IID_IUnknown) && !(iid == IID_IStream)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<ComStream*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Read(void* buffer, uint32_t n, uint32_t* got) override {
    int32_t count = 0;
    // The stream counts in signed 32 bits, so a larger n is refused before the cast. A nonzero
    // answer becomes E_FAIL; a short read is S_OK with the smaller count.
    if (n > INT32_MAX || ktStrmRead(stream_, buffer, int32_t(n), &count) != 0) return E_FAIL;
    if (got) *got = uint32_t(count);
    return S_OK;
  }
  HRESULT Write(const void* buffer, uint32_t n, uint32_t* put) override {
    int32_t count = 0;
    if (n > INT32_MAX || ktStrmWrite(stream_, buffer, int32_t(n), &count) != 0) return E_FAIL;
    if (put) *put = uint32_t(count);
    return S_OK;
  }
  HRESULT Seek(ComLarge move, uint32_t origin, ComLarge* position) override {
    // A negative 64-bit move has a nonzero high half and is refused here. The origin passes
    // unchanged, since 0, 1 and 2 mean start, current and end on both sides.
    if (move.high != 0) return E_INVALIDARG;
    if (ktStrmSeek(stream_, int32_t(move.low), int32_t(origin)) != 0) return E_FAIL;
    if (position) {
      int32_t p = 0;
      if (ktStrmTell(stream_, &p) != 0) return E_FAIL;
      *position = ComLarge{uint32_t(p), 0};
    }
    return S_OK;
  }
  HRESULT SetSize(ComLarge size) override {
    if (size.high != 0) return E_INVALIDARG;
    return ktStrmSetSize(stream_, int32_t(size.low)) == 0 ? S_OK : E_FAIL;
  }
  HRESULT CopyTo(ComStream*, ComLarge, ComLarge*, ComLarge*) override { return E_NOTIMPL; }
  HRESULT Commit(uint32_t) override { return S_OK; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ComLarge, ComLarge, uint32_t) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ComLarge, ComLarge, uint32_t) override { return E_NOTIMPL; }
  HRESULT Stat(void*, uint32_t) override { return E_NOTIMPL; }
  HRESULT Clone(ComStream**) override { return E_NOTIMPL; }

 private:
  IKtStream* stream_;
  // Starts at 0; the QueryInterface in cstreamCreate makes it 1, which is the caller's reference.
  // A Release before that would wrap the count and not delete the adapter.
  uint32_t refs_ = 0;
};

TFileStream::~TFileStream() {
  if (com_) com_->Release();
  if (file_) std::fclose(file_);
}

int32_t TFileStream::open(const char* fileName, int32_t mode) {
  // Indexed by mode. fdopen does not create or truncate, even for w+b: openShared has done both,
  // and the string has only to agree with the descriptor's access.
  static const char* const kModes[] = {"rb", "r+b", "r+b", "w+b", "a+b"};
  // Each member is cleared as its old object goes, so a failed open leaves the stream closed and
  // later reads answer kKtRefused.
  if (com_) std::exchange(com_, nullptr)->Release();
  if (file_) std::fclose(std::exchange(file_, nullptr));
  const int fd = openShared(fileName, mode);
  if (fd != -1) {
    file_ = ::fdopen(fd, mode >= 0 && mode <= 4 ? kModes[mode] : "r");
    if (!file_) {
      const int err = errno;
      ::close(fd);
      errno = err;
    } else if (cstreamCreate(&com_, stream()) != S_OK) {
      // The FILE owns the descriptor by now, so fclose closes both. errno is set after it, because
      // fclose may change it; com_ is already null.
      std::fclose(std::exchange(file_, nullptr));
      errno = ENOMEM;
    }
  }
  if (!file_) {
    reportSys(env(), errno, "Ошибка открытия файла %s: %s", fileName ? fileName : "",
              std::strerror(errno));
    return kKtErrInfoSet;
  }
  writing_ = false;
  return 0;
}

int32_t TFileStream::read(void* buffer, int32_t n, int32_t* got) {
  if (!file_) return kKtRefused;
  turn(false);
  const size_t r = n > 0 ? std::fread(buffer, 1, size_t(n), file_) : 0;
  // A short count doesn't tell an error from the end of the file; ferror does. Its flag sticks, so
  // without clearerr later reads and writes would fail too.
  if (std::ferror(file_)) {
    reportSys(env(), errno, "Ошибка чтения %ld байт из файла: %s", long(n), std::strerror(errno));
    std::clearerr(file_);
    return kKtErrInfoSet;
  }
  if (got) *got = int32_t(r);
  return 0;
}

int32_t TFileStream::write(const void* buffer, int32_t n, int32_t* put) {
  if (!file_) return kKtRefused;
  turn(true);
  const size_t r = n > 0 ? std::fwrite(buffer, 1, size_t(n), file_) : 0;
  if (std::ferror(file_)) {
    reportSys(env(), errno, "Ошибка записи в файл %ld байт: %s", long(n), std::strerror(errno));
    std::clearerr(file_);
    return kKtErrInfoSet;
  }
  if (put) *put = int32_t(r);
  return 0;
}

int32_t TFileStream::seek(int32_t offset, int32_t origin) {
  if (!file_) return kKtRefused;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  if (std::fseek(file_, offset, whence) != 0) {
    reportSys(env(), errno, "Ошибка установки позиции в файле %ld (от %s) : %s", long(offset),
              originText(origin), std::strerror(errno));
    return kKtErrInfoSet;
  }
  // After a seek stdio allows either direction: a read goes straight on, and a write costs one
  // more zero seek.
  writing_ = false;
  return 0;
}

int32_t TFileStream::tell(int32_t* position) {
  if (!file_) return kKtRefused;
  const off_t p = ::ftello(file_);
  if (p < 0 || !fits(p, position)) {
    reportSys(env(), errno, "Ошибка получения позиции в файле: %s", std::strerror(errno));
    return kKtErrInfoSet;
  }
  return 0;
}

// The size and a new size count what is still in the stdio buffer.
int32_t TFileStream::size(int32_t* out) {
  if (!file_) return kKtRefused;
  // fstat doesn't see bytes still in the buffer: with 100 in the file and 20 appended but pending,
  // it would answer 100 and not 120.
  std::fflush(file_);
  return descriptorSize(env(), ::fileno(file_), out);
}

int32_t TFileStream::setSize(int32_t n) {
  if (!file_) return kKtRefused;
  std::fflush(file_);
  return descriptorSetSize(env(), ::fileno(file_), n);
}

// TRdStrm's table.
TRdStrm* rdOf(IKtObj* o) { return reinterpret_cast<TRdStrm*>(o); }
// Serves both counting slots: the object is a caller's local, so a release must not free it, and 1
// says it is still there.
int32_t rdOne(IKtObj*) { return 1; }
uint8_t rdNoInterface(IKtObj*, KtIid, void** out) {
  if (out) *out = nullptr;
  return 0;
}
const char* rdNoName(IKtObj*) { return nullptr; }
KtComEnv* rdNoEnv(IKtObj*) { return nullptr; }
int32_t rdRead(IKtObj* o, void* b, int32_t n, int32_t* got) { return rdOf(o)->read(b, n, got); }
// Write, seek and setSize share this answer, so the position moves by reads alone.
int32_t rdRefused(IKtObj*) { return kKtRefused; }
int32_t rdTell(IKtObj* o, int32_t* p) {
  *p = rdOf(o)->tell();
  return 0;
}
int32_t rdSize(IKtObj* o, int32_t* p) {
  *p = rdOf(o)->length();
  return 0;
}
int32_t rdFlush(IKtObj*) { return 0; }
int32_t rdComStream(IKtObj*, void**) { return kKtNotSupported; }
const KtSlot kRdSlots[] = {ktSlotOf(rdOne),      ktSlotOf(rdOne),     ktSlotOf(rdNoInterface),
                           ktSlotOf(rdNoName),   ktSlotOf(rdNoEnv),   ktSlotOf(rdRead),
                           ktSlotOf(rdRefused),  ktSlotOf(rdRefused), ktSlotOf(rdTell),
                           ktSlotOf(rdSize),     ktSlotOf(rdRefused), ktSlotOf(rdFlush),
                           ktSlotOf(rdComStream)};

template <class T>
int32_t openAs(IKtObj* stream, const char* fileName, int32_t mode) {
  // Null and a stream of another kind are refused: a raw stream given to strmOpenFile answers
  // kKtRefused and stays as it was.
  auto* s = stream ? dynamic_cast<T*>(TKtObjBase::of(stream)) : nullptr;
  return s ? s->open(fileName, mode) : kKtRefused;
}

}  // namespace

int32_t strmCreateFile(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word,
                       IKtObj** out) {
  return ktcomFactory<TKtObjMTImpl<TFileStream>>(env, name, owner, word, out);
}
int32_t strmCreateRaw(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out) {
  return ktcomFactory<TKtObjMTImpl<TFileStreamRaw>>(env, name, owner, word, out);
}
int32_t strmCreateMem(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out) {
  return ktcomFactory<TKtObjMTImpl<TSimpleMemStrm>>(env, name, owner, word, out);
}

int32_t strmOpenFile(IKtObj* stream, const char* fileName, int32_t mode) {
  return openAs<TFileStream>(stream, fileName, mode);
}
int32_t strmOpenRaw(IKtObj* stream, const char* fileName, int32_t mode) {
  return openAs<TFileStreamRaw>(stream, fileName, mode);
}

int32_t ktcomCreateStream(const char* fileName, int32_t mode, bool raw, IKtStream** out) {
  *out = nullptr;
  IRCW* rcw = ktcomThreadRcw();
  if (!rcw) {
    ktlRaiseError(kErrKtcom, "KTCOM not supported");
    return kKtRefused;
  }
  KtComEnv* env = ktEnv(rcw);
  // Held to the end, over creation, opening and the recorded error. A failed open takes the same
  // lock again in ktcomEnvError, so its thread must be able to enter it twice.
  TKtComLockGuard lock(env);
  // Declared after the lock, so it lets go of the stream while the lock is still held; the
  // caller's reference comes from ktGetInterface.
  TKtObjPtr made;
  int32_t code = kKtOk;
  try {
    if (!fileName) {
      code = strmCreateMem(env, nullptr, nullptr, 0, made.out());
    } else if (raw) {
      code = strmCreateRaw(env, nullptr, nullptr, 0, made.out());
      if (code == 0) code = strmOpenRaw(made.get(), fileName, mode);
    } else {
      code = strmCreateFile(env, nullptr, nullptr, 0, made.out());
      if (code == 0) code = strmOpenFile(made.get(), fileName, mode);
    }
  } catch (const KTException&) {
    code = kKtCaught;
  }
  if (code == 0 && !ktGetInterface(made.get(), kIidStream, out)) code = kKtNoInterface;
  if (code != 0) ktcomSetError(code);
  return code;
}

void ktcomEnvError(KtComEnv* env, int32_t code, int32_t level, const char* format, ...) {
  if (!env) return;
  TKtComLockGuard lock(env);
  IKtErrInfo* info = nullptr;
  // Without a context or an error-information object the message is dropped, and the caller's own
  // answer is the only sign of failure.
  if (!lock.context() || ktContextErrorInfo(lock.context(), &info) != 0 || !info) return;
  TKtObjPtr held(info);
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  ktErrClear(info);
  ktErrSet(info, code, level, text, 1);
}

HRESULT cstreamCreate(ComStream** out, IKtStream* stream) {
  *out = nullptr;
  auto* adapter = new (std::nothrow) CStreamImpl(stream);
  if (!adapter) return E_FAIL;
  void* got = nullptr;
  const HRESULT hr = adapter->QueryInterface(IID_IStream, &got);
  *out = static_cast<ComStream*>(got);
  return hr;
}

// The bytes are not copied, so they must outlive the view. cur_ can be set from start_ because the
// class declares start_ first.
TRdStrm::TRdStrm(const void* data, int32_t length)
    : tbl_(kRdSlots),
      start_(static_cast<const uint8_t*>(data)),
      cur_(start_),
      length_(length < 0 ? 0 : length) {}

int32_t TRdStrm::read(void* buffer, int32_t n, int32_t* got) {
  // left can't go below 0, since cur_ moves by at most left. With length 10 and 8 bytes read, a
  // request for 5 gives 2 and the next gives 0.
  const int32_t left = length_ - tell();
  const int32_t k = n < 0 ? 0 : n < left ? n : left;
  if (k > 0) std::memcpy(buffer, cur_, size_t(k));
  cur_ += k;
  if (got) *got = k;
  return 0;
}
