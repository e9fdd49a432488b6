/*
 * Puts plain functions over a TUniFile object: the open calls all end in uniFileOpenEx, which
 * hands a heap object to the caller, and uniFileClose writes out, closes and deletes it. In
 * between, a call checks its file pointer for null and passes the work to the object, whose
 * buffer, mode and error flag carry the state from one call to the next. The printing calls also
 * turn their variable arguments into the va_list that vprintf takes.
 */
#include "textfile/unifileapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// setUp raises any smaller size to its own minimum, which is also 2048, so lowering this value
// alone changes nothing.
constexpr size_t kBufferSize = 2048;
}

TUniFile* uniFileOpenEx(const char* name, int32_t mode, TextEncoding encoding,
                        CodePageId programCodePage, bool denyWrite, int32_t eolStyle, int* err) {
  // The unique_ptr deletes the object when open fails; release gives it to the caller, who must
  // end it with uniFileClose.
  auto f = std::make_unique<TUniFile>(encoding, programCodePage, eolStyle);
  if (!f->open(name, mode, denyWrite, kBufferSize, err)) return nullptr;
  return f.release();
}

TUniFile* uniFileOpenLE(const char* name, int32_t mode, TextEncoding encoding,
                        CodePageId programCodePage, bool denyWrite, int32_t eolStyle) {
  return uniFileOpenEx(name, mode, encoding, programCodePage, denyWrite, eolStyle, nullptr);
}

TUniFile* uniFileOpen(const char* name, int32_t mode, TextEncoding encoding,
                      CodePageId programCodePage, bool denyWrite) {
  return uniFileOpenEx(name, mode, encoding, programCodePage, denyWrite, ufEolCrLf, nullptr);
}

TUniFile* uniFileOpenErr(const char* name, int32_t mode, TextEncoding encoding,
                         CodePageId programCodePage, bool denyWrite, int* err) {
  return uniFileOpenEx(name, mode, encoding, programCodePage, denyWrite, ufEolCrLf, err);
}

bool uniFileClose(TUniFile* f) {
  if (!f) return false;
  // closeFile answers only for the last write-out. The error flag adds failures of earlier calls,
  // so both are read before the delete.
  bool ok = f->closeFile() && !f->error();
  delete f;
  return ok;
}

TextEncoding uniFileEncodingByName(const char* name) {
  static const struct {
    const char* name;
    TextEncoding encoding;
  } names[] = {{"ktansi", teKtAnsi}, {"lcansi", teLcAnsi},   {"lcoem", teLcOem},
               {"utf8", teUtf8},     {"utf16le", teUtf16Le}, {"utf16be", teUtf16Be}};
  if (!name) return teKtOem;
  for (const auto& n : names)
    if (std::strcmp(name, n.name) == 0) return n.encoding;
  return teKtOem;
}

TextEncoding uniFileGetEncoding(TUniFile* f) { return f ? f->encoding() : teKtOem; }

void uniFileSetEncoding(TUniFile* f, TextEncoding encoding) {
  if (f && !teIsUnicode(f->encoding())) f->setEncoding(encoding);
}

bool uniFileError(TUniFile* f) { return f ? f->error() : true; }
int uniFileHandle(TUniFile* f) { return f ? f->handle() : -1; }

bool uniFileSetRaw(TUniFile* f, bool on) {
  if (!f) return false;
  bool was = f->raw();
  f->setRaw(on);
  return was;
}

void uniFileUngetc(TUniFile* f, int ch) {
  if (f) f->ungetChar(static_cast<unsigned char>(ch));
}

int uniFileGetc(TUniFile* f) {
  unsigned char c;
  // The character is unsigned, so a byte FF comes back as 255 and cannot be mistaken for the -1 of
  // the end.
  return f && f->getChar(c) ? c : -1;
}

int32_t uniFileRead(TUniFile* f, char* buffer, int32_t n) {
  return f ? f->readChars(buffer, n) : -1;
}

char* uniFileGets(TUniFile* f) { return f ? f->getLine() : nullptr; }
char* uniFileLineBuffer(TUniFile* f, size_t n) { return f ? f->lineBuffer(n) : nullptr; }

bool uniFilePutc(TUniFile* f, int ch) { return f && f->putChar(static_cast<unsigned char>(ch)); }

int32_t uniFileWrite(TUniFile* f, const char* text, int32_t n) {
  return f ? f->write(text, n) : -1;
}

bool uniFilePuts(TUniFile* f, const char* text) { return f && f->putLine(text); }

bool uniFilePrint(TUniFile* f, const char* format, ...) {
  if (!f) return false;
  va_list args;
  va_start(args, format);
  bool ok = f->vprintf(format, args);
  va_end(args);
  return ok;
}

bool uniFilePrintLn(TUniFile* f, const char* format, ...) {
  if (!f) return false;
  va_list args;
  va_start(args, format);
  bool ok = f->vprintf(format, args);
  va_end(args);
  // The line end is only counted here; its bytes go out before the next character or at close.
  if (ok) f->endLine();
  return ok;
}

int uniFilePrintf(TUniFile* f, const char* format, ...) {
  if (!f) return -1;
  va_list args, measure;
  va_start(args, format);
  va_copy(measure, args);
  // Measuring uses up the copy, so args is still unread for vprintf. The length counts program
  // characters before conversion: "a\n" answers 2, though in UTF-16 with CR LF it takes 6 bytes.
  int len = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  bool ok = len >= 0 && f->vprintf(format, args);
  va_end(args);
  return ok ? len : -1;
}

bool uniFileFlush(TUniFile* f) { return f && f->flushBuffer(); }
bool uniFileRewind(TUniFile* f) { return f && f->rewind(); }
bool uniFileTruncate(TUniFile* f, TextEncoding encoding) {
  return f && f->truncateAndWrite(encoding);
}
