// The record browser over a real record-manager file: its rows by key and
// physical order, every navigation key at both ends, the screen, refills
// after another process changed the file, the conflict check, the column
// limits and the texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browsefixture.h"
#include "btrv/btrvmaint.h"
#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "files/fssysname.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrollpanel.h"

namespace {

constexpr int kUp = 328, kDown = 336, kPgUp = 329, kPgDn = 337, kCtrlPgUp = 388, kCtrlPgDn = 374;
constexpr int kWheelDown = 511, kWheelUp = 521;
constexpr int kRows = 18;  // an 80 x 25 screen, header and frame

std::string utf8(const char* oem) { return fsCpToUtf8(oem, cpKtOem); }

struct NavCase {
  const char* what;
  int records;
  std::vector<int> keys;
  const char* first;
  const char* last;
  const char* current;
  uint32_t ends;  // rowFlags 0x1 / 0x2 expected set
};

std::vector<int> repeat(int key, int times, std::vector<int> before = {}) {
  for (int i = 0; i < times; ++i) before.push_back(key);
  return before;
}

using BrowseNav = BrowseTest;

TEST_F(BrowseNav, EveryKeyAtBothEnds) {
  const NavCase cases[] = {
      {"start", 100, {}, "0001", "0018", "0001", 0x1},
      {"Up at the first record", 100, {kUp}, "0001", "0018", "0001", 0x1},
      {"Down inside the page", 100, repeat(kDown, 17), "0001", "0018", "0018", 0x1},
      {"Down past the page", 100, repeat(kDown, 18), "0002", "0019", "0019", 0},
      {"PgDn", 100, {kPgDn}, "0018", "0035", "0018", 0},
      {"PgUp at the top", 100, {kPgUp}, "0001", "0018", "0001", 0x1},
      {"Ctrl-PgDn", 100, {kCtrlPgDn}, "0083", "0100", "0100", 0x2},
      {"Down at the last record", 100, {kCtrlPgDn, kDown}, "0083", "0100", "0100", 0x2},
      {"PgDn at the end", 100, {kCtrlPgDn, kPgDn}, "0083", "0100", "0100", 0x2},
      {"Up past the top", 100, repeat(kUp, 18, {kCtrlPgDn}), "0082", "0099", "0082", 0},
      {"PgUp from the end", 100, {kCtrlPgDn, kPgUp}, "0066", "0083", "0066", 0},
      {"Ctrl-PgUp", 100, {kCtrlPgDn, kCtrlPgUp}, "0001", "0018", "0001", 0x1},
      {"wheel down", 100, {kWheelDown}, "0001", "0018", "0004", 0x1},
      {"wheel down at the bottom", 100, repeat(kDown, 16, {kWheelDown}), "0003", "0020", "0020", 0},
      {"wheel down at the end", 100, {kCtrlPgDn, kWheelDown}, "0083", "0100", "0100", 0x2},
      {"wheel up at the top", 100, {kWheelUp}, "0001", "0018", "0001", 0x1},
      {"wheel up near the top", 100, {kPgDn, kDown, kWheelUp}, "0016", "0033", "0016", 0},
      {"one page: Ctrl-PgDn", 10, {kCtrlPgDn}, "0001", "0010", "0010", 0x3},
      {"one page: PgDn", 10, {kPgDn}, "0001", "0010", "0010", 0x3},
      {"one page: Down at the end", 10, repeat(kDown, 12), "0001", "0010", "0010", 0x3},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    browse(c.records);
    for (int k : c.keys) key(k);
    EXPECT_EQ(first(), c.first);
    EXPECT_EQ(last(), c.last);
    EXPECT_EQ(current(), c.current);
    EXPECT_EQ(browser_->browse.rowFlags & 0x3, c.ends);
    EXPECT_EQ(browser_->list.cursorRow, browser_->list.current);
    // The screen shows the rows the positions name, the current one too.
    EXPECT_NE(line(5).find(std::string("║ ") + c.first + "  Client"), std::string::npos);
    EXPECT_NE(line(5 + browser_->list.rowCount - 1).find(std::string("║ ") + c.last + "  Client"),
              std::string::npos);
  }
}

TEST_F(BrowseNav, TheSortedViewShowsEveryRecordOnce) {
  browse(100, 1);
  std::set<int32_t> seen;
  for (int page = 0; page < 8; ++page) {
    std::string previous;
    std::set<int32_t> onPage;
    for (int i = 0; i < browser_->list.rowCount; ++i) {
      ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[i]), 0);
      const std::string name(static_cast<const char*>(file_->data) + 5, 13);
      EXPECT_LE(previous, name);
      previous = name;
      EXPECT_TRUE(onPage.insert(browser_->browse.positions[i]).second);
      seen.insert(browser_->browse.positions[i]);
    }
    if (browser_->browse.rowFlags & 0x2) break;
    key(kPgDn);
  }
  EXPECT_EQ(seen.size(), 100u);
  key(kCtrlPgDn);
  EXPECT_EQ(browser_->list.rowCount, kRows);
  key(kCtrlPgUp);
  EXPECT_EQ(browser_->browse.rowFlags & 0x1, 0x1u);
}

