// UniCharMap: what a text file's character reader makes of each byte of an
// 8-bit file or each UTF-16 unit of a Unicode file, as a program character,
// remembered the first time the byte or unit is met.  The reader converts one
// character at a time and each conversion depends only on that character, the
// two code pages and the code-page record's functions, so the remembered
// answer is the one the conversion would give again.  bind forgets every
// answer when the encoding, either code page or the record has changed since
// the last bind; while the same record stays installed, a bind for the same
// encoding and program code page is a comparison of three numbers.
#pragma once

#include <cstdint>
#include <memory>

#include "core/codepage.h"
#include "textfile/textencoding.h"

// The character reader's own conversions, which the map remembers.
unsigned char uniByteToProgram(TextEncoding encoding, CodePageId program, unsigned char b);
unsigned char uniUnitToProgram(CodePageId program, char16_t u);

class UniCharMap {
 public:
  // Makes the map answer for this file encoding and program code page under
  // the record now in force.
  void bind(TextEncoding encoding, CodePageId program) {
    if (!bound_ || cpRecordGeneration() != generation_ || encoding != encoding_ ||
        program != program_)
      rebind(encoding, program);
  }
  // True when an 8-bit file's bytes reach the program unchanged (both sides
  // name the same code page); byte() is then never needed.
  bool identity() const { return identity_; }

  // The program character of one byte of an 8-bit file.
  unsigned char byte(unsigned char b) {
    uint16_t e = low_[b];
    return e ? static_cast<unsigned char>(e) : fillByte(b);
  }
  // The program character of one UTF-16 unit of a Unicode file.
  unsigned char unit(char16_t u) { return u < kLow ? shortUnit(u) : highUnit(u); }
  // The same for a unit below U+0800, one of one- or two-byte UTF-8.
  unsigned char shortUnit(char16_t u) {
    uint16_t e = low_[u];
    return e ? static_cast<unsigned char>(e) : fillUnit(u);
  }
  // The program characters of the two-byte sequences led by D0 and D1
  // (U+0400 to U+047F, the Cyrillic letters), 64-byte aligned and indexed by
  // the lead's low bit and the continuation byte's six bits; null when a
  // block of text cannot be converted by looking up its pairs alone: an
  // ASCII character does not reach the program unchanged, or a letter
  // becomes CR or LF.
  const unsigned char* cyrillicPairs() {
    if (!pairsKnown_) fillPairs();
    return pairsUsable_ ? pairs_ : nullptr;
  }

 private:
  static constexpr char16_t kLow = 0x800;  // units of one- and two-byte UTF-8
  static constexpr uint16_t kKnown = 0x100;

  void rebind(TextEncoding encoding, CodePageId program);
  unsigned char fillByte(unsigned char b);
  unsigned char fillUnit(char16_t u);
  unsigned char highUnit(char16_t u);
  void fillPairs();
  void forget();

  // Each entry is 0 (not met yet) or kKnown | the program character.
  uint16_t low_[kLow] = {};
  std::unique_ptr<uint16_t[]> high_[256];  // units from kLow on, by their high byte
  alignas(64) unsigned char pairs_[128] = {};
  bool pairsKnown_ = false, pairsUsable_ = false;

  bool bound_ = false, identity_ = false;
  uint32_t generation_ = 0;
  TextEncoding encoding_ = 0;
  uint32_t fileCp_ = 0, programCp_ = 0;
  CodePageId program_ = 0;
  CpMultiToWideFn toWide_ = nullptr;
  CpWideToMultiFn fromWide_ = nullptr;
};
