// The marking record over a real file: the check values (CRC-32 over the
// data length, a copy of the bytes), the search of a marked record that
// still exists and the file's position around it, all-marked, and marks of
// records another process deleted.
#include <gtest/gtest.h>

#include <cstring>

#include "browsefixture.h"
#include "core/crc32buf.h"
#include "ui/data/browse/browsemark.h"

namespace {

TEST(Crc32Buf, IsTheIeeeCrc) {
  EXPECT_EQ(crc32Buf("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Buf("", 0), 0u);
  EXPECT_EQ(crc32Buf(nullptr, 0), 0u);
  EXPECT_EQ(crc32Buf("a", 1), 0xE8B7BE43u);
}

using Marking = BrowseTest;

TEST_F(Marking, KeepsCheckValuesAndFindsMarkedRecords) {
  browse(30);
  BrowseMarking* m = browser_->browse.marking;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->checkMode, kMarkCheckCopy);
  EXPECT_TRUE(m->owned);
  // Marks of the records at rows 2 and 4.
  BrowseMarkEntry* marked[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[2 + 2 * i]), 0);
    marked[i] = browseMarkAdd(browser_);
    ASSERT_NE(marked[i], nullptr);
    EXPECT_EQ(marked[i]->copyLength, file_->dataLen);
    EXPECT_EQ(std::memcmp(marked[i]->copy, file_->data, file_->dataLen), 0);
  }
  EXPECT_EQ(browseMarkOf(m, marked[1]->position), marked[1]);
  EXPECT_EQ(browseMarkOf(m, 999), nullptr);
  // The file comes back to the record it stood on.
  ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[7]), 0);
  EXPECT_EQ(browseHasMarked(browser_), 1);
  EXPECT_EQ(file_->savedPos, browser_->browse.positions[7]);
  EXPECT_EQ(btrvGetPos(file_), 0);
  EXPECT_EQ(file_->savedPos, browser_->browse.positions[7]);
  // Another process deletes the first marked record: gone, the second
  // still found.
  run({"recdel", path(), "0003"});
  EXPECT_EQ(browseCheckMarked(browser_, marked[0]), 1);
  EXPECT_EQ(browseHasMarked(browser_), 1);
  run({"recset", path(), "0005", "NAME=Changed"});
  EXPECT_EQ(browseCheckMarked(browser_, marked[1]), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(marked[1]->copy) + 5, "Changed");
  browseMarkRemove(m, marked[1]);
  EXPECT_EQ(browseMarkOf(m, static_cast<uint32_t>(browser_->browse.positions[4])), nullptr);
  run({"recdel", path(), "0001"});
  EXPECT_EQ(browseHasMarked(browser_), 0);
  // All marked: answered at once, every entry kept.
  m->allMarked = 1;
  EXPECT_EQ(browseHasMarked(browser_), 1);
  EXPECT_EQ(browseCheckMarked(browser_, marked[0]), 0);
  m->allMarked = 0;
  m->disabled = 1;
  EXPECT_EQ(browseHasMarked(browser_), 0);
}

TEST_F(Marking, CrcModeCoversTheDataLength) {
  browse(5);
  BrowseMarking* m = nullptr;
  ASSERT_EQ(browseMarkingNew(&m, 0, kMarkCheckCrc, 0), 0);
  BrowseMarking* owned = browser_->browse.marking;
  browser_->browse.marking = m;
  ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[1]), 0);
  BrowseMarkEntry* e = browseMarkAdd(browser_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->crc, crc32Buf(file_->data, file_->dataLen));
  EXPECT_EQ(e->copy, nullptr);
  browser_->browse.marking = owned;
  browseMarkingFree(m);
}

}  // namespace
