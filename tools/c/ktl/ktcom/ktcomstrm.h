// KTCOM byte streams (IKtStream, interface 8) implemented here.
//
// Three counted stream stubs over the thread-safe template, marshal tag
// "$STRM": TFileStream (stdio over a descriptor; it keeps a COM IStream
// adapter over itself), TFileStreamRaw (plain descriptor calls) and
// TSimpleMemStrm (a growable BlockBuffer).  TRdStrm is a caller's local,
// read-only view of a buffer: not counted, no interfaces.
//
// Answers: 0, 1 a system error written into the environment's error
// information (errno as the code, level 10, the CP1251 message with the
// system's text), 3 not supported, -1 refused.  Offsets and sizes are
// 32-bit; a file position or size past that fails with 1.  A short read
// answers 0 with the count got.  Opening modes: 0 read only; 1 read-write;
// 2 that, created; 3 created and truncated; 4 created, appending; other
// values read only.  Modes 1-4 deny others write access for the stream's
// life (a whole-file write lock taken at open without waiting; a lock held
// elsewhere fails the open), other values take a read lock to the same end.
// File names come in the script's code page (ANSI when the thread's ANSI
// flag is set, else OEM).
//
// ktcomCreateStream is the factory of the script streams: over the
// thread's RCW (none: runtime error 42 "KTCOM not supported" and -1), under
// the application lock, a file stream (raw or buffered) opened in the mode
// for a name, a memory stream without one; a failure is recorded with
// ktcomSetError; the caller gets the IKtStream with the only reference.
#pragma once

#include <cstdint>

#include "com/comstream.h"
#include "ktl/ktcom/ktcom.h"

int32_t strmCreateFile(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out);
int32_t strmCreateRaw(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out);
int32_t strmCreateMem(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out);
// Opens a stream made by strmCreateFile or strmCreateRaw: 0, or 1 with
// the open message reported.
int32_t strmOpenFile(IKtObj* stream, const char* fileName, int32_t mode);
int32_t strmOpenRaw(IKtObj* stream, const char* fileName, int32_t mode);

int32_t ktcomCreateStream(const char* fileName, int32_t mode, bool raw, IKtStream** out);

// Writes a formatted text (at most 512 bytes) into the environment's error
// information, cleared first, under the application lock.
void ktcomEnvError(KtComEnv* env, int32_t code, int32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A new COM IStream adapter over the stream (one reference); E_FAIL when
// memory is short.
HRESULT cstreamCreate(ComStream** out, IKtStream* stream);

class TRdStrm {
 public:
  TRdStrm(const void* data, int32_t length);
  IKtStream* stream() { return reinterpret_cast<IKtStream*>(this); }

  int32_t read(void* buffer, int32_t n, int32_t* got);
  int32_t tell() const { return int32_t(cur_ - start_); }
  int32_t length() const { return length_; }

 private:
  const KtSlot* tbl_;  // first: the object is its own IKtStream
  const uint8_t* start_;
  const uint8_t* cur_;
  int32_t length_;
};
