/*
 * Converts text between 8-bit code pages and UTF-16 along three paths: table lookup for 866 and
 * 1251, hand-written UTF-8, and iconv for the rest. Both public functions check their arguments,
 * resolve page aliases and turn a negative length into a count that includes the terminator before
 * choosing a path. The table path maps one byte to one unit, so it writes straight into the
 * caller's buffer. The other two build the whole result in a string first, and deliver then
 * applies the size rules.
 */
#include "codepage/cpgconvert.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "codepage/cpgerror.h"
#include "codepage/cpgtables.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

uint32_t resolve(uint32_t codePage) {
  switch (codePage) {
    case CPG_CP_ACP:
    case CPG_CP_THREAD_ACP:
      return 1251;
    case CPG_CP_OEMCP:
      return 866;
    default:
      return codePage;
  }
}

const char16_t* tableOf(uint32_t codePage) {
  if (codePage == 866) return cpgTable866;
  if (codePage == 1251) return cpgTable1251;
  return nullptr;
}

// Byte of each UTF-16 unit in a single-byte table, 0 for none (the terminator
// itself maps through the ASCII half).
using Reverse = std::array<unsigned char, 65536>;

// The array starts zeroed, so a unit that neither loop sets reads as 0. The unit at upper[5], for
// instance, gets byte 128 + 5 = 133.
Reverse makeReverse(const char16_t* upper) {
  Reverse r{};
  for (int b = 0; b < 128; ++b) r[b] = static_cast<unsigned char>(b);
  for (int b = 0; b < 128; ++b) r[upper[b]] = static_cast<unsigned char>(128 + b);
  return r;
}

// Both arrays are built on the first call and kept, 64 KB each. Every page but 866 gets the 1251
// array, so callers must first check the page with tableOf.
const Reverse& reverseOf(uint32_t codePage) {
  static const Reverse r866 = makeReverse(cpgTable866);
  static const Reverse r1251 = makeReverse(cpgTable1251);
  return codePage == 866 ? r866 : r1251;
}

