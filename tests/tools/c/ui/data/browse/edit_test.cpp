// Editing in the browser against a demo file that another process
// (condemo) changes meanwhile: an update over a changed record, the
// reread, new rows and their removal as row commands, the scan search
// wrapping past the end, and the pick-list run of an empty file.
#include <cstring>
#include <string>
#include <vector>

#include "browsefixture.h"
#include "core/fieldtype.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsesearch.h"
#include "ui/data/browse/btrverror.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelnew.h"

namespace {

constexpr int kKeyCtrlR = 18, kKeyDown = 336, kKeyF9 = 323, kKeyEsc = 27;
constexpr size_t kNameAt = 5;

std::vector<std::string>* shownErrors = nullptr;
int keepError(int status, const char* text) {
  shownErrors->push_back(std::to_string(status) + " " + text);
  return 1;
}

class BrowseEdit : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    shownErrors = &errors_;
    kept_ = btrvSetShowErrorHook(keepError);
  }
  void TearDown() override {
    btrvSetShowErrorHook(kept_);
    BrowseTest::TearDown();
  }
  char* name() { return static_cast<char*>(file_->data) + kNameAt; }
  void setName(const char* text) {
    std::memset(name(), 0, 30);
    std::memcpy(name(), text, std::strlen(text));
  }
  int keyProc(int key) { return browseKeyProc(&browser_->list.rowPanel, key); }
  void looping() { browser_->browse.rowFlags |= kBrowseLooping; }
  std::vector<std::string> errors_;
  BtrvShowErrorHook kept_ = nullptr;
};

TEST_F(BrowseEdit, AnUpdateOverARecordChangedMeanwhileShowsItsNewValues) {
  browse(10, 0, false);
  setName("Mine");
  ASSERT_TRUE(browseRecordChanged(browser_));
  run({"recset", path(), "0001", "NAME=Theirs"});
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), 0);  // the row stays current
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("80 ", 0), 0u) << errors_[0];
  EXPECT_STREQ(name(), "Theirs");
  EXPECT_FALSE(browseRecordChanged(browser_));
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_NE(line(5).find("Theirs"), std::string::npos) << screen();
  // A second try writes the user's value over the new one.
  setName("Mine");
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), kKeyDown);
  EXPECT_NE(run({"dump", path()}).find("4D696E6500"), std::string::npos);
}

TEST_F(BrowseEdit, CtrlRRereadsWhatAnotherProcessDeleted) {
  browse(30, 0, false);
  run({"recdel", path(), "0002"});
  EXPECT_EQ(keyProc(kKeyCtrlR), kKeyCtrlR);
  ASSERT_EQ(browseFillRows(browser_), 0);
  const std::vector<std::string> k = keys();
  EXPECT_EQ(k.size(), 18u);
  EXPECT_EQ(std::count(k.begin(), k.end(), "0002"), 0);
  EXPECT_EQ(k[1], "0003");
}

