// The pick lists' rows and an empty list.
#include "edit/front/picklist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PickList, RowTextsByMode) {
  PositionRec r{};
  r.name = "3";
  r.file = "/home/u/a.mac";
  r.line = 11;
  EXPECT_EQ(pickRowText(r, 1), "/home/u/a.mac");
  EXPECT_EQ(pickRowText(r, 3), "3               /home/u/a.mac");
  EXPECT_EQ(pickRowText(r, 7), "3 (12)          /home/u/a.mac");
  r.name = "a-very-long-bookmark-name";
  EXPECT_EQ(pickRowText(r, 3), "a-very-long-boo /home/u/a.mac");
  r.file = "/" + std::string(50, 'd') + "/end.mac";  // 59 characters
  EXPECT_EQ(pickRowText(r, 3), "a-very-long-boo ..." + r.file.substr(r.file.size() - 41));
  EXPECT_EQ(pickRowText(r, 1), r.file);  // the file alone is never cut
}

TEST(PickList, AnEmptyListAnswersNull) { EXPECT_EQ(pickList({}, "t", "s", 1), nullptr); }

}  // namespace
