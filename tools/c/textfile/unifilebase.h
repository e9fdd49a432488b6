// TUniFileBase: a text file read or written in a TextEncoding while the
// program works with 8-bit characters in a code page of its own (the
// program code page; 100 means cpGetCurrent(), and the Unicode encodings
// given as a code page mean selector 0).  The base holds all text logic over
// six raw operations on the byte store that a derived class provides.
//
// - Opening reads the byte-order mark in the reading modes and the append
//   mode; a mark overrides the encoding given.  Writing a new file writes the
//   encoding's mark.
// - Reading folds CR, LF, CR LF and LF CR into one LF unless the raw flag is
//   set; getLine returns lines of any length.
// - Writing turns each line end into the style's bytes; line ends are held
//   back and written before the next character or at close.  With the raw
//   flag set characters go out as they are, line ends included.
// - substitutions() counts the characters of a Unicode file read one at a
//   time (getChar, readChars) that the program code page cannot hold: each
//   reads as '?'.
// - Failures set the error flag (and errno: 1 for an operation the mode does
//   not allow, 12 when memory runs out) and answer false, -1 or null; the end
//   and error flags stay until rewind, truncateAndWrite or a mark check.
// A file belongs to one thread at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/codepage.h"
#include "textfile/textencoding.h"
#include "textfile/unicharmap.h"

class UniLineSink;

// The widest scan getLine may use on UTF-8 text, of those the processor has
// (the widest unless told): the SSE2 scan of any x86-64 processor, or the
// pair scans with AVX2 or the AVX-512 byte instructions.  Answers the one now
// in use.  Every scan gives the same lines.
inline constexpr int uniScanSse2 = 0;
inline constexpr int uniScanAvx2 = 1;
inline constexpr int uniScanAvx512 = 2;
int uniFileScanLevel(int widest);

class TUniFileBase {
 public:
  TUniFileBase(TextEncoding encoding, CodePageId programCodePage, int32_t eolStyle);
  virtual ~TUniFileBase();
  TUniFileBase(const TUniFileBase&) = delete;
  TUniFileBase& operator=(const TUniFileBase&) = delete;

  virtual bool isOpen() { return open_; }

  bool canRead();
  bool canWrite();

  // Reading (modes 0 and 3).
  bool getChar(unsigned char& c);
  bool getCharRaw(unsigned char& c);
  bool getWideChar(char16_t& u);
  bool getWideCharRaw(char16_t& u);
  int32_t readChars(char* buffer, int32_t n);
  // The next line without its line end, valid until the next read; null at
  // the end of the file or on a failure before anything was read.
  char* getLine();
  void ungetChar(unsigned char c);
  void ungetWide(char16_t u);
  bool rewind();
  bool truncateAndWrite(TextEncoding encoding);

  // Writing (modes 1 and 2).
  bool putChar(unsigned char c);
  bool putWideChar(char16_t u);
  bool putCharRaw(unsigned char c);
  bool putWideRaw(char16_t u);
  bool putEol();
  int32_t write(const char* text, int32_t n);
  bool putLine(const char* text);
  bool vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Ends a line as putLine does.
  void endLine();
  bool flushBuffer();
  bool commitFile();

  // Writes what is pending (in the writing modes) and closes; a second close
  // does nothing.
  bool closeFile();

  // Grows the line buffer to at least n bytes (256 for 0); null on failure.
  char* lineBuffer(size_t n);

  TextEncoding encoding() const { return encoding_; }
  CodePageId programCodePage() const { return program_; }
  void setEncoding(TextEncoding e) { encoding_ = e; }
  bool error() const { return error_; }
  bool endOfFile() const { return eof_; }
  bool raw() const { return raw_; }
  void setRaw(bool on) { raw_ = on; }
  int32_t mode() const { return mode_; }
  int64_t substitutions() const { return substitutions_; }

 protected:
  // The byte store: bytes read (0 at the end, negative on error), bytes
  // written, close, seek (true on success), truncate, commit.
  virtual int rawRead(void* buffer, int size) = 0;
  virtual int rawWrite(const void* buffer, int size) = 0;
  virtual void rawClose() = 0;
  virtual bool rawSeek(int64_t offset, int origin) = 0;
  virtual bool rawTruncate(int64_t size) = 0;
  virtual bool rawCommit() = 0;

  // The set-up after the byte store opened in a mode: buffer, mark, window.
  bool setUp(int32_t mode, size_t bufferSize);
  bool fail(int err);

 private:
  static constexpr size_t kMinLine = 256;
  enum class Scan { lineDone, needChar, noMemory };

  bool growBuffer(size_t size);
  bool refill();
  bool readByte(unsigned char& b);
  bool peekByte(unsigned char& b);
  bool putByte(unsigned char b);
  void readMark(bool* wasEmpty);
  bool writeMark();
  void startWriting();
  bool writeLineEnd();
  bool writePendingLineEnds();
  template <typename Unit, typename ReadRaw, typename Unget>
  bool foldLineEnds(Unit& out, ReadRaw readRaw, Unget unget);
  template <typename Unit, typename WriteRaw>
  bool convertLineEnds(Unit c, WriteRaw writeRaw);
  // The bulk line reader (unifilelines.cpp).
  bool bulkReady();
  bool makeCharMap();
  size_t decodeAt(const unsigned char* p, const unsigned char* end, unsigned char& c);
  Scan scanBuffer(UniLineSink& line, bool& any);

  unsigned char* buf_ = nullptr;
  size_t bufCap_ = 0, bufEnd_ = 0, bufPos_ = 0;
  char* line_ = nullptr;
  size_t lineCap_ = 0;
  TextEncoding encoding_;
  CodePageId program_;
  char16_t pushedWide_[2] = {};
  unsigned char pushedChar_[2] = {};
  int pushedWides_ = 0, pushedChars_ = 0;
  bool eof_ = false, error_ = false, open_ = false;
  int32_t pendingEols_ = 0;
  int32_t lastEol_ = 0;  // 0, CR or LF
  int32_t mode_ = ufRead;
  int32_t eolStyle_;
  bool raw_ = false;
  int64_t substitutions_ = 0;
  std::unique_ptr<UniCharMap> charMap_;  // made by the first getLine that scans
};
