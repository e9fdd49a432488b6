// TUniFile: TUniFileBase over a file descriptor.  open takes the name in the
// program code page: with cpmapper bound it goes through UTF-16 to the
// system's UTF-8 names (a name that cannot be converted throws
// KTException("MultiByteToWideChar")), unbound it is used as it is.  Modes
// are those of textencoding.h; a created file gets read and write
// permission (less the umask).  The deny-write request is accepted but has
// no effect: the system's locks are advisory and do not stop other writers.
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
