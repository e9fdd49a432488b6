#include "textfile/unicharmap.h"

#include <algorithm>
#include <cstring>
#include <new>

unsigned char uniByteToProgram(TextEncoding encoding, CodePageId program, unsigned char b) {
  char out = '?';
  char in = static_cast<char>(b);
  cpConvert(program, &out, 1, encoding, &in, 1);
  return static_cast<unsigned char>(out);
}

unsigned char uniUnitToProgram(CodePageId program, char16_t u) {
  char out = '?';
  if (cpFromWide(&out, 1, &u, 1, program) != 1) out = '?';
  return static_cast<unsigned char>(out);
}

void UniCharMap::rebind(TextEncoding encoding, CodePageId program) {
  generation_ = cpRecordGeneration();
  const CpMapperInterface& record = cpRecord();
  const uint32_t fileCp = teIsUnicode(encoding) ? 0 : cpMapId(encoding);
  const uint32_t programCp = cpMapId(program);
  if (bound_ && encoding == encoding_ && program == program_ && fileCp == fileCp_ &&
      programCp == programCp_ && record.multiByteToWideChar == toWide_ &&
      record.wideCharToMultiByte == fromWide_)
    return;
  forget();
  bound_ = true;
  encoding_ = encoding;
  program_ = program;
  fileCp_ = fileCp;
  programCp_ = programCp;
  toWide_ = record.multiByteToWideChar;
  fromWide_ = record.wideCharToMultiByte;
  // The conversion copies bytes between two names of one code page.
  identity_ = !teIsUnicode(encoding) && fileCp == programCp;
}

void UniCharMap::forget() {
  std::fill(std::begin(low_), std::end(low_), 0);
  for (auto& page : high_) page.reset();
  pairsKnown_ = false;
}

namespace {

// The last pair table a thread worked out, for the next file read under the
// same program code page and the same installed record: each file would
// otherwise convert its 256 characters again before its first line.
struct PairTable {
  bool valid = false, usable = false;
  uint32_t generation = 0, programCp = 0;
  unsigned char chars[128] = {};
};

thread_local PairTable lastPairs;

}  // namespace

void UniCharMap::fillPairs() {
  PairTable& t = lastPairs;
  if (!t.valid || t.generation != generation_ || t.programCp != programCp_) {
    t.valid = false;
    t.usable = true;
    for (char16_t u = 0; u < 0x80; ++u)
      if (uniUnitToProgram(program_, u) != u) t.usable = false;
    for (unsigned i = 0; i < 128; ++i) {
      const unsigned char c = uniUnitToProgram(program_, static_cast<char16_t>(0x400 + i));
      if (c == '\r' || c == '\n') t.usable = false;
      t.chars[i] = c;
    }
    t.generation = generation_;
    t.programCp = programCp_;
    t.valid = true;
  }
  std::memcpy(pairs_, t.chars, sizeof pairs_);
  pairsUsable_ = t.usable;
  pairsKnown_ = true;
}

unsigned char UniCharMap::fillByte(unsigned char b) {
  const unsigned char c = uniByteToProgram(encoding_, program_, b);
  low_[b] = kKnown | c;
  return c;
}

unsigned char UniCharMap::fillUnit(char16_t u) {
  const unsigned char c = uniUnitToProgram(program_, u);
  low_[u] = kKnown | c;
  return c;
}

// Without memory for a page the unit is converted each time it is met.
unsigned char UniCharMap::highUnit(char16_t u) {
  std::unique_ptr<uint16_t[]>& page = high_[u >> 8];
  if (!page) page.reset(new (std::nothrow) uint16_t[256]());
  if (!page) return uniUnitToProgram(program_, u);
  uint16_t& e = page[u & 0xFF];
  if (!e) e = kKnown | uniUnitToProgram(program_, u);
  return static_cast<unsigned char>(e);
}
