// Comparison of cell values and of rows by key columns.
//
// Operator codes: 1 "=", 2 "<", 4 ">", 8 ">=", 16 "<=", 128 "<>"; any other
// code tests equality.  Length/indicator words are never read: a NULL cell
// compares by the bytes of its value slot.  Values are read with memcpy, so
// they may lie unaligned inside a packed row image.  Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "coldesc.h"

class KTDRowCache;

enum : int32_t {
  KTDOP_EQ = 1,
  KTDOP_LT = 2,
  KTDOP_GT = 4,
  KTDOP_GE = 8,
  KTDOP_LE = 16,
  KTDOP_NE = 128,
};

// The left value is described by type, address and size of `left`; the right
// value lies at `right` and only the type of `rightDesc` is used.
bool ktdCompareValues(const KTDColumnDesc& left, const void* right, int32_t op,
                      const KTDColumnDesc& rightDesc);

// -1, 0 or 1; a date with a zero day, month or year counts as 01.01.0001.
int ktdCompareDates(const void* a, const void* b);
int ktdCompareTimestamps(const void* a, const void* b);

// Row `row` against the key values: each key names a cache column by ordinal;
// its value is an address, or an offset into `other` when `other` is given;
// direction 2 marks a descending key.  Lexicographic over the keys.
bool ktdCompareRowKeys(const unsigned char* other, const unsigned char* row, int32_t op,
                       const std::vector<KTDColumnDesc>& keys, const KTDRowCache& cache);