std::string iconvName(uint32_t codePage) {
  switch (codePage) {
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 28605:
      return "ISO-8859-15";
    case 65000:
      return "UTF-7";
    default:
      break;
  }
  // Page 28595 gives 28595 - 28590 = 5, so ISO-8859-5.
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : h_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    // iconv_open reports failure as a handle of -1, which must not be passed to iconv_close.
    if (ok()) iconv_close(h_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return h_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; stops at a byte it cannot convert and says
  // whether the whole input went through.
  bool run(const char*& in, size_t& inLeft, std::string& out) {
    char buf[256];
    // iconv advances in and inLeft itself. A full buffer (E2BIG) is no failure: what was produced
    // is appended and the loop goes on from where the input stopped.
    while (inLeft) {
      char* o = buf;
      size_t oLeft = sizeof buf;
      size_t r = iconv(h_, const_cast<char**>(&in), &inLeft, &o, &oLeft);
      out.append(buf, static_cast<size_t>(o - buf));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        // The reset puts the descriptor back in its initial state, so the caller can step over the
        // bad input, which in now points at, and call run again.
        iconv(h_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    // A call without input makes a stateful encoding such as UTF-7 write the bytes that return it
    // to its initial state.
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(h_, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    return true;
  }

 private:
  iconv_t h_;
};

// Decoding UTF-8 as the system does: each maximal ill-formed part becomes one
// U+FFFD, surrogates and values past U+10FFFF are ill-formed.
void decodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    int need;
    // Only the byte after the lead can have a narrower range than 80..BF: E0 and F0 raise the low
    // end to bar overlong forms, ED lowers the high end to bar surrogates, and F4 lowers it to
    // stop at U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    uint32_t v;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, v = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, v = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      unsigned t = s[j];
      if (t < lo || t > hi) break;
      lo = 0x80, hi = 0xBF;
      v = (v << 6) | (t & 0x3F);
      ++j, ++got;
    }
    // The byte that broke the sequence is not consumed, so it is decoded afresh: E2 82 41 gives
    // U+FFFD and then A.
    i = j;
    if (got < need) {
      out += kReplacement;
    } else if (v >= 0x10000) {
      v -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(v);
    }
  }
}

void encodeUtf8(const char16_t* s, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = s[i];
    // A high surrogate is joined only with a low one right behind it, and the ++i consumes that
    // second unit. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600. A lone surrogate falls to
    // the next branch.
    if (v >= 0xD800 && v <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      v = 0x10000 + ((v - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (v >= 0xD800 && v <= 0xDFFF) {
      v = kReplacement;
    }
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xC0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      out += static_cast<char>(0xE0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (v >> 18));
      out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
}

bool iconvDecode(uint32_t codePage, const char* s, size_t n, std::u16string& out) {
  Iconv cv("UTF-16LE", iconvName(codePage));
  if (!cv.ok()) return false;
  std::string bytes;
  while (n) {
    if (!cv.run(s, n, bytes)) {
      // FD FF is U+FFFD in little-endian order, the form iconv writes here. One input byte is
      // dropped for each, and run picks up at the next.
      bytes.append("\xFD\xFF", 2);
      ++s, --n;
    }
  }
  out.resize(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return true;
}

bool iconvEncode(uint32_t codePage, const char16_t* s, size_t n, char defaultChar, bool& used,
                 std::string& out) {
  Iconv cv(iconvName(codePage), "UTF-16LE");
  if (!cv.ok()) return false;
  const char* in = reinterpret_cast<const char*>(s);
  size_t left = n * 2;
  while (left) {
    if (!cv.run(in, left, out)) {
      out += defaultChar;
      used = true;
      size_t skip = 2;
      char16_t u;
      std::memcpy(&u, in, 2);
      // A surrogate pair the page cannot hold is skipped as a whole and costs one default
      // character; a lone surrogate skips just its own two bytes.
      if (u >= 0xD800 && u <= 0xDBFF && left >= 4) {
        std::memcpy(&u, in + 2, 2);
        if (u >= 0xDC00 && u <= 0xDFFF) skip = 4;
      }
      skip = skip < left ? skip : left;
      in += skip, left -= skip;
    }
  }
  return true;
}

int fail(uint32_t code) {
  cpgSetLastError(code);
  return 0;
}

// Hands a finished result to the caller by the length rules.
template <typename Unit>
int deliver(const Unit* result, size_t n, Unit* dst, int dstLen) {
  if (n > static_cast<size_t>(INT32_MAX)) return fail(CPG_ERROR_INVALID_PARAMETER);
  // A size query is answered before the fit check and the copy, so dst may be null here.
  if (dstLen == 0) return static_cast<int>(n);
  if (n > static_cast<size_t>(dstLen)) return fail(CPG_ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dst, result, n * sizeof(Unit));
  return static_cast<int>(n);
}

}  // namespace

int cpgMultiToWide(uint32_t codePage, uint32_t /*flags*/, const char* src, int srcLen,
                   char16_t* dst, int dstLen) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) ||
      static_cast<const void*>(src) == static_cast<const void*>(dst))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  size_t n = srcLen < 0 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  codePage = resolve(codePage);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  if (const char16_t* table = tableOf(codePage)) {
    // One byte gives one unit, so the count is known before anything is written and a short buffer
    // is left untouched.
    if (dstLen == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(dstLen)) return fail(CPG_ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < n; ++i) dst[i] = bytes[i] < 128 ? bytes[i] : table[bytes[i] - 128];
    return static_cast<int>(n);
  }
  std::u16string out;
  if (codePage == CPG_CP_UTF8)
    decodeUtf8(bytes, n, out);
  else if (!iconvDecode(codePage, src, n, out))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  return deliver(out.data(), out.size(), dst, dstLen);
}

int cpgWideToMulti(uint32_t codePage, uint32_t /*flags*/, const char16_t* src, int srcLen,
                   char* dst, int dstLen, const char* defaultChar, int* usedDefault) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) ||
      static_cast<const void*>(src) == static_cast<const void*>(dst))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  codePage = resolve(codePage);
  if (codePage == CPG_CP_UTF8 && (defaultChar || usedDefault))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  size_t n = srcLen < 0 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(srcLen);
  char def = defaultChar ? *defaultChar : '?';
  bool used = false;
  if (tableOf(codePage)) {
    if (dstLen > 0 && n > static_cast<size_t>(dstLen)) return fail(CPG_ERROR_INSUFFICIENT_BUFFER);
    const Reverse& rev = reverseOf(codePage);
    for (size_t i = 0; i < n; ++i) {
      unsigned char b = rev[src[i]];
      // A 0 from the array means no byte, unless the unit itself is the terminator. Each unit is
      // looked up alone, so a surrogate pair gives two default characters.
      if (b == 0 && src[i] != 0) b = static_cast<unsigned char>(def), used = true;
      if (dstLen > 0) dst[i] = static_cast<char>(b);
    }
    if (usedDefault) *usedDefault = used;
    return static_cast<int>(n);
  }
  std::string out;
  if (codePage == CPG_CP_UTF8)
    encodeUtf8(src, n, out);
  else if (!iconvEncode(codePage, src, n, def, used, out))
    return fail(CPG_ERROR_INVALID_PARAMETER);
  int r = deliver(out.data(), out.size(), dst, dstLen);
  // On this path *usedDefault is written only after success; a failed call leaves the caller's
  // value alone.
  if (r && usedDefault) *usedDefault = used;
  return r;
}
