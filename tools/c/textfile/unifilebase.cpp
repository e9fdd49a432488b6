/*
 * Turns bytes into program characters and back through one buffer that serves either direction.
 * Reading goes from refill through readByte and the raw character readers to foldLineEnds; writing
 * goes from convertLineEnds through the raw writers to putByte and flushBuffer. setUp must run
 * first, since it sets the mode, the buffer window and, from a mark, the encoding. While reading,
 * bufPos_ and bufEnd_ bound the unread bytes; while writing, they are the bytes waiting and the
 * capacity. lastEol_ carries half of a possible line-end pair between calls in both directions.
 */
#include "textfile/unifilebase.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/utfconv.h"

namespace {

constexpr size_t kMinBuffer = 2048;
constexpr unsigned char CR = '\r', LF = '\n';

// Two equal characters are no pair, so CR CR counts as two line ends. A remembered 0 matches
// nothing.
bool completesPair(int32_t remembered, int32_t c) {
  return (remembered == CR && c == LF) || (remembered == LF && c == CR);
}

}  // namespace

TUniFileBase::TUniFileBase(TextEncoding encoding, CodePageId programCodePage, int32_t eolStyle)
    : encoding_(encoding), program_(programCodePage), eolStyle_(eolStyle) {
  // The current page is looked up once, here; a later change of it does not reach this file.
  if (program_ == 100)
    program_ = cpGetCurrent();
  else if (teIsUnicode(program_))
    program_ = cpKtOem;
}

// Only memory is released. rawClose belongs to the derived class, which is already gone at this
// point, so the derived destructor has to call closeFile.
TUniFileBase::~TUniFileBase() {
  std::free(buf_);
  std::free(line_);
}

bool TUniFileBase::fail(int err) {
  // An err of 0 keeps the errno that the failed operation left.
  if (err) errno = err;
  error_ = true;
  return false;
}

// More than a test: a refusal sets the error flag and errno, and the flag stays set.
bool TUniFileBase::canRead() {
  if (open_ && (mode_ == ufRead || mode_ == ufReadWrite)) return true;
  return fail(EPERM);
}

bool TUniFileBase::canWrite() {
  if (open_ && (mode_ == ufWrite || mode_ == ufAppend)) return true;
  return fail(EPERM);
}

bool TUniFileBase::growBuffer(size_t size) {
  if (bufCap_ >= size) return true;
  auto* grown = static_cast<unsigned char*>(std::realloc(buf_, size));
  // A failed realloc leaves the old block valid, so buf_ and bufCap_ still describe it.
  if (!grown) return false;
  buf_ = grown;
  bufCap_ = size;
  return true;
}

// Growing may move the buffer, so pointers from earlier calls may no longer hold. vprintf formats
// into the same memory and overwrites what is there.
char* TUniFileBase::lineBuffer(size_t n) {
  if (n == 0) n = kMinLine;
  if (lineCap_ < n) {
    char* grown = static_cast<char*>(std::realloc(line_, n));
    if (!grown) return nullptr;
    line_ = grown;
    lineCap_ = n;
  }
  return line_;
}

bool TUniFileBase::setUp(int32_t mode, size_t bufferSize) {
  if (!growBuffer(bufferSize < kMinBuffer ? kMinBuffer : bufferSize)) return fail(ENOMEM);
  mode_ = mode;
  open_ = true;
  eof_ = error_ = false;
  bufPos_ = bufEnd_ = 0;
  switch (mode) {
    case ufRead:
    case ufReadWrite:
      readMark(nullptr);
      return true;
    case ufWrite:
      // The write window must be open before the mark is put, because putByte stores into it.
      startWriting();
      return writeMark();
    // The start of the file is read first, so a mark already there decides the encoding of the
    // appended text. Reading moved the file position, hence the seek to the end; an empty file
    // needs none and gets a mark instead.
    case ufAppend: {
      bool empty = false;
      readMark(&empty);
      startWriting();
      if (empty) return writeMark();
      return rawSeek(0, SEEK_END) || fail(0);
    }
    default:
      return true;
  }
}

void TUniFileBase::startWriting() {
  bufPos_ = 0;
  bufEnd_ = bufCap_;
}

bool TUniFileBase::refill() {
  if (!growBuffer(kMinBuffer)) return fail(ENOMEM);
  // A failed read keeps the bytes already there: the mark check may still
  // read them again.
  int n = rawRead(buf_, static_cast<int>(bufCap_));
  // A plain end sets eof_ but not error_, which is how a caller tells it from a failed read.
  if (n == 0) {
    eof_ = true;
    return false;
  }
  if (n < 0) {
    eof_ = true;
    return fail(0);
  }
  bufPos_ = 0;
  bufEnd_ = static_cast<size_t>(n);
  return true;
}

