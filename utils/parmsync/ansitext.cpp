#include "ansitext.h"

#include "codepage/cpgconvert.h"

namespace {

constexpr uint32_t kAnsiPage = 1251;

std::string recode(uint32_t from, uint32_t to, std::string_view text) {
  if (text.empty()) return {};
  const int srcLen = static_cast<int>(text.size());
  std::u16string wide(cpgMultiToWide(from, 0, text.data(), srcLen, nullptr, 0), u'\0');
  wide.resize(
      cpgMultiToWide(from, 0, text.data(), srcLen, wide.data(), static_cast<int>(wide.size())));
  if (wide.empty()) return {};
  const int wideLen = static_cast<int>(wide.size());
  std::string out(cpgWideToMulti(to, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr), '\0');
  out.resize(cpgWideToMulti(to, 0, wide.data(), wideLen, out.data(), static_cast<int>(out.size()),
                            nullptr, nullptr));
  return out;
}

}  // namespace

std::string AnsiText(std::string_view utf8) { return recode(CPG_CP_UTF8, kAnsiPage, utf8); }

std::string Utf8Text(std::string_view ansi) { return recode(kAnsiPage, CPG_CP_UTF8, ansi); }
