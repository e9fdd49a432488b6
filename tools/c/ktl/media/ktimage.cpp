/*
 * Holds pictures as raw bytes with a name, stamps and a checksum, and lists of such pictures, and
 * moves both between memory, files and BLOBs. A stored picture is a 300-byte header and its data;
 * a stored list is a 16-byte header followed by whole stored pictures. BLOB saves and loads go
 * through the buffer form, so storeToBuffer and loadFromBuffer settle the layout. A list deletes
 * the pictures marked as owned, and a picture being destroyed takes itself out of the live lists
 * under one lock. The size and count limits come from the tools settings.
 */
#include "ktl/media/ktimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "btrv/btrvblob.h"
#include "core/crc32buf.h"
#include "dates/dates.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "ui/dialog/msgboxes.h"
#include "ui/tools/toolsini.h"

namespace {

uint32_t wordOf(const DateRec& d) {
  uint32_t w;
  std::memcpy(&w, &d, 4);
  return w;
}
uint32_t wordOf(const TimeRec& t) {
  uint32_t w;
  std::memcpy(&w, &t, 4);
  return w;
}

// tm counts months from 0 and years from 1900, so tm_mon 0 with tm_year 124 becomes month 1 of
// 2024.
ImageStamp stampOf(const std::tm& tm, int32_t hundredths) {
  const DateRec d{uint8_t(tm.tm_mday), uint8_t(tm.tm_mon + 1), uint16_t(tm.tm_year + 1900)};
  const TimeRec t{uint8_t(hundredths), uint8_t(tm.tm_sec), uint8_t(tm.tm_min), uint8_t(tm.tm_hour)};
  return {wordOf(d), wordOf(t)};
}

// The system's time as a UTC stamp, false when it cannot be converted.
bool utcStamp(int64_t seconds, uint32_t nanoseconds, ImageStamp* out) {
  const time_t s = time_t(seconds);
  std::tm tm{};
  // On failure *out keeps its former value. The nanoseconds are cut, not rounded, to hundredths:
  // 567890000 gives 567 milliseconds and then 56.
  if (!gmtime_r(&s, &tm)) return false;
  *out = stampOf(tm, int32_t(nanoseconds / 1000000 / 10));
  return true;
}

// Local time, unlike utcStamp, and with the hundredths at 0. The broken-down time goes back to the
// caller too, as setFromMemory builds a name from it.
ImageStamp nowStamp(std::tm* tm) {
  const time_t s = std::time(nullptr);
  localtime_r(&s, tm);
  return stampOf(*tm, 0);
}

ImageStamp emptyStamp() { return {nullDateValue(), nullTimeValue()}; }

// Both slashes count as separators, and a path ending in one gives an empty name, which saveToFile
// tests for.
std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The BLOB of a save: the stream as the caller left it when it writes, else
// opened for writing (truncated at its start) for this call.
int32_t openForSave(TBtrvBlob& blob) {
  if (blob.mode() == kBtrvBlobRead) return -9;
  if (blob.mode() == kBtrvBlobClosed) {
    if (const int32_t rc = blob.open(kBtrvBlobWrite)) return rc;
    blob.seek();
    if (const int32_t rc = blob.truncate()) return rc;
  }
  return 0;
}
// A BLOB already open for reading is used from where it stands, without a seek.
int32_t openForLoad(TBtrvBlob& blob) {
  if (blob.mode() == kBtrvBlobWrite) return -9;
  if (blob.mode() == kBtrvBlobClosed) return blob.open(kBtrvBlobRead);
  return 0;
}

// Builds the whole stored form in memory first, so a failing storeToBuffer writes no part of it;
// its code is passed on as it is. The prefix counts the stored form without itself: a picture of
// 10 bytes has the prefix 310 and takes 314 bytes in the BLOB.
int32_t saveObject(CKTImageBase* self, BtrvFile* file, bool prefix) {
  if (!file) return -1;
  TBtrvBlob blob(file);
  if (const int32_t rc = openForSave(blob)) return rc;
  const int32_t size = self->byteSize(false);
  if (size <= 0) return -2;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return -3;
  }
  if (const int32_t rc = self->storeToBuffer(buffer.data(), false)) return rc;
  const uint32_t word = uint32_t(size);
  if (prefix && blob.write(&word, 4) != 4) return -8;
  if (blob.write(buffer.data(), uint32_t(size)) != size) return -4;
  return 0;
}

