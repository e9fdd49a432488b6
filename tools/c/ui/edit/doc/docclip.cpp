// Blocks copied to and pasted from the system clipboard.
#include "edit/doc/docclip.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "clipboard/clipstore.h"
#include "core/codepage.h"
#include "core/cpbinding.h"
#include "core/ktexception.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"

namespace {

int32_t visibleLine(const TextDoc* doc) { return doc->line + doc->virtualLines; }
int32_t visibleColumn(const TextDoc* doc) { return doc->column + doc->virtualColumns; }
bool lfEnds(const TextDoc* doc) { return doc->flags & kDocLfEnds; }

// The clipboard text of n bytes from the cursor, without its NUL.
std::string blockText(TextDoc* doc, int32_t n, bool addLineEnd) {
  // Clipboard text uses CR LF whatever the document uses, hence the fixed false. Reading starts at
  // the cursor, so docCopyToClipboard first moves it to the block's start with docBlockLength.
  DocLineEnds ends(lfEnds(doc), false);
  std::string out;
  char chunk[kDocCopyChunk];
  for (int32_t at = doc->cursorOffset, left = n; left > 0;) {
    const int32_t got = docReadText(doc, at, chunk, left < kDocCopyChunk ? left : kDocCopyChunk);
    if (got <= 0) break;
    ends.add(chunk, got, &out);
    at += got;
    left -= got;
  }
  ends.finish(addLineEnd, &out);
  return out;
}

int putWord(uint32_t format, uint32_t value) {
  // Low byte first on every host; pastedMode reads the mode from byte 0.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return clipStorePut(format, bytes, sizeof bytes);
}

std::u16string toWide(const std::string& text, uint32_t codePage) {
  // A count of 0 from cpToWide is taken as failure, so empty text is answered before the call. One
  // wide unit per byte is room enough.
  if (text.empty()) return std::u16string();
  const int n = static_cast<int>(text.size());
  std::u16string wide(static_cast<size_t>(n), u'\0');
  const int got = cpToWide(wide.data(), n, text.data(), n, codePage);
  if (got <= 0) throw KTException("MultiByteToWideChar");
  wide.resize(static_cast<size_t>(got));
  return wide;
}

std::string fromWide(const std::u16string& wide, uint32_t codePage) {
  if (wide.empty()) return std::string();
  const int n = static_cast<int>(wide.size());
  // The first call only measures, since one unit can need several bytes; the second fills the
  // string.
  const int need = cpFromWide(nullptr, 0, wide.data(), n, codePage);
  if (need <= 0) throw KTException("WideCharToMultiByte");
  std::string out(static_cast<size_t>(need), '\0');
  const int got = cpFromWide(out.data(), need, wide.data(), n, codePage);
  if (got <= 0) throw KTException("WideCharToMultiByte");
  out.resize(static_cast<size_t>(got));
  return out;
}

uint32_t textFormatOf(const TextDoc* doc) { return doc->codePage == 0 ? kCfOemText : kCfText; }

// Puts a text (without its NUL) in the format of the document, with the
// locale, into the open store.
int putText(TextDoc* doc, const std::string& text) {
  int rc = 0;
  // With a mapper bound the text goes out as UTF-16, low byte first and closed by a zero unit.
  // Without one it stays in the document's own bytes, and size() + 1 includes the NUL. toWide can
  // throw here, which is why the callers close the store in a catch.
  if (cpMapperBound()) {
    std::u16string wide = toWide(text, doc->codePage);
    std::string bytes;
    for (char16_t u : wide) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
    }
    bytes.append(2, '\0');
    rc |= putWord(kCfLocale, cpRecord().lcid);
    rc |= clipStorePut(kCfUnicodeText, bytes.data(), bytes.size());
  } else {
    rc |= putWord(kCfLocale, kClipUserLocale);
    rc |= clipStorePut(textFormatOf(doc), text.c_str(), text.size() + 1);
  }
  return rc ? -1 : 0;
}

std::string upToNul(const std::string& data) { return data.substr(0, data.find('\0')); }