// A new row and its removal give the row commands that the loop draws;
// the list comes back as it was.
TEST_F(BrowseEdit, NewRowsAndTheirRemovalAsRowCommands) {
  struct Case {
    const char* name;
    int records, downs, made, removed;
  };
  const Case cases[] = {
      {"below the first of a full screen", 30, 0, kBrowseRowInserted, kBrowseRowPulledIn},
      {"at the bottom of a full screen", 30, 17, kBrowseRowAppended, kBrowseRowPulledIn},
      {"in a short list", 3, 2, kBrowseRowInserted, kBrowseRowShrunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    browse(c.records, 0, false);
    for (int i = 0; i < c.downs; ++i) key(kKeyDown);
    const std::vector<std::string> before = keys();
    const int current = browser_->list.current;
    looping();
    ASSERT_EQ(browseNewRow(browser_, kKeyF9), c.made);
    EXPECT_TRUE(browseOnNewRow(browser_));
    EXPECT_EQ(browseRowCommand(browser_, c.made), 0);
    ASSERT_EQ(browseFillRows(browser_), 0);
    EXPECT_EQ(file_->savedPos, 0);
    // An unchanged new row is dropped by its commit.
    ASSERT_EQ(browseCommitRow(browser_, kKeyDown), c.removed);
    EXPECT_EQ(browseRowCommand(browser_, c.removed), 0);
    ASSERT_EQ(browseFillRows(browser_), 0);
    if (c.made == kBrowseRowAppended) {
      // The top row left the screen for the new one; the next record
      // took the freed bottom row.
      EXPECT_EQ(keys().front(), before[1]);
    } else {
      EXPECT_EQ(keys(), before);
      EXPECT_EQ(browser_->list.current, current);
    }
  }
}

TEST_F(BrowseEdit, TheOnlyRowRemovedLeavesAnEmptyList) {
  browse(1, 0, false);
  run({"recdel", path(), "0001"});
  looping();
  EXPECT_EQ(browseRemoveRow(browser_, kKeyEsc), kBrowseListEmpty);
  EXPECT_EQ(browser_->list.rowCount, 0);
}

TEST_F(BrowseEdit, AnInsertWritesTheNewRowAndKeepsItsPosition) {
  browse(5, 0, false);
  ASSERT_EQ(browseNewRow(browser_, kKeyF9), kKeyF9);  // outside the loop: level 3
  std::memcpy(file_->data, "0042", 4);
  setName("New");
  EXPECT_EQ(browseCommitRow(browser_, kKeyDown), kKeyDown);
  EXPECT_NE(browser_->browse.positions[browser_->list.current], 0);
  EXPECT_EQ(run({"count", path()}), "6\n");
  // The same key again is refused by the file and the new row stays.
  ASSERT_EQ(browseFillRows(browser_), 0);
  ASSERT_EQ(browseNewRow(browser_, kKeyF9), kKeyF9);
  std::memcpy(file_->data, "0042", 4);
  EXPECT_EQ(browseCommitRow(browser_, kKeyDown), 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("5 ", 0), 0u) << errors_[0];
  EXPECT_TRUE(browseOnNewRow(browser_));
  EXPECT_EQ(run({"count", path()}), "6\n");
}

TEST_F(BrowseEdit, AScanWrapsPastTheEndAndStopsAtItsStart) {
  browse(30, 0, false);
  key(kKeyCtrlPgDn);
  ASSERT_EQ(current(), "0030");
  Panel* p = &browser_->panel;
  const auto find = [&](const char* text) {
    char value[5] = {};
    std::memcpy(value, text, std::strlen(text));
    FilterCond search{p, 0, p->fields[0].value, value, 5, FT_STRING, 0};
    return browseFindInScan(browser_, &search);
  };
  EXPECT_EQ(find("0005"), 0);  // above the start record
  EXPECT_EQ(std::string(static_cast<char*>(file_->data), 4), "0005");
  EXPECT_EQ(find("0030"), -1);  // the start record itself is where it stops
  EXPECT_EQ(find("zz"), -1);
  EXPECT_EQ(std::string(static_cast<char*>(file_->data), 4), "0030");
}

TEST_F(BrowseEdit, APickListOfAnEmptyFile) {
  struct Case {
    const char* name;
    bool readOnly;
    const char* keys;
    int result;
    const char* count;
  };
  const Case cases[] = {
      {"read-only: \"Нет записей\" and -600", true, "Esc", kBrowseFailed, "0\n"},
      // Left unchanged by Esc the new row is dropped and the list, empty,
      // ends the loop.
      {"a new row at once, dropped by Esc", false, "Esc", kBrowseListEmpty, "0\n"},
      {"a key typed into it and saved on Esc", false, "\"0007\" Esc Enter", -kKeyEsc, "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    make(0);
    console(c.keys);
    browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                            nullptr, 0, c.readOnly, "demo", 0);
    ASSERT_NE(browser_, nullptr);
    EXPECT_EQ(browseRunSelect(browser_), c.result);
    EXPECT_EQ(run({"count", path()}), c.count);
  }
}

// An array of 8-byte texts behind the demo record, edited in a record
// list: the data length follows the records left.
TEST_F(BrowseEdit, AnArrayInTheRecordEditedInARecordList) {
  struct Case {
    const char* name;
    const char* keys;
    uint32_t offset;
    int result;
    int32_t count;
    uint32_t length;
  };
  constexpr uint32_t kAt = 47, kSize = 8;
  const Case cases[] = {
      {"left as it was", "Esc", kAt, 0, 3, kAt + 3 * kSize},
      {"a row deleted", "Down F8 Left Enter Esc", kAt, 0, 2, kAt + 2 * kSize},
      {"an array past the buffer", "", 4090, 1, 3, kAt + 3 * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    browse(3, 0, false, 0, c.keys);
    char* array = static_cast<char*>(file_->data) + std::min<uint32_t>(c.offset, 4000);
    for (int i = 0; i < 3; ++i) std::snprintf(array + i * kSize, kSize, "item%d", i);
    file_->dataLen = kAt + 3 * kSize;
    browseSaveRecord(browser_);
    ScrollArray* list =
        scrollArrayNew(0x0200, 1, 0, 10, 1, 34, 12, nullptr, 5, 1, 1, 22, 1, kSize, 5);
    ASSERT_NE(list, nullptr);
    panelAddField(&list->scroll.panel, kFieldItem, 0, FT_STRING, array, kSize, 1, 0, 7, 1,
                  kNoField, kNoField, kNoField, kNoField, 0);
    int32_t count = 3;
    EXPECT_EQ(browseEditRecordArray(list, browser_, c.offset, &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(file_->dataLen, c.length);
    scrollArrayFree(list);
  }
}

}  // namespace
