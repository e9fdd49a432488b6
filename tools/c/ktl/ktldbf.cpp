// The DBF engine (ktldbf.h).
#include "ktl/ktldbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "core/ktexception.h"
#include "files/fssysname.h"

namespace {

constexpr int kDescSize = 32;
constexpr int kMinHeader = 32 + kDescSize + 1;  // header, one descriptor, 0x0D
constexpr int kMoveChunk = 16384;
constexpr char kEof = 0x1A;

// Kept per thread, so a failure in one thread does not replace another's code. Successful calls do
// not reset it; it means something only after a failed result.
thread_local int lastError = 0;

// Guards the taking and returning of slots only. Reads and writes on an open table run without it.
std::mutex slotLock;
DbfTable slots[kDbfSlots];

int fail(int code, int result) {
  lastError = code;
  return result;
}

// The address range is tested before the state is read, so a pointer from outside the pool is
// refused without being dereferenced.
bool isOpen(const DbfTable* t) {
  if (!t || t < slots || t >= slots + kDbfSlots) return false;
  return t->state != dbfFree;
}

// Records count from 1. With a header of 98 bytes and records of 21, record 3 starts at 98 + 2 *
// 21 = 140. The casts to off_t come before the product, so large tables do not overflow 32 bits.
off_t recordOffset(const DbfTable* t, uint32_t number) {
  return off_t(t->headerLength) + off_t(number - 1) * t->recLength;
}

// A short write continues from where it stopped and an interrupted one is repeated; a write of
// zero bytes counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const char* p, size_t n, off_t at) {
  while (n) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= size_t(w), at += w;
  }
  return true;
}

// Bytes read at at, up to n (fewer only at the end of the file); -1 on error.
ssize_t readUpTo(int fd, char* p, size_t n, off_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, at + off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += size_t(r);
  }
  return ssize_t(got);
}

// sum is the field bytes without the deletion mark, hence sum + 2 for one record and the end byte.
// A sum of 100 gives 1024; a sum of 20000 gives 20002.
int cacheSizeFor(int sum) {
  int size = sum <= 64     ? 512
             : sum <= 128  ? 1024
             : sum <= 256  ? 2048
             : sum <= 512  ? 4096
             : sum <= 1024 ? 8192
                           : 16384;
  // A record read from another tool's file may be longer than the largest
  // cache: the cache holds at least one record and the end byte.
  return std::max(size, sum + 2);
}

void today(uint8_t* ymd) {
  time_t now = ::time(nullptr);
  struct tm tm = {};
  ::localtime_r(&now, &tm);
  // tm_year counts from 1900, so 2024 is stored as 124.
  ymd[0] = uint8_t(tm.tm_year);
  ymd[1] = uint8_t(tm.tm_mon + 1);
  ymd[2] = uint8_t(tm.tm_mday);
}

void putLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
void putLe16(char* p, uint16_t v) {
  p[0] = char(v & 0xFF);
  p[1] = char(v >> 8);
}
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The buffers go while the slot is still taken; the reset that makes it free happens under the
// lock, where dbfOpenW searches. The descriptor is not closed here, so callers must have dealt
// with it.
void freeSlot(DbfTable* t) {
  delete[] t->cache;
  delete[] t->fields;
  std::lock_guard<std::mutex> g(slotLock);
  *t = DbfTable();
}

// Forgets the cached records without writing them; pending changes must be flushed first if they
// are to survive.
void dropCache(DbfTable* t) {
  t->cached = 0;
  t->state = dbfClean;
}

