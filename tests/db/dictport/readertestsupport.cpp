/*
 * Reads the protocol file afresh on each call, even while the log is still open, and turns it into
 * UTF-8 so that tests can search it with ordinary literals.
 */
#include "readertestsupport.h"

#include <iconv.h>

std::string CProtocolCapture::text() const {
  // A CP866 character takes at most three bytes in UTF-8, so the output cannot overflow.
  std::string in = kttest::readFile(path_), out(in.size() * 3, '\0');
  iconv_t cd = iconv_open("UTF-8", "CP866");
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

size_t CProtocolCapture::count(const std::string& utf8) const {
  std::string all = text();
  size_t n = 0;
  for (size_t at = all.find(utf8); at != std::string::npos; at = all.find(utf8, at + 1)) ++n;
  return n;
}
