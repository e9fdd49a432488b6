#include "ansitext.h"

#include "codepage/cpgconvert.h"

std::string AnsiText(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int srcLen = static_cast<int>(utf8.size());
  std::u16string wide(cpgMultiToWide(CPG_CP_UTF8, 0, utf8.data(), srcLen, nullptr, 0), u'\0');
  wide.resize(cpgMultiToWide(CPG_CP_UTF8, 0, utf8.data(), srcLen, wide.data(),
                             static_cast<int>(wide.size())));
  if (wide.empty()) return {};
  const int wideLen = static_cast<int>(wide.size());
  std::string out(cpgWideToMulti(1251, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr),
                  '\0');
  out.resize(cpgWideToMulti(1251, 0, wide.data(), wideLen, out.data(), static_cast<int>(out.size()),
                            nullptr, nullptr));
  return out;
}
