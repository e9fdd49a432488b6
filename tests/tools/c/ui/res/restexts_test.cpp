// Help text groups read back through the library: empty texts stay null,
// link entries are copied, and a failed load leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>

#include "kttest.h"
#include "restest.h"

namespace {

using restest::OpenLib;

TEST(ResTexts, AGroupReadsBackWithNullEmptyTextsAndItsLinks) {
  kttest::TempDir dir;
  std::string path = dir.file("help.hlp");
  OpenLib lib;
  ASSERT_EQ(hlpLibOpen(lib.get(), path.c_str(), kResOpenCreate), 0);
  char first[] = "one", third[] = "three";
  // The values are the ends of the signed 16-bit range, so a lost sign or a cut byte would show on
  // reading.
  ResTextItem items[] = {{first, 1, -1}, {nullptr, 2, -2}, {third, 32767, -32768}};
  uint8_t links[6] = {1, 2, 3, 4, 5, 6};
  // One link is 6 bytes long, so a linkCount of 1 covers the whole array.
  ResTextGroup written{items, 3, links, 1};
  ASSERT_EQ(hlpLibWriteTexts(lib.get(), 12, &written), 0);
  EXPECT_EQ(hlpLibWriteTexts(lib.get(), 12, &written), kResDuplicate);

  ResTextGroup group{};
  ASSERT_EQ(hlpLibLoadTexts(lib.get(), 12, &group), 0);
  ASSERT_EQ(group.count, 3);
  EXPECT_STREQ(group.items[0].text, "one");
  EXPECT_EQ(group.items[1].text, nullptr);
  EXPECT_STREQ(group.items[2].text, "three");
  EXPECT_EQ(group.items[2].value1, 32767);
  EXPECT_EQ(group.items[2].value2, -32768);
  ASSERT_EQ(group.linkCount, 1);
  EXPECT_EQ(std::memcmp(group.links, links, 6), 0);
  // Freeing also clears the pointers and the count, so the same group can be passed to the next
  // load.
  resLibFreeTexts(&group);
  EXPECT_EQ(group.items, nullptr);
  EXPECT_EQ(group.count, 0);
  EXPECT_EQ(group.links, nullptr);

  // Topic 13 was never written; the failed load must leave items null, with nothing for the caller
  // to free.
  EXPECT_EQ(hlpLibLoadTexts(lib.get(), 13, &group), kResNotFound);
  EXPECT_EQ(group.items, nullptr);
}

}  // namespace