// The size of what the BLOB holds from its position: the prefix or the
// BLOB's own size.
int32_t contentSize(TBtrvBlob& blob, bool prefix, uint32_t* size) {
  // Reading the prefix also moves the BLOB on to the header, where both callers continue.
  if (prefix) return blob.read(size, 4) == 4 ? 0 : -8;
  return blob.size(size);
}

int32_t loadObject(CKTImageBase* self, BtrvFile* file, bool prefix, int32_t headerSize) {
  if (!file) return -1;
  TBtrvBlob blob(file);
  if (const int32_t rc = openForLoad(blob)) return rc;
  uint32_t size = 0;
  if (const int32_t rc = contentSize(blob, prefix, &size)) return rc;
  // Too little for a header, as in an empty BLOB, counts as success and leaves the object as it
  // was.
  if (size < uint32_t(headerSize)) return 0;
  uint8_t header[kImageHeaderSize];
  if (blob.read(header, uint32_t(headerSize)) != headerSize) return -2;
  uint32_t format;
  int16_t kind;
  std::memcpy(&format, header, 4);
  std::memcpy(&kind, header + 4, 2);
  if (format != 1) return -3;
  // Must come before the sizes are read: a picture has its data size at byte 8, a list its total
  // at byte 12.
  if (kind != self->kind()) return -4;
  int64_t whole = 0;
  if (kind == kImageKindPicture) {
    int32_t dataSize;
    std::memcpy(&dataSize, header + 8, 4);
    whole = int64_t(headerSize) + dataSize;
  } else {
    uint32_t total;
    std::memcpy(&total, header + 12, 4);
    whole = int64_t(headerSize) + total;
  }
  // The sum is 64 bits wide so that it cannot wrap. Only a picture can give 0 here, by a data size
  // of -300; a data size of -1 gives 299 and fails the next test instead.
  if (whole == 0) return -5;
  // The contents cannot be larger than what the BLOB holds: a larger claim
  // is a damaged header and reads nothing.
  if (whole < headerSize || whole > int64_t(size)) return kind == kImageKindPicture ? -3 : -4;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(size_t(whole));
  } catch (const std::bad_alloc&) {
    return -6;
  }
  // The header has already been taken from the BLOB, so it is put in front and only the rest is
  // read behind it.
  std::memcpy(buffer.data(), header, size_t(headerSize));
  const uint32_t rest = uint32_t(whole - headerSize);
  if (rest && blob.read(buffer.data() + headerSize, rest) != int32_t(rest)) return -7;
  return self->loadFromBuffer(buffer.data(), int32_t(whole));
}

// Reads just enough for the base class to know what is stored. The kind is set once 8 bytes are
// read; the size found is the picture's data size or the list's total, without the header, and
// stays 0 when the rest of the header is not there.
int32_t headerProbe(BtrvFile* file, bool prefix, int32_t* kind, int32_t* probed) {
  *probed = 0;
  if (!file) return -1;
  TBtrvBlob blob(file);
  if (blob.mode() == kBtrvBlobWrite || openForLoad(blob) != 0) return -2;
  uint32_t size = 0;
  if (contentSize(blob, prefix, &size) != 0 || size == 0) return -3;
  if (size < 8) return -4;
  uint8_t head[kImageHeaderSize];
  if (blob.read(head, 8) != 8) return -5;
  int16_t k;
  std::memcpy(&k, head + 4, 2);
  *kind = k;
  // 292 is what remains of the 300-byte picture header after the first 8 bytes; the data size is
  // at the start of it.
  if (k == kImageKindPicture && size > 299 && blob.read(head + 8, 292) == 292) {
    std::memcpy(probed, head + 8, 4);
  } else if (k == kImageKindList && size > 15 && blob.read(head + 8, 8) == 8) {
    uint32_t total;
    std::memcpy(&total, head + 12, 4);
    *probed = int32_t(total);
  }
  return 0;
}

