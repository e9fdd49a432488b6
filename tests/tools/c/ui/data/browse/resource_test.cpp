// Browsers read from kind-11 records of a resource library written by
// reslib: the geometry, style and fields of the list body, the names kept
// in the panel, and bodies that are short or claim more than they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/msgbox.h"
#include "kttest.h"
#include "res/reslib.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"

namespace {

std::string le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A version-0 list body: one item field of "abc", the status text "S"
// and the title "T"; textSize as given (8 is what the texts take).
std::string body(int textSize = 8) {
  std::string h = le16(0x0102) + char(1) + char(0) + char(0) + char(0);
  h += std::string{char(2), char(1), char(70), char(20)};            // rectangle
  h += le16(77) + char(0);                                           // help id, initial field
  h += le16(12) + std::string{char(1), char(4), char(60), char(1)};  // rows and row geometry
  h += le16(textSize);
  std::string texts = std::string{char(2)} + "S" + '\0' + char(2) + "T" + '\0';
  std::string field{char(2)};
  field += le16(0x1234) + char(7) + le16(10) + std::string{char(1), char(0), char(8), char(1)};
  field += std::string{char(9), char(9), char(9), char(9)} + le16(301) + char(0) + char(4);
  field += std::string("abc") + '\0';
  return h + texts + field;
}

int silentBox(int, const char*) { return 27; }

class BrowseResource : public testing::Test {
 protected:
  std::string reslib() const { return kttest::testBinDir() + "/reslib"; }
  std::string library() {
    const std::string lib = dir_.file("panels.lbr");
    EXPECT_EQ(kttest::runProgram({reslib(), "create", lib}), 0);
    return lib;
  }
  void add(const std::string& lib, const std::string& name, const std::string& data) {
    const std::string src = dir_.file(name + ".body");
    kttest::writeFile(src, data);
    std::string out;
    EXPECT_EQ(kttest::runProgram({reslib(), "add", lib, name, "11", src}, &out), 0) << out;
  }
  kttest::TempDir dir_;
};

TEST_F(BrowseResource, ReadsAListBodyIntoABrowser) {
  const std::string lib = library();
  add(lib, "CLIENTS", body());
  ResLib res;
  ASSERT_EQ(resLibOpen(&res, lib.c_str(), kResOpenLoad), 0);
  BrowsePanel* b = browseLoadPanel(&res, "CLIENTS");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->list.rows, 12);
  EXPECT_EQ(b->list.rowX, 1);
  EXPECT_EQ(b->list.rowY, 4);
  EXPECT_EQ(b->list.rowWidth, 60);
  EXPECT_EQ(b->panel.x2, 70);
  EXPECT_EQ(b->panel.fieldCount, 1);
  EXPECT_STREQ(static_cast<const char*>(b->panel.fields[0].value), "abc");
  EXPECT_STREQ(b->panel.statusText, "S");
  EXPECT_STREQ(b->panel.title, "T");
  EXPECT_STREQ(b->panel.resourceName, "CLIENTS");
  EXPECT_EQ(std::string(b->panel.resourceFile), lib);
  EXPECT_EQ(b->panel.initialField, kNoField);
  // The browse extension starts empty, behind the list area.
  EXPECT_EQ(b->browse.file, nullptr);
  EXPECT_EQ(b->browse.positions, nullptr);
  browseFree(b);
  resLibClose(&res);
}

TEST_F(BrowseResource, RefusesShortAndOverlongBodies) {
  const std::string lib = library();
  const std::string good = body();
  add(lib, "SHORTHDR", good.substr(0, 10));
  add(lib, "SHORTTXT", good.substr(0, good.size() - 3));
  add(lib, "SMALLTXT", body(5));
  ResLib res;
  ASSERT_EQ(resLibOpen(&res, lib.c_str(), kResOpenLoad), 0);
  const MsgBoxFn old = msgSetBoxHook(silentBox);
  for (const char* name : {"SHORTHDR", "SHORTTXT", "SMALLTXT"}) {
    SCOPED_TRACE(name);
    Panel* panel = reinterpret_cast<Panel*>(1);
    EXPECT_EQ(resLibLoad(&res, name, kResKindBrowser, &panel, browseReadResource), 13);
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(browseLoadPanel(&res, name), nullptr);
  }
  EXPECT_EQ(browseLoadPanel(&res, "MISSING"), nullptr);
  msgSetBoxHook(old);
  resLibClose(&res);
}

}  // namespace
