// Helpers shared by dbclient, odbcgate and rowcache; each links its own copy,
// so every deliverable keeps its own settings-key cache.
//
//   readIniCached     one key of a plain "key = value" settings file, looked
//                     up once per key for the life of the process (the cache
//                     is keyed by the key alone, not locked, never cleared).
//   makeTempFileName  a new empty file "ktd<N>" under TMP, TEMP or TMPDIR
//                     (else /tmp), created exclusively with mode 0600; the
//                     malloc'ed name (at least 260 bytes) is the caller's to
//                     free, null when none could be made.
//   sopenByMode       opens a file by one of five modes (0 read, 1 read,
//                     2 create/truncate read-write, 3 read-write, 4 create
//                     new); the descriptor or -1.  Sharing is not enforced.
//   numericFitScale   lowers the scale of an ODBC NUMERIC value until its
//                     magnitude fits 95 bits; false when it cannot.
//   LazyCriticalSection  a recursive lock usable from zero-initialised
//                     static storage, set up on first entry.
//   dbLoad            a value of type T read from a row or parameter buffer,
//                     whose cells need not be aligned for T.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

struct tagSQL_NUMERIC_STRUCT;

bool readIniCached(const char* fileName, const char* key, char* out, size_t outSize);
char* makeTempFileName();
int sopenByMode(int mode, const char* fileName);
bool numericFitScale(tagSQL_NUMERIC_STRUCT* value);

template <class T>
T dbLoad(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct LazyCriticalSection {
  void init();
  LazyCriticalSection* initSelf();
  void enter();
  void leave();
  void destroy();

  alignas(std::recursive_mutex) unsigned char store[sizeof(std::recursive_mutex)];
  int32_t initialised;
};
