// Array lists read from kind-12 records of a library written by reslib:
// the list geometry and the record list's area behind the scroll
// extension, the names kept in the panel, the setup of both parts, and
// bodies that are short or skip past their end.
#include "ui/data/dict/arrayres.h"

#include <gtest/gtest.h>

#include <string>

#include "console/msgbox.h"
#include "kttest.h"
#include "res/reslib.h"

namespace {

std::string le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A list body of content version 0 or 1: one display field of 8 bytes,
// status "S" and title "T" (version 1: the extra text "E" and the skip).
std::string body(int version) {
  std::string h = le16(0x0102) + char(1) + char(0) + char(0) + char(0);
  h += std::string{char(2), char(1), char(70), char(20)};
  h += le16(0) + char(0);
  h += le16(12) + std::string{char(1), char(4), char(60), char(1)};
  h += le16(version >= 1 ? 12 : 8);
  if (version >= 1) h += std::string(4, '\0');
  std::string texts = std::string{char(2)} + "S" + '\0';
  if (version >= 1) texts += std::string{char(2)} + "E" + '\0';
  texts += std::string{char(2)} + "T" + '\0';
  std::string field{char(2)};
  field += le16(0) + char(7) + le16(8) + std::string{char(1), char(0), char(8), char(1)};
  field += std::string{char(9), char(9), char(9), char(9)} + le16(0) + char(0) + char(0);
  if (version >= 1) field += std::string{char(0), char(0)} + std::string(4, '\0') + le16(0);
  const std::string skip = version >= 1 ? std::string{char(3)} + "abc" : "";
  return skip + h + texts + field;
}

int silentBox(int, const char*) { return 27; }
int rowProc(Panel*, int key) { return key; }
int onInsert(ScrollArray*) { return 1; }

class ArrayResource : public testing::Test {
 protected:
  void SetUp() override { before_ = msgSetBoxHook(silentBox); }
  void TearDown() override {
    resLibClose(&res_);
    msgSetBoxHook(before_);
  }
  // The library holding the body under "LIST" with that content version.
  void open(const std::string& data, int version) {
    const std::string lib = dir_.file("lists.lbr"), src = dir_.file("list.body");
    const std::string reslib = kttest::testBinDir() + "/reslib";
    ASSERT_EQ(kttest::runProgram({reslib, "create", lib}), 0);
    kttest::writeFile(src, data);
    std::string out;
    ASSERT_EQ(
        kttest::runProgram(
            {reslib, "add", lib, "LIST", "12", src, "--version", std::to_string(version)}, &out),
        0)
        << out;
    ASSERT_EQ(resLibOpen(&res_, lib.c_str(), kResOpenLoad), 0);
  }
  ResLib res_;
  MsgBoxFn before_ = nullptr;
  kttest::TempDir dir_;
};

TEST_F(ArrayResource, ReadsTheListWithTheRecordListArea) {
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    resLibClose(&res_);
    open(body(version), version);
    ScrollArray* list = resLoadArrayScroll(&res_, "LIST");
    ASSERT_NE(list, nullptr);
    const Panel& p = list->scroll.panel;
    EXPECT_EQ(p.x1, 2);
    EXPECT_EQ(p.x2, 70);
    EXPECT_EQ(p.fieldCount, 1);
    EXPECT_STREQ(p.statusText, "S");
    EXPECT_STREQ(p.title, "T");
    EXPECT_STREQ(p.resourceName, "LIST");
    EXPECT_EQ(list->scroll.list.rows, 12);
    EXPECT_EQ(list->scroll.list.rowWidth, 60);
    // The record list's area is there and empty.
    EXPECT_EQ(list->array.recSize, 0);
    EXPECT_EQ(list->array.curRecord, nullptr);
    char title[] = "new title";
    arrayScrollSetup(list, rowProc, 5, nullptr, title, nullptr, nullptr, 0, 82, 32, nullptr,
                     nullptr, onInsert, nullptr, nullptr, kArrayAdding);
    EXPECT_EQ(list->scroll.list.rowProc, rowProc);
    EXPECT_EQ(p.userData, 5);
    EXPECT_STREQ(p.statusText, "S");
    EXPECT_EQ(p.title, title);
    EXPECT_EQ(list->array.recSize, 82);
    EXPECT_EQ(list->array.maxRows, 32);
    EXPECT_EQ(list->array.onInsert, onInsert);
    EXPECT_EQ(list->array.listFlags, kArrayAdding);
    scrollArrayFree(list);
  }
}

TEST_F(ArrayResource, RefusesShortBodiesAndSkipsPastTheEnd) {
  struct Case {
    const char* what;
    int version;
    std::string data;
  };
  std::string overlong = body(1);
  overlong[0] = char(200);
  const Case cases[] = {
      {"a header cut", 0, body(0).substr(0, 15)},
      {"no header after the skip", 1, body(1).substr(0, 4)},
      {"a skip past the end", 1, overlong},
      {"a field cut", 0, body(0).substr(0, body(0).size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resLibClose(&res_);
    open(c.data, c.version);
    Panel* panel = nullptr;
    EXPECT_EQ(resLibLoad(&res_, "LIST", kResKindArrayList, &panel, arrayScrollReader), kResRead);
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(resLoadArrayScroll(&res_, "LIST"), nullptr);
  }
}

}  // namespace
