#include "exportbytes.h"

#include <array>
#include <cstdint>

#include "core/codepage.h"
#include "core/utfconv.h"
#include "textfile/textencoding.h"

namespace {

// The program's text is the OEM page whatever the file's encoding.
constexpr CodePageId kProgram = cpKtOem;

struct Encoded {
  char bytes[4];
  uint8_t size = 0;
  bool ok = false;
};

// One UTF-16 unit in the file encoding, as the text file writes it.
Encoded encodeWide(char16_t u, TextEncoding encoding) {
  Encoded e;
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
Encoded encodeChar(unsigned char c, TextEncoding encoding) {
  char in = char(c);
  if (!teIsUnicode(encoding)) {
    Encoded e;
    e.bytes[0] = '?';
    cpConvert(encoding, e.bytes, 1, kProgram, &in, 1);
    e.size = 1, e.ok = true;
    return e;
  }
  char16_t u = u'?';
  cpToWide(&u, 1, &in, 1, kProgram);
  return encodeWide(u, encoding);
}

void append(std::string& out, const Encoded& e) { out.append(e.bytes, e.size); }

}  // namespace

bool exportEncode(std::string_view oemText, int cpOption, std::string& bytes) {
  const TextEncoding encoding = TextEncoding(cpOption);
  oemText = oemText.substr(0, oemText.find('\0'));
  bytes.clear();
  bytes.reserve(oemText.size() + oemText.size() / 8 + 4);
  switch (encoding) {
    case teUtf8:
      bytes += "\xEF\xBB\xBF";
      break;
    case teUtf16Le:
      bytes += "\xFF\xFE";
      break;
    case teUtf16Be:
      bytes += "\xFE\xFF";
      break;
  }
  std::array<Encoded, 256> table;
  for (int c = 0; c < 256; ++c) table[size_t(c)] = encodeChar((unsigned char)c, encoding);
  const Encoded cr = encodeWide(u'\r', encoding), lf = encodeWide(u'\n', encoding);

  // Line ends are held back and written before the next character or at
  // the end; the second of a CR LF or LF CR pair adds none.
  int pending = 0;
  char last = 0;
  auto flushLineEnds = [&] {
    for (; pending > 0; --pending) append(bytes, cr), append(bytes, lf);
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
    const Encoded& e = table[(unsigned char)ch];
    if (!e.ok) return false;
    append(bytes, e);
  }
  flushLineEnds();
  return true;
}
