// The code-page options of the command line.
#include "cpoption.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The position of a row is its option number, the same number the exporter takes, so the order of
// these rows is part of the contract.
TEST(CodePageOptions, RowsNamesAndScan) {
  const char* expected[][2] = {{"ktoem", "CP866"},     {"ktansi", "WINDOWS-1251"},
                               {"lcoem", "CP866"},     {"lcansi", "WINDOWS-1251"},
                               {"utf8", "UTF-8"},      {"utf16le", "UTF-16LE"},
                               {"utf16be", "UTF-16BE"}};
  // Rows 0 and 2 share CP866, and rows 1 and 3 share WINDOWS-1251. An encoding therefore doesn't
  // identify a row, and the round trip has to go through the name.
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(cpOptionName(i), expected[i][0]);
    EXPECT_STREQ(cpOptionEncoding(i), expected[i][1]);
    const char* name = expected[i][0];
    int index = -1;
    const char* encoding = nullptr;
    ASSERT_TRUE(cpOptionLookup(&name, &index, &encoding));
    EXPECT_EQ(index, i);
    EXPECT_STREQ(encoding, expected[i][1]);
  }
  EXPECT_EQ(cpOptionName(7), nullptr);
  EXPECT_EQ(cpOptionEncoding(-1), nullptr);
  const char* upper = "UTF8";
  int index = -1;
  EXPECT_FALSE(cpOptionLookup(&upper, &index, nullptr));
  EXPECT_FALSE(cpOptionLookup(nullptr, &index, nullptr));
  // With no name, -1 and 9 are both refused, one on either side of the valid rows 0 to 6.
  index = 9;
  EXPECT_FALSE(cpOptionLookup(nullptr, &index, nullptr));

  struct Scan {
    std::vector<const char*> argv;
    int row;
  } scans[] = {
      {{"dictport", "-cp:utf16le"}, 5},
      {{"dictport", "-cp:UTF8"}, -1},
      {{"dictport", "/cp:ktoem"}, -1},
      {{"dictport", "x", "-cp:lcansi", "-cp:ktoem"}, 3},
      {{"dictport", "-cp:bad", "-cp:ktoem"}, -1},
      {{"dictport"}, -1},
  };
  // A result of -1 means that no row was chosen, and the caller has to supply its own default.
  for (const Scan& s : scans)
    EXPECT_EQ(cpOptionScan(int(s.argv.size()), s.argv.data()), s.row) << s.argv.back();
}

}  // namespace
