/*
 * Reads amounts from text and writes them into fixed-width fields. The readers copy the text into
 * a bounded work buffer, where scaling is done on the digits before the amount is parsed. The
 * writers let toText fill the caller's buffer and then shift the point and align in place, so size
 * has to cover the intermediate text too. A failed conversion or shift empties the buffer and
 * gives -1.
 */
#include "numeric/amounttext.h"

#include "console/strblanks.h"
#include "numeric/dectext.h"

namespace {

// The text without its leading blanks in work, or kind 3 when too long.
void copyText(char (&work)[kDecTextMax + 1], const char* text) {
  if (!strSkipBlanksCopy(work, sizeof work, text ? text : ""))
    fdecThrow(FDecimal_Exception(fdecErrBadFormat));
}

int fail(char* buffer, size_t size) {
  if (size) *buffer = '\0';
  return -1;
}

// Writes the amount's text of `decimals` decimals into buffer.
bool amountText(const FDecimal& value, int decimals, char* buffer, size_t size) {
  const int length = size > 1 ? static_cast<int>(size - 1) : 0;
  return size > 1 && value.toText(decimals, buffer, length) != nullptr;
}

}  // namespace

FDecimal* fdecFromText(FDecimal* target, const char* text, int) {
  char work[kDecTextMax + 1];
  copyText(work, text);
  *target = FDecimal(work);
  return target;
}

FMoney* fmoneyFromScaledText(FMoney* target, const char* text, int n) {
  char work[kDecTextMax + 1];
  copyText(work, text);
  // Fixing |n| decimals and then setting the point two places from the right does the scaling:
  // "12345" with n = 0 gives 123.45.
  if (decFixDecimals(work, n < 0 ? -n : n, sizeof work) < 0 ||
      decInsertPoint(work, 2, sizeof work) < 0)
    fdecThrow(FDecimal_Exception(fdecErrBadFormat));
  *target = FMoney(work);
  return target;
}

int fdecFormatMoney(const FDecimal& value, char* buffer, size_t size, int width, int n, bool left) {
  if (!amountText(value, 2, buffer, size)) return fail(buffer, size);
  // For 12.34 the digits "1234" get a new point: n = 3 gives "1.234".
  if (n != 2) {
    decDigitsOnly(buffer);
    if (decShiftPoint(buffer, n, size) < 0) return fail(buffer, size);
  }
  return decAlignRight(buffer, size, width, left);
}

int fmoneyFormatMoney(const FMoney& value, char* buffer, size_t size, int width, int n, bool left) {
  return fdecFormatMoney(FDecimal(value.getValue()), buffer, size, width, n, left);
}

int fdecFormat(const FDecimal& value, char* buffer, size_t size, int width, int decimals,
               bool left) {
  if (decimals < 0 || decimals > 4 || !amountText(value, decimals, buffer, size))
    return fail(buffer, size);
  return decAlignRight(buffer, size, width, left);
}