bool TUniFileBase::peekByte(unsigned char& b) {
  if (bufPos_ >= bufEnd_ && !refill()) return false;
  b = buf_[bufPos_];
  return true;
}

bool TUniFileBase::readByte(unsigned char& b) {
  if (bufPos_ >= bufEnd_ && !refill()) return false;
  b = buf_[bufPos_++];
  return true;
}

void TUniFileBase::readMark(bool* wasEmpty) {
  unsigned char b1 = 0, b2 = 0, b3 = 0;
  bool got1 = readByte(b1);
  // A failed read also yields no byte, but it must not count as empty, or a mark would be written
  // into a file that has text.
  if (wasEmpty) *wasEmpty = !got1 && eof_ && !error_;
  if (got1 && readByte(b2)) {
    if (b1 == 0xFF && b2 == 0xFE) {
      encoding_ = teUtf16Le;
      return;
    }
    if (b1 == 0xFE && b2 == 0xFF) {
      encoding_ = teUtf16Be;
      return;
    }
    if (b1 == 0xEF && b2 == 0xBB && readByte(b3) && b3 == 0xBF) {
      encoding_ = teUtf8;
      return;
    }
  }
  // No mark: the bytes are text, read again from the start of the buffer.
  bufPos_ = 0;
  // A file holding only "A" meets the end while looking for a second byte. bufEnd_ is still 1, so
  // clearing the flags and bufPos_ lets the "A" be read again.
  eof_ = error_ = false;
}

bool TUniFileBase::writeMark() {
  switch (encoding_) {
    case teUtf8:
      return putByte(0xEF) && putByte(0xBB) && putByte(0xBF);
    case teUtf16Le:
      return putByte(0xFF) && putByte(0xFE);
    case teUtf16Be:
      return putByte(0xFE) && putByte(0xFF);
    default:
      return true;
  }
}

bool TUniFileBase::getWideCharRaw(char16_t& u) {
  if (pushedWides_) {
    u = pushedWide_[--pushedWides_];
    return true;
  }
  unsigned char b[6];
  switch (encoding_) {
    case teUtf8: {
      if (!readByte(b[0])) return false;
      // Only continuation bytes belong to the sequence: a bad lead byte must
      // not swallow the text after it.
      int n = utf8SequenceLength(b[0]);
      for (int i = 1; i < n; ++i) {
        // The byte is checked before it is consumed. For C3 41 the call fails, but 41 stays in the
        // buffer and the next read gives "A".
        if (!peekByte(b[i]) || b[i] < 0x80 || b[i] > 0xBF) return fail(0);
        ++bufPos_;
      }
      const uint8_t* s = b;
      char16_t* t = &u;
      if (utf8ToUtf16(&s, b + n, &t, &u + 1, utfLenient) != utfOk) return fail(0);
      return true;
    }
    case teUtf16Le:
    case teUtf16Be:
      if (!readByte(b[0])) return false;
      // An end between the two bytes of a unit is an error, unlike an end before the first.
      if (!readByte(b[1])) return fail(0);
      // Bytes 41 04 make U+0441 in little-endian order and U+4104 in big-endian order.
      u = encoding_ == teUtf16Le ? static_cast<char16_t>(b[0] | b[1] << 8)
                                 : static_cast<char16_t>(b[0] << 8 | b[1]);
      return true;
    default: {
      if (!readByte(b[0])) return false;
      char c = static_cast<char>(b[0]);
      if (cpToWide(&u, 1, &c, 1, encoding_) != 1) u = u'?';
      return true;
    }
  }
}

bool TUniFileBase::getCharRaw(unsigned char& c) {
  // Pushed-back characters are already in the program code page, so they skip the conversion and
  // are not counted again.
  if (pushedChars_) {
    c = pushedChar_[--pushedChars_];
    return true;
  }
  if (!teIsUnicode(encoding_)) {
    unsigned char b;
    if (!readByte(b)) return false;
    c = uniByteToProgram(encoding_, program_, b);
  } else {
    char16_t u;
    if (!getWideCharRaw(u)) return false;
    c = uniUnitToProgram(program_, u);
    // A "?" that stands in the file itself is not a substitution.
    if (c == '?' && u != u'?') ++substitutions_;
  }
  return true;
}

// Two places each: the line-end folding may hold one character back, and the
// caller's own push-back must not overwrite it.  A third replaces the last.
void TUniFileBase::ungetChar(unsigned char c) {
  if (pushedChars_ == 2) --pushedChars_;
  pushedChar_[pushedChars_++] = c;
}

void TUniFileBase::ungetWide(char16_t u) {
  if (pushedWides_ == 2) --pushedWides_;
  pushedWide_[pushedWides_++] = u;
}

