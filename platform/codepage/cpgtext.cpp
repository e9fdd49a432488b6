/*
 * Recodes text by calling each conversion twice, first with no buffer to learn the size and then
 * to fill a string of that size. A failed conversion returns 0, which leaves an empty result.
 */
#include "codepage/cpgtext.h"

#include "codepage/cpgconvert.h"

std::string cpgRecode(std::string_view text, uint32_t fromPage, uint32_t toPage) {
  // A source length of 0 would be refused as a bad argument.
  if (text.empty()) return {};
  const int srcLen = static_cast<int>(text.size());
  std::u16string wide(cpgMultiToWide(fromPage, 0, text.data(), srcLen, nullptr, 0), u'\0');
  wide.resize(
      cpgMultiToWide(fromPage, 0, text.data(), srcLen, wide.data(), static_cast<int>(wide.size())));
  if (wide.empty()) return {};
  const int wideLen = static_cast<int>(wide.size());
  std::string out(cpgWideToMulti(toPage, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr),
                  '\0');
  out.resize(cpgWideToMulti(toPage, 0, wide.data(), wideLen, out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}