TEST_F(BrowseNav, PhysicalOrderStepsThroughTheFile) {
  browse(30, -1);
  key(kCtrlPgDn);
  EXPECT_EQ(last(), "0030");
  key(kCtrlPgUp);
  EXPECT_EQ(first(), "0001");
  key(kPgDn);
  EXPECT_EQ(first(), "0013");  // 12 records after the first page
  EXPECT_EQ(last(), "0030");
}

TEST_F(BrowseNav, ScreensOfEmptyOnePageAndLongFiles) {
  browse(0, 0, true, kBrowseStateEmptyOk);
  EXPECT_EQ(browser_->list.rowCount, 0);
  const ScrollExt& l = browser_->list;
  const int at = browser_->panel.x1 + l.rowX + (l.rowWidth - 11) / 2;
  const std::string none = utf8(browseMsgText(kBrowseTextNoRecords));
  EXPECT_EQ(none, "Нет записей");
  // The text starts at (rowWidth - 11) / 2 inside the row area.
  std::string head;
  for (int x = 0, cells = 0; cells < at; ++x) {
    const unsigned char c = static_cast<unsigned char>(line(5)[x]);
    if ((c & 0xC0) != 0x80) ++cells;
    head = line(5).substr(0, x + 1);
  }
  EXPECT_EQ(line(5).substr(head.size(), none.size()), none);
  EXPECT_EQ(screen().find(none, screen().find(none) + 1), std::string::npos);
  // The header: the first column shown, no further column on the right.
  EXPECT_NE(line(2).find("╓"), std::string::npos);
  EXPECT_NE(line(2).find("╖"), std::string::npos);
  EXPECT_NE(line(4).find("╟"), std::string::npos);
  EXPECT_NE(line(4).find("╢"), std::string::npos);
}

TEST_F(BrowseNav, ScreenOfOnePageAndOfALongFile) {
  browse(10);
  EXPECT_NE(line(5).find("0001  Client"), std::string::npos);
  EXPECT_NE(line(14).find("0010"), std::string::npos);
  EXPECT_NE(line(14).find("12.50"), std::string::npos);
  EXPECT_EQ(line(15).find("00"), std::string::npos);
  EXPECT_EQ(screen().find("Нет записей"), std::string::npos);
  reset();
  browse(1000);
  EXPECT_NE(line(5 + kRows - 1).find("0018"), std::string::npos);
  key(kCtrlPgDn);
  EXPECT_NE(line(5 + kRows - 1).find("1000"), std::string::npos);
  EXPECT_NE(line(5).find("0983"), std::string::npos);
  // Down on a full screen scrolls the lines; Up brings the top back.
  key(kCtrlPgUp);
  for (int i = 0; i < kRows; ++i) key(kDown);
  EXPECT_NE(line(5).find("0002"), std::string::npos);
  EXPECT_NE(line(5 + kRows - 1).find("0019"), std::string::npos);
  for (int i = 0; i < kRows; ++i) key(kUp);
  EXPECT_NE(line(5).find("0001"), std::string::npos);
  EXPECT_NE(line(5 + kRows - 1).find("0018"), std::string::npos);
}