// Moves everything from offset from to the end of the file towards the end
// by gap bytes, last piece first.
int moveTail(DbfTable* t, off_t from, off_t gap) {
  struct stat st = {};
  if (::fstat(t->fd, &st) != 0) return fail(1211, dbfError);
  std::vector<char> buf;
  try {
    buf.resize(kMoveChunk);
  } catch (const std::bad_alloc&) {
    return fail(1210, dbfError);
  }
  off_t end = st.st_size;
  // Source and target overlap, so copying from the front would overwrite bytes not yet read. With
  // from 100, gap 50 and the end at 20100, bytes 3716 to 20100 move first, then 100 to 3716.
  while (end > from) {
    off_t start = std::max(from, end - off_t(kMoveChunk));
    size_t n = size_t(end - start);
    if (readUpTo(t->fd, buf.data(), n, start) != ssize_t(n)) return fail(1212, dbfError);
    if (!writeAll(t->fd, buf.data(), n, start + gap)) return fail(1214, dbfWriteError);
    end = start;
  }
  return dbfOk;
}

// Writes the pending records according to the state and empties the cache whatever the outcome, so
// a failed flush cannot be repeated. The count grows only after its records were written.
int flushCache(DbfTable* t) {
  if (t->state != dbfAppending && t->state != dbfInserting && t->state != dbfChanged)
    return fail(1205, dbfError);
  size_t bytes = size_t(t->cached) * t->recLength;
  off_t at = recordOffset(t, t->first);
  int rc = dbfOk;
  if (t->state == dbfAppending) {
    // Each run goes where its first record belongs, so the end byte the
    // previous run left is overwritten and stands once, after the last.
    t->cache[bytes] = kEof;
    if (!writeAll(t->fd, t->cache, bytes + 1, at))
      rc = fail(1206, dbfWriteError);
    else
      t->count += t->cached;
  } else if (t->state == dbfInserting) {
    // The gap must be opened before the new records are written, or they would overwrite the ones
    // now at that place.
    rc = moveTail(t, at, off_t(bytes));
    if (rc == dbfOk) {
      if (!writeAll(t->fd, t->cache, bytes, at))
        rc = fail(1206, dbfWriteError);
      else
        t->count += t->cached;
    }
  } else if (!writeAll(t->fd, t->cache, bytes, at)) {
    rc = fail(1206, dbfWriteError);
  }
  dropCache(t);
  // Tells dbfClose to rewrite the date and record count in the header.
  if (rc == dbfOk) t->modified = true;
  return rc;
}

bool dirty(const DbfTable* t) {
  return t->cached &&
         (t->state == dbfAppending || t->state == dbfInserting || t->state == dbfChanged);
}

// Loads the page starting at first (count records at most).
int loadPage(DbfTable* t, uint32_t first, int readCode) {
  // Stops at the last counted record: with 10 records and first 8, at most 3 are read.
  uint32_t want = std::min<uint32_t>(uint32_t(t->perCache), t->count - first + 1);
  ssize_t got = readUpTo(t->fd, t->cache, size_t(want) * t->recLength, recordOffset(t, first));
  // A file may hold fewer records than its header counts. Less than one whole record is an error;
  // otherwise the division below keeps the whole ones and drops a cut tail.
  if (got < t->recLength) {
    dropCache(t);
    return fail(readCode, dbfError);
  }
  t->first = first;
  t->cached = uint16_t(size_t(got) / t->recLength);
  t->state = dbfClean;
  return dbfOk;
}

bool inCache(const DbfTable* t, uint32_t number) {
  return t->cached && number >= t->first && number < t->first + t->cached;
}

// Appended and inserted records count before they reach the file: 10 on disk and 3 pending give
// 13. Changed records are already in the count.
uint32_t effectiveCount(const DbfTable* t) {
  return t->count + ((t->state == dbfAppending || t->state == dbfInserting) ? t->cached : 0);
}

const DbfFieldDesc& field(const DbfTable* t, int i) { return t->fields[i]; }

}  // namespace

int dbfLastError() { return lastError; }

DbfFieldDesc dbfFieldDesc(const char* name, char type, int length, int decimals) {
  DbfFieldDesc f = {};
  std::strncpy(f.name, name, sizeof f.name - 1);
  f.type = type;
  f.length = uint8_t(length & 0xFF);
  // A C field has no decimals, so that byte takes the high part of its length: 300 is stored as 44
  // and 1, and dbfFieldLength puts them together as 44 + 256.
  f.decimals = uint8_t(type == 'C' ? length >> 8 : decimals);
  return f;
}