// The clipboard's text in the document's code page from the best format
// there is; false when none can be read.
bool takeText(TextDoc* doc, std::string* text) {
  const uint32_t own = textFormatOf(doc), other = own == kCfText ? kCfOemText : kCfText;
  // With a mapper the order is Unicode, own, other; without one it is own, other, Unicode, which
  // puts the text that needs no conversion first.
  const uint32_t order[3] = {cpMapperBound() ? kCfUnicodeText : own, cpMapperBound() ? own : other,
                             cpMapperBound() ? other : kCfUnicodeText};
  for (uint32_t format : order) {
    std::string data;
    if (clipStoreGet(format, &data) != 0) continue;
    if (format == kCfUnicodeText) {
      // An odd size is no UTF-16 text and ends the search without a try of the remaining formats.
      if (data.size() % 2) return false;
      std::u16string wide;
      for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                                 static_cast<unsigned char>(data[i + 1]) << 8);
        if (u == 0) break;
        wide.push_back(u);
      }
      *text = fromWide(wide, doc->codePage);
      return true;
    }
    *text = upToNul(data);
    // Bytes in the document's own format need no conversion; the other format is converted from
    // the code page belonging to it.
    if (format != own)
      docConvertBytes(doc->codePage, format == kCfText ? cpKtAnsi : cpKtOem, text->data(),
                      static_cast<int32_t>(text->size()));
    return true;
  }
  return false;
}

// The block mode the private format gives: 1 without it, 0 for data that
// is short or no mode.
int pastedMode(uint32_t privateFormat) {
  std::string data;
  if (clipStoreGet(privateFormat, &data) != 0) return errno == ENOENT ? 1 : 0;
  if (data.size() < 4) return 0;
  const int mode = static_cast<unsigned char>(data[0]);
  return mode >= kBlockStream && mode <= kBlockBytes ? mode : 0;
}

// Never 0, because clipSetData, clipGetData and clipEmpty answer 0 for success. They ask for it
// before clipStoreClose, which could change errno.
int errorCode() { return errno ? errno : EIO; }

}  // namespace

uint32_t clipRegisterFormat() {
  static const uint32_t format = clipStoreRegister("KtEditor");
  return format;
}

// With keepOpen the caller has opened the store and closes it afterwards. A size of 0 stands for a
// text ending in NUL, so ab is stored as 3 bytes.
int clipSetData(uint32_t format, const void* data, size_t size, bool keepOpen) {
  if (!keepOpen && (clipStoreOpen() != 0 || clipStoreEmpty() != 0)) {
    const int e = errorCode();
    clipStoreClose();
    return e;
  }
  if (size == 0) size = std::strlen(static_cast<const char*>(data)) + 1;
  int rc = clipStorePut(format, data, size);
  if (rc == 0 && (format == kCfText || format == kCfOemText))
    rc = putWord(kCfLocale, kClipUserLocale);
  const int e = rc ? errorCode() : 0;
  if (!keepOpen) clipStoreClose();
  return e;
}

// Opens and closes the store only when the caller has not opened it already. A size below 1 sets
// no limit, so the buffer must then hold all the data.
int clipGetData(int size, uint32_t format, char* buffer) {
  const bool opened = !clipStoreIsOpen();
  if (opened && clipStoreOpen() != 0) return errorCode();
  std::string data;
  const int rc = clipStoreGet(format, &data);
  const int e = rc ? errorCode() : 0;
  if (opened) clipStoreClose();
  if (rc) return e;
  const size_t n =
      size < 1 || data.size() < static_cast<size_t>(size) ? data.size() : static_cast<size_t>(size);
  std::memcpy(buffer, data.data(), n);
  // 10 bytes into a size of 4 leave 3 bytes and a NUL; data that fits, even exactly, is copied
  // without one being added.
  if (size >= 1 && data.size() > static_cast<size_t>(size)) buffer[n - 1] = '\0';
  return 0;
}

int clipEmpty() {
  const bool opened = !clipStoreIsOpen();
  if (opened && clipStoreOpen() != 0) return errorCode();
  const int e = clipStoreEmpty() ? errorCode() : 0;
  if (opened) clipStoreClose();
  return e;
}

int clipboardSetData(uint32_t format, const void* data, size_t size) {
  return clipSetData(format, data, size, false);
}
int clipboardGetData(uint32_t format, char* buffer, int size) {
  return clipGetData(size, format, buffer);
}
int clipboardEmpty() { return clipEmpty(); }

// out needs the bytes that clipTextSize answers for the same arguments: ab with an added line end
// takes 5, two letters, CR LF and the NUL.
int32_t clipText(TextDoc* doc, char* out, int32_t n, bool addLineEnd) {
  const std::string text = blockText(doc, n, addLineEnd);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size()) + 1;
}

int32_t clipTextSize(TextDoc* doc, int32_t n, bool addLineEnd) {
  return static_cast<int32_t>(blockText(doc, n, addLineEnd).size()) + 1;
}