using BrowseRefill = BrowseTest;

TEST_F(BrowseRefill, AnotherProcessDeletesRows) {
  browse(100);
  const struct {
    const char* deleted;
    const char* first;
    const char* last;
  } steps[] = {
      {"0001", "0002", "0019"},  // the top row
      {"0005", "0002", "0020"},  // a row inside the page
      {"0002", "0003", "0021"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.deleted);
    run({"recdel", path(), s.deleted});
    browseRequestRefresh(browser_, 5);
    ASSERT_EQ(browseFillRows(browser_), 0);
    EXPECT_EQ(first(), s.first);
    EXPECT_EQ(last(), s.last);
    for (const std::string& k : keys()) EXPECT_NE(k, s.deleted);
  }
  EXPECT_EQ(run({"count", path()}), "97\n");
  // Every row of the screen gone: the list starts at the first record.
  for (int i = 3; i <= 22; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%04d", i);
    if (i != 5) run({"recdel", path(), k});
  }
  browseRequestRefresh(browser_, 5);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(first(), "0023");
  EXPECT_EQ(browser_->browse.rowFlags & 0x1, 0x1u);
}

// A key draws the records it fetched as they came, but a row kept on the
// screen from before the key, and every row of a later refill, is read
// from the file again: another process's change shows in either.
TEST_F(BrowseRefill, RowsFromBeforeTheKeyAndLaterRefillsAreReadAgain) {
  browse(100);
  const auto shows = [&](int row, const std::string& text) {
    return line(5 + row).find(text) != std::string::npos;
  };
  // The last row stays on the screen as the top row of the next page.
  run({"recset", path(), "0018", "NAME=Changed before"});
  key(kPgDn);
  EXPECT_TRUE(shows(0, "0018  Changed before")) << screen();
  EXPECT_TRUE(shows(4, "0022  Client")) << screen();
  // A fetched row changed after its key: the next refill shows it.
  run({"recset", path(), "0022", "NAME=Changed after"});
  EXPECT_TRUE(shows(4, "0022  Client")) << screen();
  browseRequestRefresh(browser_, 3);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_TRUE(shows(4, "0022  Changed after")) << screen();
  // So does a fetched row deleted after its key: the list closes up.
  run({"recdel", path(), "0030"});
  browseRequestRefresh(browser_, 5);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_TRUE(shows(12, "0031  Client")) << screen();
  EXPECT_EQ(last(), "0036");
  // Going back a page reads the page's top row again before fetching.
  run({"recset", path(), "0018", "NAME=Changed again"});
  key(kPgUp);
  EXPECT_EQ(first(), "0001");
  EXPECT_TRUE(shows(17, "0018  Changed again")) << screen();
  // The row a page would start from is gone: the list is rebuilt instead.
  run({"recdel", path(), "0018"});
  key(kPgDn);
  EXPECT_EQ(first(), "0001");
  EXPECT_EQ(last(), "0019");
  EXPECT_TRUE(shows(17, "0019  Client")) << screen();
}

