#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/field/valtotext.h"
#include "ui/format/fieldformat.h"
#include "ui/format/fmtlib.h"
#include "ui/format/fmtvalue.h"
#include "ui/format/ktformat.h"

namespace {

// The text a formatter makes is read within a buffer of this size, or of
// the length of a longer text handed to it.
constexpr std::size_t kWork = 512;

std::size_t textLength(void* formatter) {
  const intptr_t length = fmtCall(formatter, kFmtTextLength);
  // A negative answer counts as length 0; cast as it is, it would become a huge size.
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace

char* valToTextFmt(void* formatter, const void* value, int dec, int type, int* outSize) {
  std::size_t room = kWork;
  if (fmtTakeValue(formatter, value, dec, type)) room = std::max(room, textLength(formatter) + 1);
  fmtCall(formatter, kFmtFormat);
  const char* made = reinterpret_cast<const char*>(fmtCall(formatter, kFmtGetText));
  const std::size_t copied = made ? strnlen(made, room - 1) : 0;
  // The reported length can exceed what was read: 20 reported and 5 read give 21 bytes, zero after
  // the fifth, which also terminates the text.
  const std::size_t size = std::max(textLength(formatter), copied) + 1;
  char* text = static_cast<char*>(std::calloc(size, 1));
  if (!text) return nullptr;
  if (copied) std::memcpy(text, made, copied);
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