// The header of a stored picture at p with n bytes available: its whole
// size (300 + data size), or -1 when it is no sound picture header there.
int64_t pictureExtent(const uint8_t* p, int64_t n) {
  if (n < kImageHeaderSize) return -1;
  ImageHeader h;
  // Copied out rather than cast, since pictures in a list follow one another at whatever byte the
  // data of the last one ended.
  std::memcpy(&h, p, sizeof h);
  if (h.kind != kImageKindPicture || h.headerSize != kImageHeaderSize || h.dataSize < 0 ||
      h.dataSize > imageMaxSize())
    return -1;
  const int64_t whole = int64_t(kImageHeaderSize) + h.dataSize;
  return whole <= n ? whole : -1;
}

// The lists alive, so that a picture destroyed elsewhere leaves them.
std::mutex listsLock;
// Touch the set only while holding listsLock. It is made on first use, so a list built during
// static initialisation finds it ready.
std::set<CKTImageList*>& liveLists() {
  static std::set<CKTImageList*> lists;
  return lists;
}
std::atomic<ImageDestroyHook> destroyHook{nullptr};

}  // namespace

void imageSetDestroyHook(ImageDestroyHook hook) { destroyHook = hook; }

CKTImageBase::~CKTImageBase() {
  // The hook is read once, so the pointer tested is the one called. The derived part is already
  // destroyed here: the hook can use the address as a key but not as a picture or a list.
  if (ImageDestroyHook hook = destroyHook) hook(this);
}

void CKTImageBase::clear(bool) {}
// The bare base has no contents: saving and storing answer 1, and loading only looks at the
// header.
int32_t CKTImageBase::saveToBlob(BtrvFile*, bool) { return 1; }
int32_t CKTImageBase::loadFromBlob(BtrvFile* file, bool prefix) {
  return headerProbe(file, prefix, &kind_, &probed_);
}
int32_t CKTImageBase::storeToBuffer(uint8_t*, bool) { return 1; }
int32_t CKTImageBase::loadFromBuffer(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < 8) return -2;
  uint32_t format;
  int16_t kind;
  std::memcpy(&format, buffer, 4);
  std::memcpy(&kind, buffer + 4, 2);
  // Set before the size is checked, so both fields hold what the header said even when the answer
  // is -3.
  format_ = int32_t(format);
  kind_ = kind;
  int64_t whole = 0;
  if (kind == kImageKindPicture && size >= kImageHeaderSize) {
    int32_t n;
    std::memcpy(&n, buffer + 8, 4);
    whole = int64_t(kImageHeaderSize) + n;
  } else if (kind == kImageKindList && size >= kImageListHeaderSize) {
    uint32_t total;
    std::memcpy(&total, buffer + 12, 4);
    whole = int64_t(kImageListHeaderSize) + total;
  } else {
    return -3;
  }
  return whole > size ? -3 : 0;
}
int32_t CKTImageBase::byteSize(bool) const { return probed_; }

// A negative format changes nothing and so just asks for the present one.
int32_t CKTImageBase::setFormat(int32_t format) {
  const int32_t before = format_;
  if (format >= 0) format_ = format;
  return before;
}

// ---- CKTImage

CKTImage::CKTImage(int32_t format, const char* fileName) : CKTImageBase(format, kImageKindPicture) {
  reset();
  // After reset, which puts the format back to 1.
  format_ = format;
  // The result is dropped; a file that could not be read leaves the picture without data.
  if (fileName && *fileName) loadFromFile(fileName);
}
CKTImage::~CKTImage() {
  // Held while the lists are searched, so none of them can be registered or leave the set
  // meanwhile. Code that already holds listsLock must not delete a picture, as the mutex is not
  // recursive.
  std::lock_guard<std::mutex> hold(listsLock);
  for (CKTImageList* list : liveLists()) list->forget(this);
}

CKTImage::CKTImage(const CKTImage& other, bool dataOnly) : CKTImage() { copyFrom(other, dataOnly); }
CKTImage::CKTImage(const CKTImage& other) : CKTImage(other, false) {}
CKTImage& CKTImage::operator=(const CKTImage& other) {
  if (this != &other) copyFrom(other, false);
  return *this;
}

