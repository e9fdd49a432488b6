/*
 * Converts texts between code pages and UTF-8 by way of UTF-16. toWide and fromWide do each half,
 * and the fsToSys and fsFromSys functions choose the current code page or a plain copy by asking
 * cpMapperBound on each call.
 */
#include "files/fssysname.h"

#include "core/cpbinding.h"
#include "core/ktexception.h"

namespace {

const CodePageId kUtf8 = 65001;

std::u16string toWide(const std::string& text, CodePageId cp) {
  // An empty text has to return here, since a count of 0 from the conversion is taken as failure
  // below.
  if (text.empty()) return {};
  int len = static_cast<int>(text.size());
  // The first call only measures; the second must then write exactly that many units.
  int n = cpToWide(nullptr, 0, text.data(), len, cp);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  if (n <= 0 || cpToWide(wide.data(), n, text.data(), len, cp) != n)
    throw KTException("MultiByteToWideChar");
  return wide;
}

std::string fromWide(const std::u16string& wide, CodePageId cp) {
  if (wide.empty()) return {};
  int len = static_cast<int>(wide.size());
  int n = cpFromWide(nullptr, 0, wide.data(), len, cp);
  std::string out(static_cast<size_t>(n), '\0');
  if (n <= 0 || cpFromWide(out.data(), n, wide.data(), len, cp) != n)
    throw KTException("WideCharToMultiByte");
  return out;
}

}  // namespace

std::string fsCpToUtf8(const std::string& text, CodePageId cp) {
  return fromWide(toWide(text, cp), kUtf8);
}

std::string fsUtf8ToCp(const std::string& text, CodePageId cp) {
  return fromWide(toWide(text, kUtf8), cp);
}

void fsSysSlashes(std::string& name) {
  for (char& c : name)
    if (c == '\\') c = '/';
}

std::string fsToSysText(const char* text) {
  return cpMapperBound() ? fsCpToUtf8(text, cpGetCurrent()) : std::string(text);
}

std::string fsToSysName(const char* name) {
  std::string out = fsToSysText(name);
  // Slashes are turned after the conversion because in UTF-8 the byte of '\' is never part of
  // another character, as it can be in some double-byte code pages.
  fsSysSlashes(out);
  return out;
}

std::string fsFromSysText(const char* sysText) {
  return cpMapperBound() ? fsUtf8ToCp(sysText, cpGetCurrent()) : std::string(sysText);
}