// Each of CR, LF, CR LF and LF CR reads as one LF.  A line end seen last
// before the end of the file is not delivered: it stays remembered.
template <typename Unit, typename ReadRaw, typename Unget>
bool TUniFileBase::foldLineEnds(Unit& out, ReadRaw readRaw, Unget unget) {
  if (!canRead()) return false;
  if (raw_) return readRaw(out);
  for (;;) {
    Unit c;
    if (!readRaw(c)) return false;
    // For CR LF "b" the LF completes the pair and one LF is delivered. For LF LF "b" the second LF
    // is pushed back, the first is delivered, and the second is then read afresh as a line end of
    // its own. The pair test must come first, or CR LF would read as two.
    if (lastEol_ && completesPair(lastEol_, c)) {
      lastEol_ = 0;
      out = LF;
      return true;
    }
    if (lastEol_) {
      unget(c);
      lastEol_ = 0;
      out = LF;
      return true;
    }
    if (c == CR || c == LF) {
      lastEol_ = c;
      continue;
    }
    out = c;
    return true;
  }
}

// A character held back here goes to the 8-bit push-back, which getWideCharRaw does not look at,
// so a switch to wide reading would pass it by.
bool TUniFileBase::getChar(unsigned char& c) {
  return foldLineEnds(
      c, [this](unsigned char& x) { return getCharRaw(x); },
      [this](unsigned char x) { ungetChar(x); });
}

bool TUniFileBase::getWideChar(char16_t& u) {
  return foldLineEnds(
      u, [this](char16_t& x) { return getWideCharRaw(x); }, [this](char16_t x) { ungetWide(x); });
}

// A count below n means the end or a failure; the error flag tells which. No terminating null is
// added.
int32_t TUniFileBase::readChars(char* buffer, int32_t n) {
  if (!canRead()) return -1;
  int32_t i = 0;
  for (unsigned char c; i < n && getChar(c); ++i) buffer[i] = static_cast<char>(c);
  return i;
}

bool TUniFileBase::rewind() {
  if (!open_ || (mode_ != ufRead && mode_ != ufReadWrite)) return fail(EPERM);
  if (!rawSeek(0, SEEK_SET)) return fail(0);
  eof_ = error_ = false;
  pushedChars_ = pushedWides_ = 0;
  lastEol_ = 0;
  // The window must be empty before readMark, so that its first byte comes from the start of the
  // file and not from old buffer contents.
  bufPos_ = bufEnd_ = 0;
  readMark(nullptr);
  return true;
}

bool TUniFileBase::truncateAndWrite(TextEncoding encoding) {
  if (!open_ || mode_ != ufReadWrite) return fail(EPERM);
  // Truncating does not move the file position, so the seek is needed for writing to begin at 0.
  if (!rawSeek(0, SEEK_SET) || !rawTruncate(0)) return fail(0);
  encoding_ = encoding;
  eof_ = error_ = false;
  pushedChars_ = pushedWides_ = 0;
  lastEol_ = 0;
  startWriting();
  // From here on the file is write-only: rewind and a second truncateAndWrite are refused.
  mode_ = ufWrite;
  return writeMark();
}

bool TUniFileBase::putByte(unsigned char b) {
  if (bufPos_ >= bufEnd_ && !flushBuffer()) return false;
  buf_[bufPos_++] = b;
  return true;
}

bool TUniFileBase::flushBuffer() {
  // In the reading modes the buffer holds bytes that came from the file, and these must not be
  // written back.
  if (!open_ || (mode_ != ufWrite && mode_ != ufAppend)) return true;
  if (bufPos_ == 0) return true;
  int written = rawWrite(buf_, static_cast<int>(bufPos_));
  if (written < 0 || static_cast<size_t>(written) < bufPos_) return fail(0);
  bufPos_ = 0;
  return true;
}

bool TUniFileBase::putWideRaw(char16_t u) {
  if (!canWrite()) return false;
  switch (encoding_) {
    case teUtf8: {
      uint8_t b[4];
      const char16_t* s = &u;
      uint8_t* t = b;
      if (utf16ToUtf8(&s, &u + 1, &t, b + 4, utfLenient) != utfOk) return fail(0);
      for (uint8_t* p = b; p < t; ++p)
        if (!putByte(*p)) return false;
      return true;
    }
    case teUtf16Le:
      // U+0441 goes out as 41 04 here and as 04 41 in the big-endian case.
      return putByte(u & 0xFF) && putByte(u >> 8);
    case teUtf16Be:
      return putByte(u >> 8) && putByte(u & 0xFF);
    default: {
      // The "?" goes out if the conversion stores nothing.
      char b = '?';
      cpFromWide(&b, 1, &u, 1, encoding_);
      return putByte(static_cast<unsigned char>(b));
    }
  }
}

