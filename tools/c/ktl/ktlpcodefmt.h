// The layout of compiled module files (".ktm"), shared by their writer and
// reader: little-endian fields, packed records, signed 16-bit indexes with
// -1 for none.
//
// A file is the 46-byte header, the module name record, the import
// records, the body (a depth-first tree of records, each starting with its
// code), the string area (two zero-terminated texts per entry from version
// 1.04 on, the text and its spelling; one before) and the 7-byte external
// reference records.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kPcodeSignature[4] = {'K', 'T', 'L', 'T'};
inline constexpr uint8_t kPcodeMajor = 1;
inline constexpr uint8_t kPcodeMinor = 4;
inline constexpr int kPcodeVersion = kPcodeMajor * 100 + kPcodeMinor;
// Files older than this keep one text per string entry.
inline constexpr int kPcodeSpellingVersion = 104;

// Header field offsets.
inline constexpr size_t kPcodeHeaderSize = 46;
inline constexpr size_t kPhSignature = 0;
inline constexpr size_t kPhMajor = 4;
inline constexpr size_t kPhMinor = 5;
inline constexpr size_t kPhRecords = 6;
inline constexpr size_t kPhRefs = 10;
inline constexpr size_t kPhStrings = 12;
inline constexpr size_t kPhStringSize = 14;
inline constexpr size_t kPhImports = 18;
inline constexpr size_t kPhExtRefs = 20;
inline constexpr size_t kPhBodySize = 22;
inline constexpr size_t kPhStringTotal = 26;
inline constexpr size_t kPhStringsAt = 30;
inline constexpr size_t kPhImportsAt = 34;
inline constexpr size_t kPhExtRefsAt = 38;
inline constexpr size_t kPhBodyAt = 42;

// Names of modules and imports are read up to this many bytes.
inline constexpr size_t kPcodeNameMax = 260;
inline constexpr size_t kPcodeExtRefSize = 7;
// External reference lookup kinds.
inline constexpr uint8_t kPcodeLookupGlobal = 1;
inline constexpr uint8_t kPcodeLookupMember = 2;
inline constexpr uint8_t kPcodeLookupClass = 3;

// Record codes.
enum : uint8_t {
  kPcExpr = 0,
  kPcWhile = 1,
  kPcIf = 2,
  kPcReturn = 3,
  kPcTemplate = 4,
  kPcLabelList = 5,
  kPcEnd = 6,
  kPcBlock = 7,
  kPcBinary = 8,
  kPcUnary = 9,
  kPcLeaf = 10,
  kPcMemberSel = 11,
  kPcArgSel = 12,
  kPcTextLine = 13,
  kPcTemplateArg = 14,
  kPcLabelItem = 15,
  kPcGlobal = 16,
  kPcLocal = 17,
  kPcModule = 18,
  kPcProc = 19,
  kPcArray = 20,
  kPcTxtFile = 21,
  kPcClass = 22,
  kPcMethod = 23,
  kPcProperty = 24,
  kPcInitClass = 25,
  kPcDbfFile = 26,
  kPcFile = 27,
  kPcRecord = 28,
  kPcFor = 29,
  kPcBreak = 30,
  kPcContinue = 31,
};
inline constexpr int kPcodeCodeCount = 32;

// The fixed size of each record.
inline constexpr uint8_t kPcodeRecordSize[kPcodeCodeCount] = {
    19, 19, 20, 19, 22, 20, 18, 21, 5,  5,  9,  4,  11, 3,  7,  4,
    13, 15, 30, 24, 12, 17, 26, 27, 15, 12, 17, 20, 17, 24, 18, 18};

inline constexpr size_t kPcodeStmtHead = 18;
inline constexpr size_t kPcodeSymHead = 10;
inline constexpr size_t kPcodeProcPart = 24;
// A value cell: its type and ten payload bytes; a NUMERIC cell carries the
// marker as its payload and its 16 bytes after it.
inline constexpr size_t kPcodeCellSize = 11;
inline constexpr size_t kPcodeNumericSize = 16;
inline constexpr char kPcodeNumericMarker[10] = {'7', '8', '7', '8', '7', '8', '7', '8', '7', '8'};

// Trees and record lists nest no deeper than this in a file.
inline constexpr int kPcodeMaxNesting = 1000;

inline bool pcodeIsStmtCode(int code) {
  return (code >= kPcExpr && code <= kPcBlock) || (code >= kPcFor && code <= kPcContinue);
}
inline bool pcodeIsSymCode(int code) { return code >= kPcGlobal && code <= kPcRecord; }
