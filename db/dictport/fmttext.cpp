/*
 * Converts texts with two calls to the same code page function, one to measure and one to fill a
 * string of exactly that length.
 */
#include "fmttext.h"

#include "core/codepage.h"
#include "core/ktexception.h"

namespace {

CodePageId pageOf(int codePage) { return codePage < 0 ? cpGetCurrent() : CodePageId(codePage); }

}  // namespace

std::u16string narrowToWide(std::string_view text, int codePage) {
  // Returns early because the check below takes a count of 0 for a failure.
  if (text.empty()) return {};
  CodePageId id = pageOf(codePage);
  int n = cpToWide(nullptr, 0, text.data(), int(text.size()), id);
  if (n <= 0) throw KTException("MultiByteToWideChar");
  std::u16string out(size_t(n), u'\0');
  if (cpToWide(out.data(), n, text.data(), int(text.size()), id) != n)
    throw KTException("MultiByteToWideChar");
  return out;
}

std::string wideToNarrow(std::u16string_view text, int codePage) {
  if (text.empty()) return {};
  CodePageId id = pageOf(codePage);
  int n = cpFromWide(nullptr, 0, text.data(), int(text.size()), id);
  if (n <= 0) throw KTException("WideCharToMultiByte");
  std::string out(size_t(n), '\0');
  if (cpFromWide(out.data(), n, text.data(), int(text.size()), id) != n)
    throw KTException("WideCharToMultiByte");
  return out;
}

bool fitsCodePage(std::u16string_view text, int codePage) {
  // A replaced character raises no error, so only the comparison reveals it; a conversion that
  // fails outright throws instead of giving false.
  return narrowToWide(wideToNarrow(text, codePage), codePage) == text;
}