int dbfFieldLength(const DbfFieldDesc& f) {
  return f.type == 'C' ? f.length | f.decimals << 8 : f.length;
}

int dbfFieldDecimals(const DbfFieldDesc& f) { return f.type == 'N' ? f.decimals : 0; }

int dbfOpenW(const char* sysPath, DbfTable** table, bool write) {
  if (table) *table = nullptr;
  DbfTable* t = nullptr;
  {
    std::lock_guard<std::mutex> g(slotLock);
    // Setting the state under the lock reserves the slot, so two threads opening at once cannot
    // get the same one. From here on each failure must go through refuse, which gives it back.
    for (auto& s : slots)
      if (s.state == dbfFree) {
        t = &s;
        t->state = dbfClean;  // taken
        break;
      }
  }
  if (!t) return fail(201, dbfError);
  auto refuse = [&](int code, int result) {
    if (t->fd >= 0) ::close(t->fd);
    t->fd = -1;
    freeSlot(t);
    return fail(code, result);
  };
  t->fd = ::open(sysPath, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (t->fd < 0) return refuse(202, dbfError);
  if (write) {
    // A zero length makes the lock cover the whole file. The call does not wait: a conflicting
    // lock fails the open. Being tied to the open file description, the lock is not lost when the
    // process closes another descriptor of the same file. Tables opened for reading take no lock.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(t->fd, F_OFD_SETLK, &lock) != 0) return refuse(202, dbfError);
  }
  t->writable = write;
  std::vector<unsigned char> h(kDbfHeaderRead);
  ssize_t got = readUpTo(t->fd, reinterpret_cast<char*>(h.data()), h.size(), 0);
  if (got < kMinHeader) return refuse(203, dbfBadFormat);
  unsigned char v = h[0];
  if (v != 0x03 && v != 0x30 && v != 0x83 && v != 0xF5) return refuse(204, dbfBadFormat);
  int n = -1;
  // Descriptors start at 32, 64, 96 and so on, and 0x0D in place of one ends the list, its index
  // being the field count. No end mark, or no field before it, is refused.
  for (int i = 0; i <= kDbfMaxFields; ++i) {
    ssize_t pos = kDescSize + ssize_t(i) * kDescSize;
    if (pos >= got) break;
    if (h[size_t(pos)] == 0x0D) {
      n = i;
      break;
    }
    if (pos + kDescSize > got) break;  // a descriptor cut by the end of the file
  }
  if (n <= 0) return refuse(204, dbfBadFormat);
  t->fields = new (std::nothrow) DbfFieldDesc[size_t(n)];
  if (!t->fields) return refuse(3401, dbfError);
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char* d = h.data() + kDescSize * (i + 1);
    DbfFieldDesc& f = t->fields[i];
    std::memcpy(f.name, d, 10);
    f.name[10] = 0;
    f.type = char(d[11]);
    f.length = d[16];
    f.decimals = d[17];
    sum += uint32_t(dbfFieldLength(f));
  }
  t->fieldCount = uint16_t(n);
  t->recLength = le16(h.data() + 10);
  // The extra byte is the deletion mark in front of each record. This also keeps recLength above
  // zero for the division below.
  if (sum + 1 != t->recLength) return refuse(205, dbfBadFormat);
  t->headerLength = le16(h.data() + 8);
  if (t->headerLength < kDescSize * (n + 1) + 1) return refuse(204, dbfBadFormat);
  t->year = h[1], t->month = h[2], t->day = h[3];
  t->count = le32(h.data() + 4);
  t->cacheSize = cacheSizeFor(int(sum));
  t->cache = new (std::nothrow) char[size_t(t->cacheSize)];
  if (!t->cache) return refuse(3301, dbfError);
  // One byte stays spare for the end byte that flushCache puts after an appended run. With a cache
  // of 1024 and records of 101, 1023 / 101 gives 10 records.
  t->perCache = (t->cacheSize - 1) / t->recLength;
  t->first = 0;
  t->cached = 0;
  t->modified = false;
  t->state = dbfClean;
  if (table) *table = t;
  return dbfOk;
}

