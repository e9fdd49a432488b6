/*
 * Converts text between code pages through one process-wide record, which supplies both the
 * mapping of selectors to pages and the two conversion functions. Installing or restoring a record
 * redirects later conversions at once and raises the generation. The ANSI/OEM functions use the
 * platform converters until the mapper is bound and cpConvert afterwards.
 */
#include "core/codepage.h"

#include <cstring>

#include "codepage/cpgansi.h"
#include "codepage/cpgconvert.h"
#include "core/cpbinding.h"
#include "core/cpstate.h"
#include "core/cvtbuffer.h"

namespace {

constexpr CpMapperInterface kDefaultRecord = {
    1, {866, 1251, 866, 1251}, 0x0419, &cpgWideToMulti, &cpgMultiToWide};

CpMapperInterface record = kDefaultRecord;
CodePageId current = cpKtOem;
uint32_t generation = 0;

}  // namespace

const CpMapperInterface& cpRecord() { return record; }
void cpInstallRecord(const CpMapperInterface& r) {
  record = r;
  ++generation;
}
void cpRestoreDefaultRecord() {
  record = kDefaultRecord;
  ++generation;
}
uint32_t cpRecordGeneration() { return generation; }

uint32_t cpMapId(CodePageId id) { return id <= 3 ? record.codePages[id] : id; }

CodePageId cpGetCurrent() { return current; }

// Answers the previous value so that a caller can put it back; the conversions here take their
// page from their arguments, not from current.
CodePageId cpSetCurrent(CodePageId id) {
  CodePageId was = current;
  current = id;
  return was;
}

int cpToWide(char16_t* dst, int dstSize, const char* src, int srcLen, CodePageId id) {
  return record.multiByteToWideChar(cpMapId(id), 0, src, srcLen, dst, dstSize);
}

int cpFromWide(char* dst, int dstSize, const char16_t* src, int srcLen, CodePageId id) {
  return record.wideCharToMultiByte(cpMapId(id), 0, src, srcLen, dst, dstSize, nullptr, nullptr);
}

char* cpConvert(CodePageId target, char* dst, int dstSize, CodePageId source, const char* src,
                int srcLen) {
  uint32_t to = cpMapId(target), from = cpMapId(source);
  // Nothing fits into no room; a size query here would read past the buffer.
  if (dstSize <= 0) return dst;
  if (to == from) {
    if (dst == src) return dst;
    // A srcLen of -1, or one beyond dstSize, makes dstSize the limit. The copy stops at a
    // terminator and zero-fills up to n: "ab" with srcLen 5 in a large enough dst writes a, b and
    // three zeros, while "abcdef" with srcLen 3 writes abc and no terminator.
    size_t n = srcLen != -1 && srcLen >= 0 && srcLen <= dstSize ? static_cast<size_t>(srcLen)
                                                                : static_cast<size_t>(dstSize);
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    std::memset(dst + i, 0, n - i);
    return dst;
  }
  // The source is read into this buffer before dst is written, which is what allows dst and src to
  // be the same.
  KtWideCvtBuffer wide(static_cast<size_t>(dstSize));
  int k = record.multiByteToWideChar(from, 0, src, srcLen, wide.data(), dstSize);
  record.wideCharToMultiByte(to, 0, wide.data(), k, dst, dstSize, nullptr, nullptr);
  return dst;
}

char* cpAnsiToOem(char* dst, const char* src) {
  if (!cpMapperBound()) return cpgCharToOem(src, dst);
  // A length of -1 converts the terminator as well, hence the + 1 in the output size.
  return cpConvert(cpKtOem, dst, static_cast<int>(std::strlen(src) + 1), cpKtAnsi, src, -1);
}

char* cpOemToAnsi(char* dst, const char* src) {
  if (!cpMapperBound()) return cpgOemToChar(src, dst);
  return cpConvert(cpKtAnsi, dst, static_cast<int>(std::strlen(src) + 1), cpKtOem, src, -1);
}

char* cpAnsiToOemBuf(char* dst, const char* src, size_t n) {
  if (!cpMapperBound()) return cpgCharToOemBuf(src, dst, n);
  return cpConvert(cpKtOem, dst, static_cast<int>(n), cpKtAnsi, src, static_cast<int>(n));
}

char* cpOemToAnsiBuf(char* dst, const char* src, size_t n) {
  if (!cpMapperBound()) return cpgOemToCharBuf(src, dst, n);
  return cpConvert(cpKtAnsi, dst, static_cast<int>(n), cpKtOem, src, static_cast<int>(n));
}

void cpSetThreadLocale() {}

int sysPlatformId() { return 4; }
int sysPlatformFamily() { return 2; }
