/*
 * Looks up value sizes in a table indexed by type code, after settling what the table alone
 * cannot: the computation flag, and FT_NUMERIC, whose size depends on its form and on SQL mode.
 */
#include "ui/field/valtypesize.h"

#include "appsvc/bapp.h"
#include "core/fieldtype.h"

namespace {

constexpr int32_t kGivenLength = -1;

// By type code 0..27.
constexpr int32_t kSizes[] = {2,
                              4,
                              4,
                              4,
                              8,
                              8,
                              8,
                              kGivenLength,
                              kGivenLength,
                              4,
                              4,
                              4,
                              1,
                              1,
                              8,
                              8,
                              8,
                              10,
                              kGivenLength,
                              8,
                              8,
                              10,
                              8,
                              10,
                              kGivenLength,
                              15,
                              8,
                              kGivenLength};

constexpr int32_t kNumericComputed = 16;

}  // namespace

int32_t valueTypeSize(int type, int32_t length) {
  // Tested before the flag is taken off, because the bare code would find the packed record size,
  // 15, instead of 16.
  if (type == (kFtComputed | FT_NUMERIC)) return kNumericComputed;
  const int code = type >= kFtComputed ? type - kFtComputed : type;
  // The table ends at code 27, so 28 answers 0 with or without the flag. A negative type must be
  // refused here, or it would index ahead of the table.
  if (type < 0 || code >= static_cast<int>(sizeof kSizes / sizeof kSizes[0])) return 0;
  if (type == FT_NUMERIC && bappSqlMode) return kNumericComputed;
  return kSizes[code] == kGivenLength ? length : kSizes[code];
}