int docCopyToClipboard(TextDoc* doc) {
  const int mode = doc->blockMode;
  if (!mode) return -1;
  if (mode == kBlockColumns) return docCopyColumnsToClipboard(doc);
  const uint32_t own = clipRegisterFormat();
  if (clipStoreOpen() != 0) return -1;
  int rc = clipStoreEmpty();
  std::string text;
  {
    DocCursorKeep keep(doc);
    const int32_t n = docBlockLength(doc, true);
    text = blockText(doc, n, mode == kBlockLines);
  }
  // Only a line block is named in the private format here; any other that reaches this point is
  // pasted with mode 1, pastedMode's answer without it.
  if (rc == 0 && mode == kBlockLines) rc = putWord(own, static_cast<uint32_t>(mode));
  try {
    if (rc == 0) rc = putText(doc, text);
  } catch (...) {
    // The store must not stay open when the conversion throws.
    clipStoreClose();
    throw;
  }
  clipStoreClose();
  return rc ? -1 : 0;
}

int docCopyColumnsToClipboard(TextDoc* doc) {
  const int mode = doc->blockMode;
  if (!mode) return -1;
  const uint32_t own = clipRegisterFormat();
  if (clipStoreOpen() != 0) return -1;
  int rc = clipStoreEmpty();
  struct Joined {
    std::string text, lineEnd;
  } joined{std::string(), lfEnds(doc) ? "\n" : "\r\n"};
  {
    DocCursorKeep keep(doc);
    DocLineWalk walk{};
    walk.user = &joined;
    docForEachLine(
        doc,
        [](DocLineWalk* w) {
          auto* j = static_cast<Joined*>(w->user);
          // The line end goes before each line but the first, so none follows the last.
          if (w->done > 0) j->text += j->lineEnd;
          j->text.append(docLineBuf, static_cast<size_t>(w->length));
          return 0;
        },
        &walk, kWalkBlock);
  }
  if (rc == 0) rc = putWord(own, static_cast<uint32_t>(mode));
  try {
    if (rc == 0) rc = putText(doc, joined.text);
  } catch (...) {
    clipStoreClose();
    throw;
  }
  clipStoreClose();
  return rc ? -1 : 0;
}

int docPasteFromClipboard(TextDoc* doc, int* lines) {
  if (lines) *lines = 0;
  const uint32_t own = clipRegisterFormat();
  if (clipStoreOpen() != 0) return -1;
  std::string text;
  int mode = 0;
  try {
    mode = pastedMode(own);
    if (mode && !takeText(doc, &text)) mode = 0;
  } catch (...) {
    clipStoreClose();
    throw;
  }
  // The text is complete by now, so the store is closed before the document changes.
  clipStoreClose();
  if (!mode) return -1;
  if (mode == kBlockColumns) {
    clipPasteColumns(text.c_str(), doc);
    return 0;
  }
  // The group gets the cursor's place as it was, before a line block moves it to column 0; the
  // change below starts at the moved place.
  docGroupBegin(doc, visibleLine(doc), visibleColumn(doc));
  if (mode == kBlockLines) {
    docGoto(doc, visibleLine(doc), 0);
    if (lines) *lines = 1;
  }
  DocChange change{doc->cursorOffset, visibleLine(doc), 0, 0, 0, 0};
  docPadVirtual(doc, &change);
  int32_t ends = 0;
  change.byteDelta += clipInsertText(text.c_str(), doc, mode == kBlockLines, &ends);
  change.lineDelta += ends;
  doc->flags |= kDocLinesChange;
  docGroupEnd(doc, true);
  docNotifyChange(doc, &change);
  return 0;
}

int32_t clipInsertText(const char* text, TextDoc* doc, bool addLineEnd, int32_t* lineEnds) {
  // The text must already be in the document's code page, as takeText leaves it, so that only the
  // line ends are shaped here.
  DocShapedInsert insert(doc, false, doc->codePage);
  insert.add(text, static_cast<int32_t>(std::strlen(text)));
  insert.finish(addLineEnd);
  if (lineEnds) *lineEnds = insert.lines;
  return insert.inserted;
}

void clipPasteColumns(const char* text, TextDoc* doc) {
  const int32_t line = visibleLine(doc), column = visibleColumn(doc);
  docGroupBegin(doc, line, column);
  int32_t i = 0;
  for (const char* p = text; *p; ++i) {
    const char* e = p;
    while (*e && *e != '\r' && *e != '\n') ++e;
    docGoto(doc, line + i, column);
    for (const char* q = p; q < e;) {
      const int32_t n = e - q < kDocCopyChunk ? static_cast<int32_t>(e - q) : kDocCopyChunk;
      docInsertText(doc, q, n);
      q += n;
    }
    if (!*e) break;
    // One line end: CR LF and LF CR count once.
    p = e + 1;
    if ((*p == '\r' || *p == '\n') && *p != *e) ++p;
  }
  // The cursor ends at the upper left corner, as after docPasteColumns.
  docGoto(doc, line, column);
  docGroupEnd(doc, true);
}
