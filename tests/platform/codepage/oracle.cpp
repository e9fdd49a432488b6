/*
 * Supplies expected values from outside the code under test: iconv converts between a charset and
 * UTF-16, and Python scripts print tables of integers. The iconv helpers return false when a
 * charset is unknown or the input cannot be converted, and leave the caller's output untouched.
 */
#include "oracle.h"

#include <iconv.h>

#include <cstring>
#include <sstream>

#include "kttest.h"

namespace oracle {
namespace {

bool run(const std::string& to, const std::string& from, const std::string& in, std::string* out) {
  iconv_t h = iconv_open(to.c_str(), from.c_str());
  if (h == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes for each input byte and some spare; if that were too little, iconv would fail and
  // so would the call.
  std::string buf(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size(), room = buf.size();
  char* dst = buf.data();
  size_t r = iconv(h, &src, &left, &dst, &room);
  iconv_close(h);
  if (r == static_cast<size_t>(-1)) return false;
  out->assign(buf.data(), static_cast<size_t>(dst - buf.data()));
  return true;
}

}  // namespace

bool iconvToUtf16(const std::string& charset, const std::string& bytes, std::u16string* out) {
  std::string raw;
  // Naming the byte order keeps iconv from writing a byte-order mark. The copy below relies on a
  // little-endian machine.
  if (!run("UTF-16LE", charset, bytes, &raw)) return false;
  out->assign(raw.size() / 2, u'\0');
  std::memcpy(out->data(), raw.data(), raw.size());
  return true;
}

bool iconvFromUtf16(const std::string& charset, const std::u16string& text, std::string* out) {
  return run(charset, "UTF-16LE",
             std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2), out);
}

std::vector<std::vector<long>> python(const std::string& program) {
  // Put before each script: one() gives the single byte of s in page cp, or keep when there is
  // none.
  static const char* const prelude = R"(
def one(s, cp, keep):
    try:
        b = s.encode(cp)
    except UnicodeEncodeError:
        return keep
    return b[0] if len(b) == 1 else keep
)";
  std::string out;
  int rc = kttest::runProgram({"/usr/bin/python3", "-c", prelude + program}, &out);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::vector<long>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<long> row;
    // Base 0 also accepts 0x numbers; a word that is no number throws.
    for (std::string w; words >> w;) row.push_back(std::stol(w, nullptr, 0));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace oracle
