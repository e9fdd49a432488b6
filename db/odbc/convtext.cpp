// Text conversions: narrow and wide texts, single characters and large
// values held in memory.
#include <sqlext.h>

#include <cstring>

#include "codepage/cpgansi.h"
#include "conversions.h"
#include "ktdproto.h"

namespace {

int32_t least(int32_t a, int32_t b) { return a < b ? a : b; }

// The text conversion mode, in place over n bytes.
void convertMode(int32_t mode, bool toDatabase, char* text, size_t n) {
  // Mode 1 means OEM text in the database and mode 2 means OEM text at the client. Sending in mode
  // 1 and fetching in mode 2 therefore both convert to OEM, and the other two cases convert from
  // it.
  bool toOem = (mode == 1) == toDatabase;
  // Any other mode leaves the text as it is.
  if (mode != 1 && mode != 2) return;
  if (toOem)
    cpgCharToOemBuf(text, text, n);
  else
    cpgOemToCharBuf(text, text, n);
}

// With nullConversion on, an empty text travels as this single character, so that it stays
// distinct from NULL in databases that treat the two alike. The sending functions write it and the
// fetching ones turn it back into an empty text.
constexpr char kEmptyMark = 0x01;
constexpr char16_t kEmptyMarkWide = 0x0001;

// The limit counts characters, not bytes, and is tested before s[n] is read, so a text without a
// terminator is not read past its end.
size_t wideLength(const char16_t* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

// The narrow-to-wide step: a text beginning with 0xFF in the OEM page is
// the suite's "highest value" marker and fills the whole destination.
void narrowToWide(const ConvContext& cx, char16_t* dst, int32_t units, const char* src,
                  int32_t srcLength) {
  if (units <= 0) return;
  if (cx.codePage == cpKtOem && srcLength > 0 && static_cast<unsigned char>(src[0]) == 0xFF) {
    for (int32_t i = 0; i < units; ++i) dst[i] = 0xFFFF;
    // A destination of a single unit keeps 0xFFFF without a terminator, which is what a single
    // character needs.
    if (units > 1) dst[units - 1] = 0;
    return;
  }
  cpToWide(dst, units, src, srcLength, cx.codePage);
}

// ---- Narrow text -----------------------------------------------------------

void textTo(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd, const void* srcV,
            int32_t srcLength, const SQLLEN*) {
  auto* dst = static_cast<char*>(dstV);
  const auto* src = static_cast<const char*>(srcV);
  if (dstLength <= 0) return;
  // The source may fill its field without a terminator, so the search is bounded. A srcLength of
  // zero or less counts as an empty text.
  size_t n = strnlen(src, srcLength > 0 ? srcLength : 0);
  // One byte is kept for the terminator: "abcdef" into 5 bytes is cut to "abcd".
  if (n >= static_cast<size_t>(dstLength)) n = dstLength - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  convertMode(cx.textConversion, true, dst, n);
  // Done after convertMode, so the mark itself is not put through the code page conversion. It
  // needs two bytes, and a one-byte destination stays empty.
  if (cx.nullConversion && n == 0 && dstLength >= 2) {
    dst[0] = kEmptyMark;
    dst[1] = '\0';
  }
  *dstInd = SQL_NTS;
}

void textFrom(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd,
              const void* srcV, int32_t srcLength, const SQLLEN* srcInd) {
  auto* dst = static_cast<char*>(dstV);
  if (dstLength <= 0) return;
  SQLLEN driver = *srcInd;
  // A negative indicator (NULL or no total) or a count that does not fit the buffer, as after
  // truncation, is replaced by the longest text the buffer can hold. With srcLength 11, an
  // indicator of 3 stays 3 and one of 20 becomes 10. The indicator returned is this count plus one
  // for the terminator.
  if (driver < 0 || driver >= srcLength) driver = srcLength - 1;
  int32_t n = least(static_cast<int32_t>(driver) + 1, dstLength);
  std::memcpy(dst, srcV, n);
  // Overwrites the driver's terminator, or the last copied character when dst is shorter than the
  // text.
  dst[n - 1] = '\0';
  // Measured again because the text may hold a zero byte before the length the driver reported.
  size_t len = std::strlen(dst);
  convertMode(cx.textConversion, false, dst, len);
  if (cx.nullConversion && len == 1 && dst[0] == kEmptyMark) dst[0] = '\0';
  *dstInd = driver + 1;
}

// A single character has no terminator, so the indicator is its length of 1 and not SQL_NTS. Empty
// marks are not used for it, whatever nullConversion says.
void oneCharTo(const ConvContext& cx, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
               int32_t srcLength, const SQLLEN*) {
  std::memcpy(dst, src, least(dstLength, srcLength));
  convertMode(cx.textConversion, true, static_cast<char*>(dst), 1);
  *dstInd = 1;
}

void oneCharFrom(const ConvContext& cx, void* dst, int32_t dstLength, SQLLEN* dstInd,
                 const void* src, int32_t srcLength, const SQLLEN*) {
  std::memcpy(dst, src, least(dstLength, srcLength));
  convertMode(cx.textConversion, false, static_cast<char*>(dst), 1);
  *dstInd = 1;
}

// One narrow character becomes one wide one, and the indicator gives its 2 bytes. A 0xFF in the
// OEM page arrives as 0xFFFF through narrowToWide.
void oneCharWideTo(const ConvContext& cx, void* dst, int32_t dstLength, SQLLEN* dstInd,
                   const void* src, int32_t, const SQLLEN*) {
  narrowToWide(cx, static_cast<char16_t*>(dst), dstLength / 2, static_cast<const char*>(src), 1);
  *dstInd = 2;
}

void oneCharWideFrom(const ConvContext& cx, void* dst, int32_t dstLength, SQLLEN* dstInd,
                     const void* src, int32_t, const SQLLEN*) {
  cpFromWide(static_cast<char*>(dst), dstLength, static_cast<const char16_t*>(src), 1, cx.codePage);
  *dstInd = 1;
}

// ---- Wide text -----------------------------------------------------------------

void wideWideTo(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd,
                const void* srcV, int32_t srcLength, const SQLLEN*) {
  auto* dst = static_cast<char16_t*>(dstV);
  // Lengths arrive in bytes while the text is handled in 16-bit units. A destination of 10 bytes
  // has 5 units, room for 4 characters and the terminator.
  int32_t units = dstLength / 2;
  if (units <= 0) return;
  size_t n = wideLength(static_cast<const char16_t*>(srcV), srcLength / 2);
  if (n >= static_cast<size_t>(units)) n = units - 1;
  std::memcpy(dst, srcV, n * 2);
  dst[n] = 0;
  if (cx.nullConversion && n == 0 && units > 1) {
    dst[0] = kEmptyMarkWide;
    dst[1] = 0;
  }
  *dstInd = SQL_NTS;
}

void wideWideFrom(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd,
                  const void* srcV, int32_t srcLength, const SQLLEN* srcInd) {
  auto* dst = static_cast<char16_t*>(dstV);
  int32_t units = dstLength / 2;
  if (units <= 0) return;
  SQLLEN driver = *srcInd;
  // The driver counts bytes without the terminator, so two more must fit into the buffer. With
  // srcLength 12 and an indicator of 6, n becomes 4: three characters and the terminator.
  if (driver < 0 || driver + 2 > srcLength) driver = srcLength - 2;
  int32_t n = least(static_cast<int32_t>(driver / 2) + 1, units);
  std::memcpy(dst, srcV, n * 2);
  dst[n - 1] = 0;
  // When a single unit was copied, dst[1] was not written by this call, and the test of n keeps it
  // from being read.
  if (cx.nullConversion && dst[0] == kEmptyMarkWide && (n < 2 || dst[1] == 0)) dst[0] = 0;
  *dstInd = driver + 2;
}

void wideNarrowTo(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd,
                  const void* srcV, int32_t srcLength, const SQLLEN*) {
  auto* dst = static_cast<char*>(dstV);
  if (dstLength <= 0) return;
  const auto* src = static_cast<const char16_t*>(srcV);
  int32_t n = static_cast<int32_t>(wideLength(src, srcLength / 2));
  // Clearing the whole buffer ends the text wherever cpFromWide stops, and puts the zero behind
  // the mark that may be set below.
  std::memset(dst, 0, dstLength);
  // The last byte is held back for the terminator, and no more source units are passed than there
  // are bytes left.
  if (n > 0) cpFromWide(dst, dstLength - 1, src, least(n, dstLength - 1), cx.codePage);
  dst[dstLength - 1] = '\0';
  if (cx.nullConversion && dst[0] == '\0' && dstLength >= 2) dst[0] = kEmptyMark;
  *dstInd = SQL_NTS;
}

void wideNarrowFrom(const ConvContext& cx, void* dstV, int32_t dstLength, SQLLEN* dstInd,
                    const void* srcV, int32_t srcLength, const SQLLEN* srcInd) {
  auto* dst = static_cast<char16_t*>(dstV);
  int32_t units = dstLength / 2;
  if (units <= 0) return;
  SQLLEN driver = *srcInd;
  // The driver's count is in narrow bytes here. The indicator returned is in bytes of wide text
  // with its terminator, so a count of 3 gives 8.
  if (driver < 0 || driver >= srcLength) driver = srcLength - 1;
  std::memset(dst, 0, units * 2);
  narrowToWide(cx, dst, units, static_cast<const char*>(srcV),
               least(static_cast<int32_t>(driver), units - 1));
  dst[units - 1] = 0;
  // With a single unit dst[0] has just been set to 0, so the comparison fails before dst[1] is
  // read.
  if (cx.nullConversion && dst[0] == kEmptyMarkWide && dst[1] == 0) dst[0] = 0;
  *dstInd = (driver + 1) * 2;
}

// ---- Large values in memory ------------------------------------------------------

void lobTo(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
           int32_t, const SQLLEN*) {
  const auto* lob = static_cast<const tagKTDLOBSLOT*>(src);
  // A slot without memory is sent as a value of length 0, not as NULL. A longer value is cut to
  // dstLength.
  int32_t n = lob->data ? least(dstLength, lob->length) : 0;
  if (n > 0) std::memcpy(dst, lob->data, n);
  *dstInd = n;
}

void lobFrom(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src,
             int32_t srcLength, const SQLLEN* srcInd) {
  // The slot is input as well as destination: its data and length must already describe the
  // client's memory before the fetch.
  auto* lob = static_cast<tagKTDLOBSLOT*>(dst);
  SQLLEN driver = *srcInd < 0 ? srcLength : *srcInd;
  // The smallest of the fetch buffer, the driver's count and the client's memory: 100, 80 and 64
  // bytes copy 64.
  int32_t n = least(least(srcLength, static_cast<int32_t>(driver)), lob->length);
  if (lob->data && n > 0) std::memcpy(lob->data, src, n);
  *dstInd = n;
}

void clobTo(const ConvContext& cx, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
            int32_t, const SQLLEN* srcInd) {
  const auto* lob = static_cast<const tagKTDLOBSLOT*>(src);
  // A slot without memory goes out as an empty text, not as NULL and without the empty mark.
  if (!lob->data) {
    static_cast<char*>(dst)[0] = '\0';
    *dstInd = SQL_NTS;
    return;
  }
  textTo(cx, dst, dstLength, dstInd, lob->data, lob->length + 1, srcInd);
}

void clobFrom(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src,
              int32_t srcLength, const SQLLEN* srcInd) {
  auto* lob = static_cast<tagKTDLOBSLOT*>(dst);
  // The slot's length is the full capacity, terminator included. Without memory neither the slot
  // nor the indicator is touched.
  if (lob->data) textFrom(cx, lob->data, lob->length, dstInd, src, srcLength, srcInd);
}

}  // namespace

namespace conv {
const ConvPair text{textTo, textFrom};
const ConvPair oneChar{oneCharTo, oneCharFrom};
// The client's side is narrow and the driver's side wide; wideTextNarrow is the other way round.
const ConvPair oneCharWide{oneCharWideTo, oneCharWideFrom};
const ConvPair wideTextWide{wideWideTo, wideWideFrom};
const ConvPair wideTextNarrow{wideNarrowTo, wideNarrowFrom};
const ConvPair lobMemory{lobTo, lobFrom};
const ConvPair clobMemory{clobTo, clobFrom};
}  // namespace conv