// Leaves changed_ alone: the callers decide whether the picture counts as changed.
void CKTImage::reset() {
  format_ = 1;
  kind_ = kImageKindPicture;
  data_.clear();
  data_.shrink_to_fit();
  name_.clear();
  created_ = modified_ = loaded_ = emptyStamp();
  crc_ = 0;
}

void CKTImage::clear(bool dataOnly) {
  if (dataOnly) {
    data_.clear();
    data_.shrink_to_fit();
    crc_ = 0;
  } else {
    reset();
  }
  changed_ = true;
}

void CKTImage::setName(const char* name) {
  // Cut to one byte less than the header's name field, so that the stored name always has its
  // terminator.
  name_ = name ? name : "";
  if (name_.size() > size_t(kImageNameSize - 1)) name_.resize(kImageNameSize - 1);
}

int32_t CKTImage::byteSize(bool dataOnly) const {
  return dataOnly ? dataSize() : kImageHeaderSize + dataSize();
}

uint32_t CKTImage::computeCrc(bool store) {
  // A picture without data has the checksum 0.
  const uint32_t c = hasData() ? crc32Buf(data_.data(), data_.size()) : 0;
  if (store) crc_ = c;
  return c;
}

void CKTImage::headerInto(ImageHeader* h) const {
  // Zeroes the unused end of the name field too, so equal pictures store equal bytes.
  std::memset(h, 0, sizeof *h);
  h->format = uint32_t(format_);
  h->kind = kImageKindPicture;
  h->headerSize = kImageHeaderSize;
  h->dataSize = dataSize();
  std::memcpy(h->name, name_.data(), std::min(name_.size(), size_t(kImageNameSize - 1)));
  h->created = created_;
  h->modified = modified_;
  h->loaded = loaded_;
  h->crc = crc_;
}

// The buffer must hold byteSize(dataOnly) bytes. Without data the full form is still valid and is
// the header alone, while the data-only form answers -1.
int32_t CKTImage::storeToBuffer(uint8_t* buffer, bool dataOnly) {
  if (!buffer) return -1;
  if (dataOnly) {
    if (!hasData()) return -1;
    std::memcpy(buffer, data_.data(), data_.size());
    return 0;
  }
  ImageHeader h;
  headerInto(&h);
  std::memcpy(buffer, &h, sizeof h);
  if (hasData()) std::memcpy(buffer + sizeof h, data_.data(), data_.size());
  return 0;
}

int32_t CKTImage::loadFromBuffer(const uint8_t* buffer, int32_t size) {
  return loadFromBufferEx(buffer, size, false, nullptr);
}

int32_t CKTImage::loadFromBufferEx(const uint8_t* buffer, int32_t size, bool dataOnly,
                                   int32_t* consumed) {
  // Preset for the failing paths; success replaces it with the picture's whole extent, by which a
  // list steps to its next picture.
  if (consumed) *consumed = kImageHeaderSize;
  if (!buffer) return -1;
  const int64_t whole = pictureExtent(buffer, size);
  if (whole < 0) return -3;
  ImageHeader h;
  std::memcpy(&h, buffer, sizeof h);
  std::vector<uint8_t> bytes;
  try {
    // Copied before reset, so running out of memory is noticed while the name and stamps are still
    // there; the old data is dropped even so.
    bytes.assign(buffer + kImageHeaderSize, buffer + whole);
  } catch (const std::bad_alloc&) {
    data_.clear();
    changed_ = true;
    return -2;
  }
  if (!dataOnly) {
    reset();
    // A format with its top bit set turns negative and is passed over, leaving the 1 from reset.
    if (int32_t(h.format) >= 0) format_ = int32_t(h.format);
    // The name in the buffer may fill its field to the last byte, and setName reads up to a
    // terminator.
    h.name[kImageNameSize - 1] = '\0';
    setName(h.name);
    created_ = h.created;
    modified_ = h.modified;
    loaded_ = h.loaded;
    crc_ = h.crc;
  }
  data_ = std::move(bytes);
  if (consumed) *consumed = int32_t(whole);
  changed_ = true;
  return 0;
}

