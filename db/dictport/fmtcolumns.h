// What the columns of the dictionary tables hold, as the shipped DDL
// declares them: the widths of the texts in bytes of the OEM code page and
// the ranges of the integers.  A value outside them is refused, never cut
// or narrowed.
#pragma once

#include <cstdint>

constexpr int kFmtTableNameWidth = 30;   // T_NAME of FMT_NAMES
constexpr int kFmtOwnerWidth = 30;       // T_OWNER of FMT_NAMES
constexpr int kFmtFieldNameWidth = 127;  // T_NAME of FMT_FIELDS
constexpr int kFmtCommentWidth = 128;    // T_COMMENT of all three tables

struct FmtColumnRange {
  int64_t min, max;
};

constexpr FmtColumnRange kFmtInt32{INT32_MIN, INT32_MAX};
constexpr FmtColumnRange kFmtInt16{INT16_MIN, INT16_MAX};