int dbfOpen(const char* name, CodePageId cp, DbfTable** table, bool write) {
  std::string sys;
  try {
    sys = fsCpToUtf8(name ? name : "", cp);
  } catch (const KTException&) {
    if (table) *table = nullptr;
    return fail(202, dbfError);
  }
  fsSysSlashes(sys);
  return dbfOpenW(sys.c_str(), table, write);
}

int dbfClose(DbfTable* t) {
  if (!isOpen(t)) return fail(390, dbfError);
  int result = dbfOk;
  // Flushing comes before the header update because it may raise the count written there.
  if (dirty(t)) {
    int code = 0;
    if (flushCache(t) != dbfOk) code = lastError, result = dbfWriteError;
    if (code) lastError = code;
  }
  if (t->modified) {
    char h[7];
    // These seven bytes go to offset 1: three for the date, then the count at offset 4. A failed
    // write returns with the table still open.
    today(reinterpret_cast<uint8_t*>(h));
    putLe32(h + 3, t->count);
    if (!writeAll(t->fd, h, sizeof h, 1)) return fail(302, dbfWriteError);
    t->modified = false;
  }
  // freeSlot resets the whole slot, so the descriptor is saved first.
  int fd = t->fd;
  t->fd = -1;
  freeSlot(t);
  if (::close(fd) != 0) return fail(303, dbfError);
  return result;
}

int dbfRecCount(DbfTable* t, uint32_t* count) {
  if (!isOpen(t)) return fail(390, dbfError);
  switch (t->state) {
    case dbfClean:
    case dbfChanged:
    case dbfAppending:
    case dbfInserting:
      *count = effectiveCount(t);
      return dbfOk;
    default:
      return fail(1001, dbfError);
  }
}

int dbfReadRec(DbfTable* t, uint32_t number, bool fromEnd, char* buffer, bool* deleted) {
  if (!isOpen(t)) return fail(390, dbfError);
  if (number == 0 || number > effectiveCount(t)) return fail(401, dbfRange);
  if (!inCache(t, number)) {
    // Loading a page overwrites the buffer, so pending records must be written before it.
    if (dirty(t)) {
      int rc = flushCache(t);
      if (rc != dbfOk) return rc;
    }
    // fromEnd loads the page that ends at number, so that walking backwards stays in the cache.
    // With 10 records per page, record 25 loads 16 to 25 and record 7 loads from 1.
    uint32_t first = number;
    if (fromEnd && number > uint32_t(t->perCache))
      first = number - uint32_t(t->perCache) + 1;
    else if (fromEnd)
      first = 1;
    int rc = loadPage(t, first, 403);
    if (rc != dbfOk) return rc;
    // A page cut short by the end of the file may stop before the record asked for.
    if (!inCache(t, number)) return fail(403, dbfError);
  }
  const char* rec = t->cache + size_t(number - t->first) * t->recLength;
  if (deleted) *deleted = rec[0] == '*';
  if (buffer) std::memcpy(buffer, rec + 1, size_t(t->recLength) - 1);
  return dbfOk;
}

// Number count + 1 appends; a lower number inserts in front of the record now there. Consecutive
// numbers collect in one run: with 10 records, writing 5, 6 and 7 moves the old record 5 to 8 in a
// single flush.
int dbfWriteRec(DbfTable* t, uint32_t number, const char* data) {
  if (!isOpen(t)) return fail(390, dbfError);
  if (number == 0 || number > effectiveCount(t) + 1) return fail(501, dbfRange);
  bool continues = (t->state == dbfAppending || t->state == dbfInserting) && t->cached &&
                   number == t->first + t->cached && t->cached < t->perCache;
  if (!continues) {
    if (dirty(t)) {
      int rc = flushCache(t);
      if (rc != dbfOk) return rc;
    }
    t->first = number;
    t->cached = 0;
    // The flush above has already added pending records to count, so the comparison uses the true
    // end of the table.
    t->state = number == t->count + 1 ? dbfAppending : dbfInserting;
  }
  char* rec = t->cache + size_t(t->cached) * t->recLength;
  rec[0] = ' ';
  std::memcpy(rec + 1, data, size_t(t->recLength) - 1);
  ++t->cached;
  // A full cache is written at once, so the next record has room in the buffer.
  if (t->cached >= t->perCache) return flushCache(t);
  return dbfOk;
}