int32_t CKTImage::saveToBlob(BtrvFile* file, bool prefix) { return saveObject(this, file, prefix); }
int32_t CKTImage::loadFromBlob(BtrvFile* file, bool prefix) {
  return loadObject(this, file, prefix, kImageHeaderSize);
}

// A positive result is errno from open. With it, and with -1 to -3, the picture stays as it was.
// With -4 (no file information), -5 and -6 (a stamp that would not convert) the data has been
// loaded all the same.
int32_t CKTImage::loadFromFile(const char* name) {
  if (!name || !*name) return -1;
  const std::string path = fsToSysName(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH asks about the open descriptor, so the size and times belong
  // to the very file that is read.
  const bool known =
      ::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) == 0;
  if (known && sx.stx_size == 0) {
    ::close(fd);
    return -1;
  }
  std::vector<uint8_t> bytes;
  int32_t rc = 0;
  if (!known) {
    // Without the file's information its size is read to the end.
    uint8_t chunk[8192];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.empty()) {
      ::close(fd);
      return -1;
    }
    rc = -4;
  } else {
    if (sx.stx_size > uint64_t(INT32_MAX)) {
      ::close(fd);
      return -2;
    }
    try {
      bytes.resize(size_t(sx.stx_size));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      return -2;
    }
    size_t at = 0;
    // read may give fewer bytes than asked for. A file that shrank after statx ends the loop early
    // and is refused with -3.
    while (at < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + at, bytes.size() - at);
      if (got <= 0) break;
      at += size_t(got);
    }
    if (at != bytes.size()) {
      ::close(fd);
      return -3;
    }
  }
  ::close(fd);
  data_ = std::move(bytes);
  setName(baseName(name).c_str());
  if (known) {
    // Not every file system records a birth time; stx_mask tells, and the modification time stands
    // in for it.
    const bool born = sx.stx_mask & STATX_BTIME;
    const statx_timestamp& b = born ? sx.stx_btime : sx.stx_mtime;
    if (!utcStamp(b.tv_sec, b.tv_nsec, &created_)) rc = -5;
    // When both stamps fail, the result stays -5.
    if (!utcStamp(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, &modified_) && rc == 0) rc = -6;
  }
  std::tm tm{};
  loaded_ = nowStamp(&tm);
  computeCrc(true);
  changed_ = true;
  return rc;
}