TEST_F(BrowseRefill, TheConflictCheckKeepsEditsOrAnswers80) {
  browse(20, 0, false);
  BrowseExt& e = browser_->browse;
  char* record = static_cast<char*>(file_->data);
  const uint32_t length = file_->dataLen;
  const auto edit = [&] {
    std::memcpy(e.pendingRecord, e.savedRecord, length);
    std::memcpy(e.pendingRecord + 5, "Edited", 7);
    e.state |= kBrowseStateCheck;
  };
  // Unchanged in the file: the edits come back into the buffer.
  edit();
  EXPECT_EQ(browseRereadCurrent(browser_), 0);
  EXPECT_STREQ(record + 5, "Edited");
  // Changed by another process under the edits: 80, the new record kept.
  run({"recset", path(), "0001", "NAME=Other"});
  edit();
  EXPECT_EQ(browseRereadCurrent(browser_), 80);
  EXPECT_EQ(btrvStatus()->lastStatus, 80);
  EXPECT_STREQ(record + 5, "Other");
  EXPECT_STREQ(reinterpret_cast<char*>(e.savedRecord) + 5, "Other");
  // Changed without edits: the new record, no conflict.
  run({"recset", path(), "0001", "NAME=Third"});
  std::memcpy(e.pendingRecord, e.savedRecord, length);
  e.state |= kBrowseStateCheck;
  EXPECT_EQ(browseRereadCurrent(browser_), 0);
  EXPECT_STREQ(record + 5, "Third");
  // The file is never written by the browser.
  EXPECT_NE(run({"dump", path()}).find("5468697264"), std::string::npos);
}

using BrowseCreate = BrowseTest;

int boxes = 0;
std::string boxText;
int countBox(int, const char* text) {
  ++boxes;
  boxText = text;
  return 27;
}

TEST_F(BrowseCreate, ColumnLimitsAndMissingFields) {
  make(3);
  console();
  const MsgBoxFn old = msgSetBoxHook(countBox);
  for (int count : {255, 256}) {
    SCOPED_TRACE(count);
    boxes = 0;
    std::vector<BrowseColumn> columns(static_cast<std::size_t>(count),
                                      BrowseColumn{nullptr, "KEY", 1, 2, -1});
    BrowsePanel* b = browseCreate(0, 0, 1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                                  columns.data(), count, true, nullptr, 0);
    if (count == 255) {
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->panel.fieldCount, 255);
      EXPECT_EQ(boxes, 0);
      browseFree(b);
    } else {
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(boxes, 1);
      EXPECT_NE(boxText.find("256"), std::string::npos);
      EXPECT_EQ(utf8(boxText.c_str()).find("Нельзя использовать более 255 колонок!"), 0u);
    }
  }
  msgSetBoxHook(old);
  const BrowseColumn columns[] = {
      {"Ключ", "key", -1, 1, -1}, {nullptr, "NOPE", -1, 1, -1}, {nullptr, "AMOUNT", 8, 7, -1}};
  browser_ = browseCreate(0, 0, 1, 0, 0, nullptr, 0, nullptr, nullptr, file_, columns, 3, false,
                          "demo", 0);
  ASSERT_NE(browser_, nullptr);
  const PanelField& key = browser_->panel.fields[0];
  EXPECT_EQ(key.kind, kFieldInput);
  EXPECT_EQ(key.value, file_->data);
  EXPECT_EQ(key.length, 5);
  EXPECT_STREQ(key.hint, "Ключ");
  const PanelField& missing = browser_->panel.fields[1];
  EXPECT_EQ(missing.kind, kFieldItem);
  EXPECT_EQ(missing.valueType, FT_STRING);
  EXPECT_EQ(missing.length, 11);
  EXPECT_EQ(missing.width, 10);
  EXPECT_STREQ(static_cast<const char*>(missing.value), "");
  EXPECT_STREQ(missing.hint, "NOPE");
  // Any other kind becomes display only.
  EXPECT_EQ(browser_->panel.fields[2].kind, kFieldItem);
  EXPECT_EQ(browser_->panel.fields[2].width, 8);
  // Width and height both 0: full height, width fitted to the columns.
  EXPECT_EQ(browser_->panel.style & 0x70000u, 0x70000u);
}

TEST(BrowseTexts, TheOverrideServesTheVeryNextRequest) {
  EXPECT_EQ(utf8(browseMsgText(6)), "Нет записей");
  EXPECT_EQ(utf8(browseMsgText(15)), "В режиме быстрого фильтра массовая обработка запрещена");
  browseSetMsgOnce("once");
  EXPECT_STREQ(browseMsgText(3), "once");
  EXPECT_EQ(utf8(browseMsgText(3)), "Вы действительно хотите удалить?");
  browseSetMsgOnce("again");
  EXPECT_STREQ(browseMsgText(12), "again");
  EXPECT_STREQ(browseMsgText(99), "");
}

}  // namespace

