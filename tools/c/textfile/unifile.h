// TUniFile: TUniFileBase over a file descriptor.  open takes the name in the
// program code page: with cpmapper bound it goes through UTF-16 to the
// system's UTF-8 names (a name that cannot be converted throws
// KTException("MultiByteToWideChar")), unbound it is used as it is.  Modes
// are those of textencoding.h; a created file gets read and write
// permission (less the umask).  The deny-write request takes an
// open-file-description lock on the file (a read lock in the reading mode,
// else a write lock): a second deny-write open that conflicts fails with
// EACCES, in any process.  Programs that take no lock are not kept out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textfile/unifilebase.h"

class TUniFile : public TUniFileBase {
 public:
  TUniFile(TextEncoding encoding, CodePageId programCodePage, int32_t eolStyle)
      : TUniFileBase(encoding, programCodePage, eolStyle) {}
  ~TUniFile() override;

  // False when the file cannot be opened (the errno goes to *err when given)
  // or set up.
  bool open(const char* name, int32_t mode, bool denyWrite, size_t bufferSize, int* err);
  // Takes an open descriptor as the file, which closing then closes; false
  // (the descriptor closed) when it cannot be set up.
  bool adopt(int fd, int32_t mode, size_t bufferSize);
  int handle() const { return fd_; }

 protected:
  int rawRead(void* buffer, int size) override;
  int rawWrite(const void* buffer, int size) override;
  void rawClose() override;
  bool rawSeek(int64_t offset, int origin) override;
  bool rawTruncate(int64_t size) override;
  bool rawCommit() override;

 private:
  int fd_ = -1;
};