bool TUniFileBase::putCharRaw(unsigned char c) {
  if (!canWrite()) return false;
  char in = static_cast<char>(c);
  // Between two 8-bit pages the character is converted directly; for a Unicode file it goes
  // through UTF-16 and putWideRaw.
  if (!teIsUnicode(encoding_)) {
    char out = '?';
    cpConvert(encoding_, &out, 1, program_, &in, 1);
    return putByte(static_cast<unsigned char>(out));
  }
  char16_t u = u'?';
  cpToWide(&u, 1, &in, 1, program_);
  return putWideRaw(u);
}

// Any style other than ufEolLf and ufEolCr writes both characters. They pass through the file's
// encoding, so CR LF in UTF-16LE is 0D 00 0A 00.
bool TUniFileBase::writeLineEnd() {
  if (eolStyle_ != ufEolLf && !putWideRaw(CR)) return false;
  if (eolStyle_ != ufEolCr && !putWideRaw(LF)) return false;
  return true;
}

bool TUniFileBase::writePendingLineEnds() {
  // The count drops only after a line end was put, so a failure leaves the rest pending.
  for (; pendingEols_ > 0; --pendingEols_)
    if (!writeLineEnd()) return false;
  return true;
}

// CR, LF and their pairs become pending line ends, written in the style
// before the next other character.
template <typename Unit, typename WriteRaw>
bool TUniFileBase::convertLineEnds(Unit c, WriteRaw writeRaw) {
  if (!canWrite()) return false;
  // Line ends held back before the raw flag was set still have to go out ahead of this character.
  if (raw_) return writePendingLineEnds() && writeRaw(c);
  if (c == CR || c == LF) {
    // In CR LF the CR has already been counted, so the LF adds nothing. Forgetting the CR lets a
    // following CR LF count as a second line end.
    if (completesPair(lastEol_, c)) {
      lastEol_ = 0;
      return true;
    }
    ++pendingEols_;
    lastEol_ = c;
    return true;
  }
  lastEol_ = 0;
  return writePendingLineEnds() && writeRaw(c);
}

bool TUniFileBase::putChar(unsigned char c) {
  return convertLineEnds(c, [this](unsigned char x) { return putCharRaw(x); });
}

bool TUniFileBase::putWideChar(char16_t u) {
  return convertLineEnds(u, [this](char16_t x) { return putWideRaw(x); });
}

// Puts the line end straight into the buffer and leaves pendingEols_ and lastEol_ alone, unlike
// endLine.
bool TUniFileBase::putEol() { return canWrite() && writeLineEnd(); }

// Answers how many characters were accepted, held-back line ends included; they may still be
// waiting in the buffer.
int32_t TUniFileBase::write(const char* text, int32_t n) {
  if (!canWrite()) return -1;
  int32_t i = 0;
  while (i < n && putChar(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

void TUniFileBase::endLine() {
  // A final CR in the text has already counted a line end, and this call acts as the LF that
  // completes it: putLine("a\r") ends one line, while putLine("a\n") ends two.
  if (lastEol_ == CR) {
    lastEol_ = 0;
    return;
  }
  ++pendingEols_;
  lastEol_ = LF;
}

bool TUniFileBase::putLine(const char* text) {
  if (!canWrite()) return false;
  for (const char* p = text; *p; ++p)
    if (!putChar(static_cast<unsigned char>(*p))) return false;
  endLine();
  return true;
}

bool TUniFileBase::vprintf(const char* format, va_list args) {
  if (!canWrite()) return false;
  va_list measure;
  // Formatting takes two passes and a va_list can be walked only once, so the measuring pass gets
  // a copy.
  va_copy(measure, args);
  int len = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (len < 0) return fail(0);
  if (!lineBuffer(static_cast<size_t>(len) + 1)) return fail(ENOMEM);
  std::vsnprintf(line_, static_cast<size_t>(len) + 1, format, args);
  return write(line_, len) == len;
}

// Line ends still held back are not part of what is committed; they follow with the next character
// or at close.
bool TUniFileBase::commitFile() {
  if (!open_ || mode_ == ufRead) return fail(EPERM);
  if (!flushBuffer()) return false;
  return rawCommit() || fail(0);
}

bool TUniFileBase::closeFile() {
  if (!open_) return true;
  bool ok = true;
  // This must run while open_ is still true, since the writers and flushBuffer test it. The store
  // is closed even when the write-out fails, and only this call reports that failure; a repeated
  // close answers true.
  if (mode_ == ufWrite || mode_ == ufAppend) ok = writePendingLineEnds() && flushBuffer();
  rawClose();
  open_ = false;
  return ok;
}