// Mode 1 replaces the fields and removes the deletion mark; the other modes set only the mark,
// from data[0]. The change stays in the cache until a flush. The codes 702, 703 and 704 tell
// whether a failed load found an empty cache, a clean page or one just flushed.
int dbfMarkRec(DbfTable* t, uint32_t number, const char* data, int mode) {
  if (!isOpen(t)) return fail(390, dbfError);
  if (number == 0 || number > effectiveCount(t)) return fail(701, dbfRange);
  if (!inCache(t, number)) {
    int code = t->cached ? 703 : 702;
    if (dirty(t)) {
      int rc = flushCache(t);
      if (rc != dbfOk) return rc;
      code = 704;
    }
    if (t->state != dbfClean) return fail(705, dbfError);
    int rc = loadPage(t, number, code);
    if (rc != dbfOk) return rc;
  }
  char* rec = t->cache + size_t(number - t->first) * t->recLength;
  if (mode == 1) {
    rec[0] = ' ';
    std::memcpy(rec + 1, data, size_t(t->recLength) - 1);
  } else {
    rec[0] = data[0];
  }
  // A pending new record is edited in place and keeps its state. Marked as changed, it would be
  // written without opening a gap or raising the count.
  if (t->state != dbfAppending && t->state != dbfInserting) t->state = dbfChanged;
  return dbfOk;
}

int dbfUpdate(DbfTable* t, uint32_t number, const char* data) {
  return dbfMarkRec(t, number, data, 1);
}
int dbfDelete(DbfTable* t, uint32_t number) { return dbfMarkRec(t, number, "*", 2); }
int dbfUndelete(DbfTable* t, uint32_t number) { return dbfMarkRec(t, number, " ", 3); }

int dbfFlush(DbfTable* t) {
  if (!isOpen(t)) return fail(390, dbfError);
  if (!dirty(t)) return dbfOk;
  return flushCache(t);
}

// The whole header is built and checked in memory before the file is opened, because opening
// truncates: a bad field list leaves an existing file untouched.
int dbfCreate(const char* sysPath, int count, const DbfFieldDesc* fields) {
  if (count <= 0) return fail(101, dbfError);
  if (count > kDbfMaxFields) return fail(102, dbfError);
  std::vector<char> h;
  try {
    h.assign(size_t(kDbfHeaderRead), 0);
  } catch (const std::bad_alloc&) {
    return fail(3301, dbfError);
  }
  bool memo = false;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    DbfFieldDesc f = fields[i];
    // Names may fill 10 bytes; an eleventh character is refused here rather than cut.
    if (::strnlen(f.name, sizeof f.name) > 10) return fail(103, dbfError);
    switch (f.type) {
      case 'L':
        f.length = 1, f.decimals = 0;
        break;
      case 'D':
        f.length = 8, f.decimals = 0;
        break;
      case 'M':
        f.length = 10, f.decimals = 0, memo = true;
        break;
      case 'C':
      case 'N': {
        int len = dbfFieldLength(f);
        if (len == 0 || len > 512) return fail(105, dbfError);
        break;
      }
      default:
        return fail(104, dbfError);
    }
    sum += dbfFieldLength(f);
    if (sum > kDbfMaxRecordSum) return fail(106, dbfError);
    char* d = h.data() + kDescSize * (i + 1);
    std::memcpy(d, f.name, ::strnlen(f.name, 10));
    d[11] = f.type;
    d[16] = char(f.length);
    d[17] = char(f.decimals);
  }
  // For 3 fields this is 130: 0x0D stands at 128, a zero at 129 and the end byte at 130, where the
  // first appended record will overwrite it. The count bytes stay zero.
  int headerLength = kDescSize * (count + 1) + 2;
  h[0] = char(memo ? 0x83 : 0x03);
  today(reinterpret_cast<uint8_t*>(h.data() + 1));
  putLe16(h.data() + 8, uint16_t(headerLength));
  putLe16(h.data() + 10, uint16_t(sum + 1));
  h[size_t(headerLength - 2)] = 0x0D;
  h[size_t(headerLength - 1)] = 0;
  h[size_t(headerLength)] = kEof;
  int fd = ::open(sysPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(107, dbfError);
  bool ok = writeAll(fd, h.data(), size_t(headerLength) + 1, 0);
  // Closing can report a delayed write error, so its failure counts as one.
  if (::close(fd) != 0) ok = false;
  if (!ok) return fail(108, dbfWriteError);
  return dbfOk;
}

