#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/field/valtotext.h"
#include "ui/format/fieldformat.h"
#include "ui/format/fmtlib.h"
#include "ui/format/fmtvalue.h"
#include "ui/format/ktformat.h"

namespace {

// The text a formatter makes is read into a buffer of this size, or of the
// length of a longer text handed to it.
constexpr std::size_t kWork = 512;

std::size_t textLength(void* formatter) {
  const intptr_t length = fmtCall(formatter, kFmtTextLength);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace

char* valToTextFmt(void* formatter, const void* value, int dec, int type, int* outSize) {
  std::vector<char> work(kWork, '\0');
  if (fmtTakeValue(formatter, value, dec, type))
    work.resize(std::max(work.size(), textLength(formatter) + 1), '\0');
  fmtCall(formatter, kFmtFormat);
  const char* made = reinterpret_cast<const char*>(fmtCall(formatter, kFmtGetText));
  const std::size_t copied = made ? strnlen(made, work.size() - 1) : 0;
  std::memcpy(work.data(), made ? made : "", copied);
  const std::size_t size = std::max(textLength(formatter), copied) + 1;
  char* text = static_cast<char*>(std::calloc(size, 1));
  if (!text) return nullptr;
  std::memcpy(text, work.data(), copied);
  if (outSize) *outSize = static_cast<int>(size);
  return text;
}

char* valToTextPicture(const void* value, int width, int dec, int type, int* outSize, int forEdit,
                       const char* pictureName) {
  void* formatter = formatterFromPicture(pictureName);
  if (!formatter) return valToText(value, width, dec, type, outSize, forEdit, 0);
  char* text = valToTextFmt(formatter, value, dec, type, outSize);
  fmtLibDelete(formatter);
  return text;
}