int32_t CKTImage::saveToFile(const char* name) {
  std::string target = name && *name ? name : name_;
  if (target.empty()) return -1;
  if (!hasData()) return -2;
  // A last part without a dot is replaced by the picture's own name. With the name a.bmp, "out/"
  // and "out/pic" both become "out/a.bmp", while "out/pic.bmp" is kept.
  const size_t cut = target.find_last_of("/\\");
  const std::string dir = cut == std::string::npos ? "" : target.substr(0, cut + 1);
  const std::string file = target.substr(dir.size());
  if (file.empty() || file.find('.') == std::string::npos) target = dir + name_;
  if (baseName(target).empty()) return -1;
  const std::string path = fsToSysName(target.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t at = 0;
  while (at < data_.size()) {
    const ssize_t put = ::write(fd, data_.data() + at, data_.size() - at);
    if (put <= 0) break;
    at += size_t(put);
  }
  // The result of close counts as well, since a write error may show only there. A failed save
  // does not remove the file.
  const bool closed = ::close(fd) == 0;
  return at == data_.size() && closed ? 0 : -3;
}

// The bytes must not point into this picture's own data, which is emptied before the copy. When
// memory runs out the old data is gone too.
int32_t CKTImage::setFromMemory(int32_t size, const void* bytes) {
  if (size <= 0 || !bytes) return -1;
  data_.clear();
  changed_ = true;
  try {
    data_.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  std::tm tm{};
  created_ = modified_ = loaded_ = nowStamp(&tm);
  char text[64];
  // Local time, so 5 March 2024, 14:07:09 gives IMG_20240305_140709.bmp.
  std::snprintf(text, sizeof text, "IMG_%04d%02d%02d_%02d%02d%02d.bmp", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  setName(text);
  computeCrc(true);
  return 0;
}

// Answers whether the picture has data afterwards. With dataOnly the name, format and stamps stay.
// The owned mark is not copied in either case, so assigning to a picture in a list does not change
// who deletes it.
bool CKTImage::copyFrom(const CKTImage& other, bool dataOnly) {
  changed_ = true;
  if (&other == this) return hasData();
  data_.clear();
  if (!dataOnly) {
    reset();
    if (other.format_ >= 0) format_ = other.format_;
    name_ = other.name_;
    created_ = other.created_;
    modified_ = other.modified_;
    loaded_ = other.loaded_;
    crc_ = other.crc_;
  }
  if (!other.hasData()) return false;
  try {
    data_ = other.data_;
  } catch (const std::bad_alloc&) {
    data_.clear();
    return false;
  }
  crc_ = other.crc_;
  return true;
}

int32_t CKTImage::fileSize(const char* name) {
  if (!name || !*name) return 0;
  struct stat st {};
  if (::stat(fsToSysName(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Held at the top of the range instead of wrapping to a small or negative number: a file of 3 GB
  // reports 2147483647.
  return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

bool CKTImage::sizeAllowed(int32_t size, bool showMessage) {
  const int32_t limit = imageMaxSize();
  // A size of 0 or less is refused without a message, so a missing file, which fileSize reports as
  // 0, is refused silently.
  if (size > 0 && size <= limit) return true;
  if (size > limit && showMessage) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        cp866Stored<cp866Lit("Размер изображения (%d байт) превышает максимально допустимый (%d) байт")>
            .data(),
        size, limit);
    msgBox(text);
  }
  return false;
}

bool CKTImage::fileAllowed(const char* name, bool check, bool showMessage) {
  if (!name || !*name || !check) return false;
  return sizeAllowed(fileSize(name), showMessage);
}

// ---- CKTImageList

CKTImageList::CKTImageList(int32_t format) : CKTImageBase(format, kImageKindList) {
  std::lock_guard<std::mutex> hold(listsLock);
  liveLists().insert(this);
}
CKTImageList::~CKTImageList() {
  // Before the lock is taken: deleting an owned picture runs its destructor, which locks listsLock
  // itself.
  destroyItems();
  std::lock_guard<std::mutex> hold(listsLock);
  liveLists().erase(this);
}

void CKTImageList::destroyItems() {
  std::vector<CKTImage*> items;
  // Emptied first, so that the forget calls coming from the destructors find nothing in this list
  // and do not alter the vector being walked.
  items.swap(items_);
  for (CKTImage* p : items)
    if (p && p->owned()) delete p;
}

// A picture this list did not own went away: its items go with it, the
// current index following as a removal's does.
void CKTImageList::forget(const CKTImage* gone) {
  // Backwards, so that erasing does not shift items still to be looked at; the same picture may be
  // in the list more than once.
  for (int32_t i = count() - 1; i >= 0; --i) {
    if (items_[size_t(i)] != gone) continue;
    items_.erase(items_.begin() + i);
    // With three items and current 2, losing item 1 makes current 1, still the same picture.
    // Losing item 2 itself also gives 1, the new last one; losing the only item gives -1.
    if (current_ > i || current_ >= count()) --current_;
    if (current_ < 0 && !items_.empty()) current_ = 0;
    changed_ = true;
  }
}

void CKTImageList::clear(bool) {
  destroyItems();
  current_ = -1;
  changed_ = true;
}

// For a list, dataOnly leaves out the list header only. Pictures with 100 and 200 bytes of data
// count 400 and 500, so 900, or 916 with the list header.
int32_t CKTImageList::byteSize(bool dataOnly) const {
  int64_t sum = 0;
  for (const CKTImage* p : items_)
    if (p) sum += p->byteSize(false);
  if (!dataOnly) sum += kImageListHeaderSize;
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

int32_t CKTImageList::storeToBuffer(uint8_t* buffer, bool) {
  if (!buffer) return -1;
  ImageListHeader h{uint32_t(format_),       kImageKindList,    kImageListHeaderSize,
                    uint16_t(items_.size()), int16_t(current_), 0};
  bool whole = true;
  // A null item makes the store fail with -2 below; the total then stays 0 in the header already
  // written.
  for (const CKTImage* p : items_) whole = whole && p;
  if (whole) h.total = uint32_t(byteSize(true));
  std::memcpy(buffer, &h, sizeof h);
  uint8_t* at = buffer + sizeof h;
  for (CKTImage* p : items_) {
    if (!p || p->storeToBuffer(at, false) != 0) return -2;
    at += p->byteSize(false);
  }
  return 0;
}

int32_t CKTImageList::loadFromBuffer(const uint8_t* buffer, int32_t size) {
  if (!buffer) return -1;
  if (size < kImageListHeaderSize) return -4;
  ImageListHeader h;
  std::memcpy(&h, buffer, sizeof h);
  if (h.headerSize != kImageListHeaderSize || h.count > imageMaxCount() ||
      int64_t(kImageListHeaderSize) + h.total > size)
    return -4;
  // Every picture must be sound and the pictures must fill the total
  // exactly before the list lets go of what it holds.
  int64_t at = kImageListHeaderSize;
  // The total bounds the walk, not the buffer size, so bytes after it are ignored. With a total of
  // 900 and pictures of 400 and 500, at goes from 16 to 416 to 916, which is end.
  const int64_t end = kImageListHeaderSize + int64_t(h.total);
  for (int i = 0; i < h.count; ++i) {
    const int64_t extent = pictureExtent(buffer + at, end - at);
    if (extent < 0) return -4;
    at += extent;
  }
  if (at != end) return -4;
  clear(false);
  if (int32_t(h.format) >= 0) format_ = int32_t(h.format);
  at = kImageListHeaderSize;
  for (int i = 0; i < h.count; ++i) {
    CKTImage* p = new (std::nothrow) CKTImage();
    int32_t used = 0;
    if (!p || p->loadFromBufferEx(buffer + at, int32_t(end - at), false, &used) != 0) {
      // The list's old contents are gone by now; the pictures loaded so far stay in it, with no
      // current one.
      delete p;
      current_ = -1;
      return -2;
    }
    p->setOwned(true);
    items_.push_back(p);
    at += used;
  }
  // A stored index outside the list falls back to the first picture, or to -1 when there is none.
  current_ = h.current >= 0 && h.current < count() ? h.current : (items_.empty() ? -1 : 0);
  changed_ = true;
  return 0;
}

int32_t CKTImageList::saveToBlob(BtrvFile* file, bool prefix) {
  return saveObject(this, file, prefix);
}
int32_t CKTImageList::loadFromBlob(BtrvFile* file, bool prefix) {
  return loadObject(this, file, prefix, kImageListHeaderSize);
}

bool CKTImageList::add(CKTImage* picture, bool owned) {
  if (!picture) return false;
  // The mark lives in the picture, not in the list. An owned picture must come from new and be in
  // one list, once, because the list deletes it.
  picture->setOwned(owned);
  items_.push_back(picture);
  current_ = count() - 1;
  changed_ = true;
  return true;
}

bool CKTImageList::addFromFile(const char* name) {
  CKTImage* p = new (std::nothrow) CKTImage();
  if (!p) return false;
  // Stricter than the load itself: results that still leave data in the picture, such as a failed
  // stamp, drop it too.
  if (p->loadFromFile(name) != 0) {
    delete p;
    return false;
  }
  return add(p, true);
}

bool CKTImageList::insertAt(CKTImage* picture, bool owned, int32_t index) {
  if (!picture) return false;
  // Anything below 1 means the front, even in an empty list. An index equal to the count is
  // refused, so appending is left to add.
  if (index < 1)
    index = 0;
  else if (index >= count())
    return false;
  picture->setOwned(owned);
  items_.insert(items_.begin() + index, picture);
  current_ = index;
  changed_ = true;
  return true;
}

bool CKTImageList::removeAt(int32_t index) {
  if (index < 0) index = current_;
  if (index < 0 || index >= count()) return false;
  CKTImage* p = items_[size_t(index)];
  // Taken out before it is deleted, so that the picture's destructor does not find it here through
  // forget.
  items_.erase(items_.begin() + index);
  if (p && p->owned()) delete p;
  changed_ = true;
  // The current index goes to the place of the removal, wherever it was before: removing item 1 of
  // 3 gives 1, the picture that moved up, and removing item 2 of 3 gives 1, the new last one.
  if (index > 0)
    current_ = std::min(index, count() - 1);
  else
    current_ = items_.empty() ? -1 : 0;
  return true;
}

bool CKTImageList::goTo(int32_t index) {
  if (index < 0) return false;
  if (index < count()) {
    current_ = index;
    return true;
  }
  // Otherwise an index past the end leaves the current one where it was.
  if (items_.empty()) current_ = -1;
  return false;
}

int32_t CKTImageList::setCurrent(int32_t index) {
  const int32_t before = current_;
  // A negative index only asks; the answer is the former index even when goTo refuses the new one.
  if (index >= 0) goTo(index);
  return before;
}

CKTImage* CKTImageList::first() {
  // For an empty list itemAt gets -1, falls back to the current index, also -1, and gives null.
  current_ = items_.empty() ? -1 : 0;
  return itemAt(current_);
}
CKTImage* CKTImageList::last() {
  current_ = count() - 1;
  return itemAt(current_);
}
CKTImage* CKTImageList::next() {
  // At the end the current index stays on the last picture, so prev goes on from there.
  if (current_ + 1 >= count()) return nullptr;
  return itemAt(++current_);
}
CKTImage* CKTImageList::prev() {
  if (current_ <= 0) return nullptr;
  return itemAt(--current_);
}

CKTImage* CKTImageList::itemAt(int32_t index) const {
  // A negative index stands for the current picture, here and in the callers that pass theirs
  // through.
  if (index < 0) index = current_;
  return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

bool CKTImageList::replaceAt(const CKTImage& picture, int32_t index) {
  CKTImage* p = itemAt(index);
  if (!p) return false;
  *p = picture;
  changed_ = true;
  return true;
}

int32_t CKTImageList::itemSize(int32_t index, bool dataOnly) const {
  // Here a negative index means the whole list, not the current picture as in itemAt.
  if (index < 0) return byteSize(dataOnly);
  const CKTImage* p = itemAt(index);
  return p ? p->byteSize(dataOnly) : 0;
}

void CKTImageList::clearChanged() {
  changed_ = false;
  for (CKTImage* p : items_)
    if (p) p->setChanged(false);
}

// ---- limits

int32_t imageMaxSize() {
  // A setting of 0 or less counts as not set and gives the default.
  const int32_t v = toolsSettings().maxPictureSize;
  return v > 0 ? v : kToolsDefaultPictureSize;
}
int32_t imageMaxCount() {
  const int32_t v = toolsSettings().maxPictureCount;
  return v > 0 ? v : kToolsDefaultPictureCount;
}
int32_t imageSetMaxSizeKb(int32_t kb) {
  const int32_t before = imageMaxSize() / 1024;
  // Out of range changes nothing, so 0 only asks for the limit. The setting is kept in bytes: 500
  // is stored as 512000, and the answer is in whole kilobytes, rounded down.
  if (kb >= 1 && kb <= 3000) toolsSettings().maxPictureSize = kb * 1024;
  return before;
}
int32_t imageSetMaxCount(int32_t count) {
  const int32_t before = imageMaxCount();
  if (count >= 1 && count <= 50) toolsSettings().maxPictureCount = count;
  return before;
}
std::string imageSetViewer(const char* command) {
  char* field = toolsSettings().externalPictureViewer;
  // Copied before the field is overwritten. A longer command is cut to 259 characters and its
  // terminator, and null empties the field.
  std::string before = field;
  std::snprintf(field, 260, "%s", command ? command : "");
  return before;
}
int32_t imageSetViewerMode(int32_t mode) {
  return std::exchange(toolsSettings().externalPictureMode, mode);
}