namespace {

using BrowseColumns = BrowseTest;

// A browser 40 columns wide: KEY and NAME fill it, AMOUNT and DAY lie
// beyond; Right moves the window of columns, the header and the rows
// follow it, and Ctrl-Home brings the first column back.
TEST_F(BrowseColumns, RightAndLeftScrollTheColumns) {
  make(30);
  console();
  browser_ = browseCreate(kFrameDouble << 8, 0, 1, 40, 12, nullptr, 0, nullptr, nullptr, file_,
                          nullptr, 0, true, "demo", 0);
  ASSERT_NE(browser_, nullptr);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_EQ(browseFillRows(browser_), 0);
  ScrollPanel* list = browseList(browser_);
  EXPECT_EQ(browser_->list.firstColumn, 0);
  const int top = browser_->panel.y1 + browser_->list.rowY;
  EXPECT_NE(line(top - 3).find("┬║"), std::string::npos) << screen();  // more on the right
  EXPECT_NE(line(top - 3).find("╓─────┬"), std::string::npos) << screen();
  EXPECT_NE(line(top).find("0001  Client"), std::string::npos) << screen();
  for (int i = 0; i < 3; ++i) scrollColumnKey(list, 333);
  EXPECT_GT(browser_->list.firstColumn, 0);
  // Columns hidden on the left: the header's left edge shows it.
  EXPECT_NE(line(top - 3).find("║┬"), std::string::npos) << screen();
  EXPECT_EQ(line(top).find("0001"), std::string::npos) << screen();
  EXPECT_NE(line(top + 1).find("2.50"), std::string::npos) << screen();
  EXPECT_NE(line(top + 1).find("03.03.2024"), std::string::npos) << screen();
  EXPECT_EQ(line(top - 2).find("NAME"), std::string::npos) << screen();
  scrollColumnKey(list, 375);
  EXPECT_EQ(browser_->list.firstColumn, 0);
  EXPECT_NE(line(top).find("0001  Client"), std::string::npos) << screen();
}

}  // namespace

namespace {

using BrowseShortRecords = BrowseTest;

// A file whose records are shorter than its structure says: the fields
// past a record's end show empty, not what the buffer held before.
TEST_F(BrowseShortRecords, MissingFieldsShowEmpty) {
  make(3);
  btrvClose(&file_);
  const auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  std::string layout = le16(20) + le16(4096) + le16(1) + std::string(10, '\0') + le16(1) + le16(5) +
                       le16(0x100) + std::string(4, '\0') + char(0) + std::string(5, '\0');
  uint32_t len = static_cast<uint32_t>(layout.size());
  ASSERT_EQ(btrvCreate(path().c_str(), layout.data(), &len, 0), 0);
  ASSERT_EQ(btrvOpen(&file_, path().c_str(), 0, 4096, 255, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  for (const char* key : {"0001", "0002"}) {
    std::memset(file_->data, 0, 20);
    std::memcpy(file_->data, key, 4);
    std::memcpy(static_cast<char*>(file_->data) + 5, "Short", 5);
    file_->dataLen = 20;
    ASSERT_EQ(btrvDoOp(file_, 2), 0);
  }
  // What a longer record would have left in the buffer.
  const double stale = 99.5;
  std::memcpy(static_cast<char*>(file_->data) + 35, &stale, sizeof stale);
  console();
  browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                          nullptr, 0, true, "demo", 0);
  ASSERT_NE(browser_, nullptr);
  EXPECT_EQ(browser_->browse.extent, 47u);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_NE(line(5).find("0001  Short"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("99.50"), std::string::npos) << screen();
  EXPECT_NE(line(5).find("0.00 00.00.0000"), std::string::npos) << screen();
  // The file is never written: its records keep their 20 bytes.
  EXPECT_EQ(run({"dump", path()}).find("0000000000000000000000000000000000000000000000"),
            std::string::npos);
}

}  // namespace
