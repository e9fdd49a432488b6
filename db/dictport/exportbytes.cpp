#include "exportbytes.h"

#include <algorithm>
#include <cstring>

#include "core/codepage.h"
#include "core/utfconv.h"
#include "textfile/textencoding.h"

namespace {

using Form = CExportEncoder::Form;

// The program's text is the OEM page whatever the file's encoding.
constexpr CodePageId kProgram = cpKtOem;

// One UTF-16 unit in the file encoding, as the text file writes it.
Form encodeWide(char16_t u, TextEncoding encoding) {
  Form e;
  switch (encoding) {
    case teUtf8: {
      const char16_t* s = &u;
      uint8_t* t = reinterpret_cast<uint8_t*>(e.bytes);
      e.ok = utf16ToUtf8(&s, &u + 1, &t, t + sizeof e.bytes, utfLenient) == utfOk;
      if (e.ok) e.size = uint8_t(t - reinterpret_cast<uint8_t*>(e.bytes));
      return e;
    }
    case teUtf16Le:
      e.bytes[0] = char(u & 0xFF), e.bytes[1] = char(u >> 8);
      e.size = 2, e.ok = true;
      return e;
    case teUtf16Be:
      e.bytes[0] = char(u >> 8), e.bytes[1] = char(u & 0xFF);
      e.size = 2, e.ok = true;
      return e;
    default:
      e.bytes[0] = '?';
      cpFromWide(e.bytes, 1, &u, 1, encoding);
      e.size = 1, e.ok = true;
      return e;
  }
}

// One program character in the file encoding.
Form encodeChar(unsigned char c, TextEncoding encoding) {
  char in = char(c);
  if (!teIsUnicode(encoding)) {
    Form e;
    e.bytes[0] = '?';
    cpConvert(encoding, e.bytes, 1, kProgram, &in, 1);
    e.size = 1, e.ok = true;
    return e;
  }
  char16_t u = u'?';
  cpToWide(&u, 1, &in, 1, kProgram);
  return encodeWide(u, encoding);
}

std::string_view byteOrderMark(TextEncoding encoding) {
  switch (encoding) {
    case teUtf8:
      return "\xEF\xBB\xBF";
    case teUtf16Le:
      return "\xFF\xFE";
    case teUtf16Be:
      return "\xFE\xFF";
    default:
      return {};
  }
}

}  // namespace

CExportEncoder::CExportEncoder(int cpOption) : cpOption_(cpOption) {
  const TextEncoding encoding = TextEncoding(cpOption);
  mark_ = byteOrderMark(encoding);
  for (int c = 0; c < 256; ++c) chars_[size_t(c)] = encodeChar((unsigned char)c, encoding);
  const Form cr = encodeWide(u'\r', encoding), lf = encodeWide(u'\n', encoding);
  std::memcpy(lineEnd_.bytes, cr.bytes, cr.size);
  std::memcpy(lineEnd_.bytes + cr.size, lf.bytes, lf.size);
  lineEnd_.size = uint8_t(cr.size + lf.size);
}

bool CExportEncoder::encode(std::string_view oemText, std::string& bytes) const {
  oemText = oemText.substr(0, oemText.find('\0'));
  // No character or line end takes more than four bytes, and each form is
  // copied whole.
  bytes.resize(mark_.size() + 4 * oemText.size() + sizeof(Form::bytes));
  char* out = std::copy(mark_.begin(), mark_.end(), bytes.data());
  auto put = [&out](const Form& e) {
    std::memcpy(out, e.bytes, sizeof e.bytes);
    out += e.size;
  };

  // Line ends are held back and written before the next character or at
  // the end; the second of a CR LF or LF CR pair adds none.
  int pending = 0;
  char last = 0;
  bool ok = true;
  auto flushLineEnds = [&] {
    for (; pending > 0; --pending) put(lineEnd_);
  };
  for (char ch : oemText) {
    if (ch == '\r' || ch == '\n') {
      if ((last == '\r' && ch == '\n') || (last == '\n' && ch == '\r')) {
        last = 0;
        continue;
      }
      ++pending;
      last = ch;
      continue;
    }
    last = 0;
    flushLineEnds();
    const Form& e = chars_[(unsigned char)ch];
    if (!e.ok) {
      ok = false;
      break;
    }
    put(e);
  }
  if (ok) flushLineEnds();
  bytes.resize(size_t(out - bytes.data()));
  return ok;
}