// Offsets are within the record buffer without the deletion mark. With lengths 10, 8 and 5, field
// 2 starts at 18.
int dbfFieldOffset(const DbfTable* t, int i) {
  int off = 0;
  for (int k = 0; k < i; ++k) off += dbfFieldLength(field(t, k));
  return off;
}

std::string dbfFieldText(const DbfTable* t, const char* record, int i) {
  return std::string(record + dbfFieldOffset(t, i), size_t(dbfFieldLength(field(t, i))));
}

// Longer text is cut and shorter text padded with blanks, so neighbouring fields stay intact.
void dbfPutText(const DbfTable* t, char* record, int i, const char* text, size_t n) {
  size_t len = size_t(dbfFieldLength(field(t, i)));
  char* p = record + dbfFieldOffset(t, i);
  n = std::min(n, len);
  std::memcpy(p, text, n);
  std::memset(p + n, ' ', len - n);
}

void dbfPutDate(const DbfTable* t, char* record, int i, int year, int month, int day) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  dbfPutText(t, record, i, text, size_t(std::max(n, 0)));
}

void dbfPutLogical(const DbfTable* t, char* record, int i, bool value) {
  dbfPutText(t, record, i, value ? "T" : "F", 1);
}

// The number is rounded to the field's decimals and set to the right. In a field of 6 with 2
// decimals, 3.14159 becomes 3.14 after two blanks, while 12345.678 needs 8 characters and fills
// the field with asterisks.
void dbfPutNumber(const DbfTable* t, char* record, int i, double value) {
  const DbfFieldDesc& f = field(t, i);
  size_t len = size_t(dbfFieldLength(f));
  char* p = record + dbfFieldOffset(t, i);
  char text[400];
  auto r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, dbfFieldDecimals(f));
  // A failed conversion is given a length that cannot fit, so it also ends in asterisks.
  size_t n = r.ec == std::errc() ? size_t(r.ptr - text) : len + 1;
  if (n > len) {
    std::memset(p, '*', len);
    return;
  }
  std::memset(p, ' ', len - n);
  std::memcpy(p + len - n, text, n);
}

double dbfNumberOf(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  const char* s = text.data() + b;
  const char* e = text.data() + text.size();
  // from_chars does not accept a leading plus. It stops at the first character that does not fit,
  // and text with no number, such as asterisks, leaves 0.
  if (*s == '+') ++s;
  double v = 0;
  std::from_chars(s, e, v, std::chars_format::general);
  return v;
}

bool dbfLogicalOf(const std::string& text) {
  return !text.empty() && (text[0] == 'T' || text[0] == 'Y');
}

void dbfDateOf(const std::string& text, int* year, int* month, int* day) {
  std::string d = text;
  // Padding to 8 keeps substr within range for short text; a blank date gives 0, 0, 0.
  d.resize(8, ' ');
  *year = std::atoi(d.substr(0, 4).c_str());
  *month = std::atoi(d.substr(4, 2).c_str());
  *day = std::atoi(d.substr(6, 2).c_str());
}
