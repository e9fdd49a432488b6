// Editing in the browser against a demo file that another process
// (condemo) changes meanwhile: an update over a changed record, the
// reread, new rows and their removal as row commands, the scan search
// wrapping past the end, and the pick-list run of an empty file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browsefixture.h"
#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "files/fssysname.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsesearch.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/dialog/cwinex.h"
#include "ui/engine/captions.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

constexpr int kKeyCtrlR = 18, kKeyDown = 336, kKeyF9 = 323, kKeyEsc = 27;
// NAME follows KEY, which takes four digits and a zero, 5 bytes.
constexpr size_t kNameAt = 5;

// The hook is a plain function without a context argument, so it reaches the running test's list
// through this pointer. It is valid only while that fixture lives.
std::vector<std::string>* shownErrors = nullptr;
int keepError(int status, const char* text) {
  // The status comes first with a blank behind it, so a test can compare the start of the entry
  // and leave the wording open.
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
    // Put back before the base tears down, so that no later message is written to the list of a
    // finished test.
    btrvSetShowErrorHook(kept_);
    BrowseTest::TearDown();
  }
  // Points into the record buffer of the open file, so writing here is what typing into the column
  // does to the record.
  char* name() { return static_cast<char*>(file_->data) + kNameAt; }
  void setName(const char* text) {
    // The 30 bytes are cleared first, so nothing of a longer old name stays behind a shorter one.
    // The text has to be shorter than 30 to keep its final zero.
    std::memset(name(), 0, 30);
    std::memcpy(name(), text, std::strlen(text));
  }
  int keyProc(int key) { return browseKeyProc(&browser_->list.rowPanel, key); }
  // Raises the loop's flag without running the loop. Row changes then answer with row commands
  // such as kBrowseRowInserted; without the flag browseNewRow returns the key itself.
  void looping() { browser_->browse.rowFlags |= kBrowseLooping; }
  std::vector<std::string> errors_;
  BtrvShowErrorHook kept_ = nullptr;
};

TEST_F(BrowseEdit, AnUpdateOverARecordChangedMeanwhileShowsItsNewValues) {
  browse(10, 0, false);
  setName("Mine");
  ASSERT_TRUE(browseRecordChanged(browser_));
  // The other process writes after this one has read and edited the record, which makes the update
  // fail with status 80, the Btrieve conflict.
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
  // The reread made the other process's version the one to compare with, so the same edit now goes
  // through.
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), kKeyDown);
  // The dump is in hex: 4D696E65 is Mine, and the 00 shows that the rest of the name was cleared.
  EXPECT_NE(run({"dump", path()}).find("4D696E6500"), std::string::npos);
}

TEST_F(BrowseEdit, CtrlRRereadsWhatAnotherProcessDeleted) {
  browse(30, 0, false);
  run({"recdel", path(), "0002"});
  EXPECT_EQ(keyProc(kKeyCtrlR), kKeyCtrlR);
  ASSERT_EQ(browseFillRows(browser_), 0);
  const std::vector<std::string> k = keys();
  // Still a full screen of 18, since with 29 records left another one moves in at the bottom.
  EXPECT_EQ(k.size(), 18u);
  EXPECT_EQ(std::count(k.begin(), k.end(), "0002"), 0);
  EXPECT_EQ(k[1], "0003");
}

// A new row and its removal give the row commands that the loop draws;
// the list comes back as it was.
TEST_F(BrowseEdit, NewRowsAndTheirRemovalAsRowCommands) {
  struct Case {
    const char* name;
    // How many records there are, how far to go down first, and the row commands expected for the
    // new row and for its removal.
    int records, downs, made, removed;
  };
  // Seventeen Downs reach the last of 18 rows, where a new row has to push the top one out. After
  // a removal a full screen pulls in the next record, while the list of three has none to pull in
  // and shrinks.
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
    // The command only says how the rows move. Applying it and then filling the rows is the order
    // the loop's drawing needs, so the test does both after each command.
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
  // The record is already gone from the file, so no neighbour is left to become current and the
  // answer is the empty-list code rather than a row command.
  EXPECT_EQ(browseRemoveRow(browser_, kKeyEsc), kBrowseListEmpty);
  EXPECT_EQ(browser_->list.rowCount, 0);
}

TEST_F(BrowseEdit, AnInsertWritesTheNewRowAndKeepsItsPosition) {
  browse(5, 0, false);
  ASSERT_EQ(browseNewRow(browser_, kKeyF9), kKeyF9);  // outside the loop: level 3
  std::memcpy(file_->data, "0042", 4);
  setName("New");
  EXPECT_EQ(browseCommitRow(browser_, kKeyDown), kKeyDown);
  // An insert has to store the new record's position in its row, because later steps find the
  // record by it.
  EXPECT_NE(browser_->browse.positions[browser_->list.current], 0);
  EXPECT_EQ(run({"count", path()}), "6\n");
  // The same key again is refused by the file and the new row stays.
  ASSERT_EQ(browseFillRows(browser_), 0);
  ASSERT_EQ(browseNewRow(browser_, kKeyF9), kKeyF9);
  std::memcpy(file_->data, "0042", 4);
  // Status 5 is the Btrieve duplicate key. The answer 0 keeps the user on the row, and the count
  // below shows that nothing was added.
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
    // Four characters at most fit with the final zero. The buffer is zeroed, so a shorter text is
    // compared with zeros behind it.
    char value[5] = {};
    std::memcpy(value, text, std::strlen(text));
    FilterCond search{p, 0, p->fields[0].value, value, 5, FT_STRING, 0};
    return browseFindInScan(browser_, &search);
  };
  // The current row is the last record, so the scan has to go past the end and start again at the
  // top to reach 0005.
  EXPECT_EQ(find("0005"), 0);  // above the start record
  EXPECT_EQ(std::string(static_cast<char*>(file_->data), 4), "0005");
  // The buffer now holds 0005, but the scan still starts from the list's current row. Started from
  // the buffer's record it would have found 0030.
  EXPECT_EQ(find("0030"), -1);  // the start record itself is where it stops
  EXPECT_EQ(find("zz"), -1);
  // A search without a hit leaves the start record in the buffer, not the last one it looked at.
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
    // Created directly so that the case chooses read-only. In an empty file that decides between a
    // message and a new row offered at once.
    browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                            nullptr, 0, c.readOnly, "demo", 0);
    ASSERT_NE(browser_, nullptr);
    // Leaving with Esc after a saved row gives the negated key, -27, which differs from both the
    // failure and the empty-list codes.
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
  // The demo record is 47 bytes long, so the array starts right behind it. Three items give a
  // length of 47 + 24 = 71, and 63 once one is deleted.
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
    // At offset 4090 the three items would end at 4114, past the buffer. The call gets that
    // offset, but the test's own texts are put no further than 4000.
    char* array = static_cast<char*>(file_->data) + std::min<uint32_t>(c.offset, 4000);
    for (int i = 0; i < 3; ++i) std::snprintf(array + i * kSize, kSize, "item%d", i);
    file_->dataLen = kAt + 3 * kSize;
    browseSaveRecord(browser_);
    ScrollArray* list =
        scrollArrayNew(0x0200, 1, 0, 10, 1, 34, 12, nullptr, 5, 1, 1, 22, 1, kSize, 5);
    ASSERT_NE(list, nullptr);
    panelAddField(&list->scroll.panel, kFieldItem, 0, FT_STRING, array, kSize, 1, 0, 7, 1, kNoField,
                  kNoField, kNoField, kNoField, 0);
    int32_t count = 3;
    // The count goes in as the items present and comes back as those left. A refused array returns
    // 1 with both the count and the data length untouched.
    EXPECT_EQ(browseEditRecordArray(list, browser_, c.offset, &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(file_->dataLen, c.length);
    scrollArrayFree(list);
  }
}

}  // namespace

namespace {

// What the caller's hooks saw and answer.
struct Hooks {
  int insertAnswer = 0, updateAnswer = 0, deleteAnswer = 0;
  std::vector<std::string> calls;
};
Hooks* hooks = nullptr;

// Hooks are called with status 0 before the write and with the error status after a failed one. On
// a failure this one answers 0, which suppresses the message.
int onInsertHook(BrowsePanel*, int status) {
  hooks->calls.push_back("insert " + std::to_string(status));
  return status == 0 ? hooks->insertAnswer : 0;
}
int onUpdateHook(BrowsePanel*, int status) {
  hooks->calls.push_back("update " + std::to_string(status));
  return status == 0 ? hooks->updateAnswer : 1;
}
int onDeleteHook(BrowsePanel*, int status) {
  hooks->calls.push_back("delete " + std::to_string(status));
  return status == 0 ? hooks->deleteAnswer : 1;
}
int changeHook(int operation, BtrvFile*, const void* record, uint32_t length) {
  // Only the first four bytes, the key, are kept of the old record, and a dash stands for no old
  // record.
  std::string old = record ? std::string(static_cast<const char*>(record), 4) : "-";
  hooks->calls.push_back("change " + std::to_string(operation) + " " + old + " " +
                         std::to_string(length));
  return 0;
}

std::vector<std::string>* questions = nullptr;
// The text comes in the OEM code page and is kept as UTF-8 to match the literals in the tests. The
// answer 0 is taken as no.
int askHook(const char* text, int, int, int) {
  questions->push_back(fsCpToUtf8(text, cpKtOem));
  return 0;
}

class BrowseHooks : public BrowseEdit {
 protected:
  void SetUp() override {
    BrowseEdit::SetUp();
    hooks = &hooks_;
    questions = &questions_;
    browseSetChangeHook(changeHook);
  }
  // The questions answered no, once the console installed its own.
  void askNo() {
    keptAsk_ = msgSetAskHook(askHook);
    // Remembered apart from the pointer, because the hook replaced may have been null and must
    // still be put back.
    asking_ = true;
  }
  void TearDown() override {
    if (asking_) msgSetAskHook(keptAsk_);
    browseClearChangeHook();
    BrowseEdit::TearDown();
  }
  void withHooks() {
    browser_->browse.records.onInsert = onInsertHook;
    browser_->browse.records.onUpdate = onUpdateHook;
    browser_->browse.records.onDelete = onDeleteHook;
  }
  Hooks hooks_;
  std::vector<std::string> questions_;
  MsgAskFn keptAsk_ = nullptr;
  bool asking_ = false;
};

TEST_F(BrowseHooks, TheCallersHooksTakeOverOrLetTheBrowserWrite) {
  browse(5, 0, false);
  const std::string before = run({"dump", path()});
  withHooks();
  // -1: the caller wrote it; the edit counts as saved.
  hooks_.updateAnswer = -1;
  setName("Hook");
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), kKeyDown);
  EXPECT_FALSE(browseRecordChanged(browser_));
  // Another answer keeps the user on the row.
  hooks_.updateAnswer = 7;
  setName("Stay");
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), 0);
  EXPECT_TRUE(browseRecordChanged(browser_));
  EXPECT_EQ(run({"dump", path()}), before);
  // 0: the browser updates, and the change hook gets the old record.
  hooks_.updateAnswer = 0;
  EXPECT_EQ(browseUpdate(browser_, kKeyDown), kKeyDown);
  EXPECT_NE(run({"dump", path()}), before);
  // The two earlier updates appear without a change entry, as only a write by the browser itself
  // reaches that hook. Its entry has operation 3, the key of the old record and its length of 47.
  const std::vector<std::string> want = {"update 0", "update 0", "update 0", "change 3 0001 47"};
  EXPECT_EQ(hooks_.calls, want);
}

TEST_F(BrowseHooks, AFailedInsertGoesToItsHookWhichMayKeepTheMessage) {
  browse(5, 0, false);
  withHooks();
  ASSERT_EQ(browseNewRow(browser_, kKeyF9), kKeyF9);
  std::memcpy(file_->data, "0003", 4);  // a key already there
  EXPECT_EQ(browseInsert(browser_, kKeyDown), 0);
  // Called once before the write and once with 5, the duplicate key, after it failed.
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"insert 0", "insert 5"}));
  EXPECT_TRUE(errors_.empty());  // the hook answered 0: no message
  std::memcpy(file_->data, "0009", 4);
  EXPECT_EQ(browseInsert(browser_, kKeyDown), kKeyDown);
  EXPECT_EQ(hooks_.calls.back(), "change 2 - 0");
}

TEST_F(BrowseHooks, TheDeleteQuestion) {
  browse(5, 0, false);
  askNo();
  const std::string standard = "Вы действительно хотите удалить?";
  // No: nothing deleted.
  EXPECT_EQ(browseDelete(browser_, 322), 0);
  EXPECT_EQ(questions_, std::vector<std::string>{standard});
  // The armed override is the question ...
  const std::string once = toOem("Удалить клиента?");
  browseSetMsgOnce(once.c_str());
  browseDelete(browser_, 322);
  EXPECT_EQ(questions_.back(), "Удалить клиента?");
  // ... and used up even when the browser has a question of its own.
  const std::string own = toOem("Свой вопрос?");
  // Only the pointer is stored, so own has to outlive the calls below.
  browser_->browse.deleteQuestion = own.c_str();
  browseSetMsgOnce(once.c_str());
  browseDelete(browser_, 322);
  EXPECT_EQ(questions_.back(), "Свой вопрос?");
  // Had the override still been armed, this next message could have shown it instead of its
  // standard text.
  EXPECT_EQ(fsCpToUtf8(browseMsgText(6), cpKtOem), "Нет записей");
  // Mass processing asks nothing; the hook answering -1 deleted it.
  withHooks();
  hooks_.deleteAnswer = -1;
  browser_->browse.marking->massRunning = 1;
  EXPECT_EQ(browseDelete(browser_, 322), 322);
  EXPECT_EQ(questions_.size(), 3u);
  // All five remain: the answer -1 is believed and the browser deletes nothing itself.
  EXPECT_EQ(run({"count", path()}), "5\n");
  // The browser deletes it: the change hook gets operation 4.
  hooks_.deleteAnswer = 0;
  EXPECT_EQ(browseDelete(browser_, 322), 322);
  EXPECT_EQ(run({"count", path()}), "4\n");
  EXPECT_EQ(hooks_.calls.back(), "change 4 - 0");
}

std::vector<std::string>* windows = nullptr;
int windowHook(CwinHookRecord* r) {
  std::string text;
  for (int i = 0; i < r->lineCount; ++i) text += fsCpToUtf8(r->lines[i], cpKtOem);
  windows->push_back(text);
  // Answers Esc in place of the user, so a message window takes no key from the script.
  return 27;
}

TEST_F(BrowseHooks, ASearchByKeyKeepsItsValueForTheColumn) {
  // The script is used up across three searches: a typed value, a bare Enter, and a value no
  // record has.
  browse(30, 0, false, 0, "\"0005\" Enter Enter \"0099\" Enter");
  std::vector<std::string> shown;
  windows = &shown;
  const CwinHookFn kept = cwinSetHook(windowHook);
  const auto search = [&] {
    return browseSearch(browser_, 0, false, toOem("Значение").c_str(), browseMsgText(10));
  };
  EXPECT_EQ(search(), 318);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(current(), "0005");
  // Moves away from 0005, so that the second search has to find it again.
  key(kKeyCtrlPgDn);
  EXPECT_EQ(search(), 318);  // Enter takes the value kept from the last search
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(current(), "0005");
  EXPECT_TRUE(shown.empty());
  // The answer is 318 here too, so only the message tells a failed search from a successful one.
  EXPECT_EQ(search(), 318);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"Не найдено"});
  // The hook writes to a local list and must be gone before that list is.
  cwinSetHook(kept);
}

// The quick filter on NAME over 30 records, where 0002 is the first
// "Client 9".
TEST_F(BrowseHooks, AQuickFilterThatPassesNoneLeavesTheListUnlessItMayBeEmpty) {
  struct Case {
    const char* what;
    bool readOnly;
    uint8_t state;
    const char* value;
    int answer;
    std::vector<std::string> shown;
    bool filtered;
    std::vector<std::string> rows;  // the first ones after the fill
  } cases[] = {
      {"none passes",
       false,
       0,
       "nobody",
       318,
       {"Нет записей, удовлетворяющих фильтру"},
       false,
       {"0001", "0002", "0003"}},
      {"none passes, an empty list allowed",
       false,
       kBrowseStateEmptyOk,
       "nobody",
       318,
       {},
       true,
       {}},
      {"one passes in a read-only browser", true, 0, "Client 9", 0, {}, true, {"0002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    browse(30, 0, c.readOnly, c.state, std::string("C-Y \"") + c.value + "\" Enter");
    std::vector<std::string> shown;
    windows = &shown;
    const CwinHookFn kept = cwinSetHook(windowHook);
    EXPECT_EQ(browseQuickFilter(browser_, 1, toOem("Значение").c_str(), browseMsgText(14)),
              c.answer);
    cwinSetHook(kept);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(sfHasQuickFilter(browser_), c.filtered);
    // The quick filter is kept apart from the column conditions and must not appear among them.
    EXPECT_FALSE(sfHasConditions(browser_));
    ASSERT_EQ(browseFillRows(browser_), 0);
    std::vector<std::string> rows = keys();
    // Only as many rows are compared as the case names. For an empty expectation this leaves
    // nothing to compare, which is why rowCount is checked as well.
    rows.resize(std::min(rows.size(), c.rows.size()));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(browser_->list.rowCount == 0, c.rows.empty());
    // Lifted, the list has every record again.
    EXPECT_EQ(browseQuickFilterOff(browser_), 0);
    EXPECT_FALSE(sfHasQuickFilter(browser_));
    ASSERT_EQ(browseFillRows(browser_), 0);
    EXPECT_EQ(browser_->list.rowCount, 18);
  }
}

TEST_F(BrowseHooks, PreparationMakesLengthlessTextsDisplayOnlyAndAddsTheCountCaption) {
  make(3);
  console();
  browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file_,
                          nullptr, 0, false, "demo", 0);
  ASSERT_NE(browser_, nullptr);
  PanelField& name = browser_->panel.fields[1];
  ASSERT_EQ(name.kind & kKindMask, kFieldInput);
  // Set before the preparation, which turns an input field without a length into a display item
  // and leaves KEY an input field.
  name.length = 0;
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  EXPECT_EQ(name.kind & kKindMask, kFieldItem);
  EXPECT_EQ(browser_->panel.fields[0].kind & kKindMask, kFieldInput);
  ASSERT_NE(browser_->panel.ext, nullptr);
  const FrameCaption* count = captionFind(&browser_->panel.ext->captions, 1);
  ASSERT_NE(count, nullptr);
  // Preparation adds the caption hidden; it is there to be found but not drawn yet.
  EXPECT_FALSE(count->shown);
  EXPECT_NE(captionFind(&browser_->panel.ext->captions, -1), nullptr);
  browseClose(browser_);
}

}  // namespace

namespace {

TEST_F(BrowseEdit, ARecordDeletedInTheEditPanelLosesItsMark) {
  browse(5, 0, false, 0, "F8 Right Enter");
  Panel* record = panelNew(kFrameSingle << 8, 1, 0, 20, 8, 60, 12, 0, kNoField, 0);
  ASSERT_NE(record, nullptr);
  panelAddField(record, kFieldInput, 0, FT_STRING, file_->data, 5, 2, 1, 5, 1, -1, -1, -1, -1, 0);
  // The panel's procedure gets only the panel, so the browser has to travel in its user data.
  record->userData = reinterpret_cast<intptr_t>(browser_);
  record->proc = browseEditPanelProc;
  browser_->browse.records.editPanel = record;
  // The file is put on the first row's record before it is marked, so that the mark and the row
  // opened by Enter mean the same record.
  ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[0]), 0);
  ASSERT_NE(browseMarkAdd(browser_), nullptr);
  EXPECT_EQ(browseKeyProc(&browser_->list.rowPanel, 13), 0);
  EXPECT_EQ(ringCount(&browser_->browse.marking->marks), 0u);
  EXPECT_EQ(run({"count", path()}), "4\n");
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(first(), "0002");
  // Detached before it is freed, because the browser lives on until the fixture tears it down.
  browser_->browse.records.editPanel = nullptr;
  panelFree(record);
}

}  // namespace

namespace {

std::vector<intptr_t>* printed = nullptr;
int printHook(BrowsePanel*, intptr_t word) {
  printed->push_back(word);
  // The word tells the two calls apart: 1 answers success and 2 the empty-list code, which the
  // browser reports in a window.
  return word == 2 ? kBrowseListEmpty : 0;
}

TEST_F(BrowseHooks, PrintAndExportCallTheirHooksAfterTheCommit) {
  browse(5, 0, false);
  std::vector<intptr_t> calls;
  printed = &calls;
  std::vector<std::string> shown;
  windows = &shown;
  const CwinHookFn kept = cwinSetHook(windowHook);
  EXPECT_EQ(keyProc(768), 768);  // no hook: the key passes
  EXPECT_EQ(keyProc(772), 772);
  browseSetPrintHook(printHook);
  browseSetExportHook(printHook);
  browseSetHookWord(1);
  // Left unsaved on purpose; its bytes in the dump afterwards show that the print key committed
  // the row before calling the hook.
  setName("Printed");
  EXPECT_EQ(keyProc(768), 0);
  EXPECT_NE(run({"dump", path()}).find("5072696E74656400"), std::string::npos);  // saved first
  browseSetHookWord(2);
  EXPECT_EQ(keyProc(772), 0);
  EXPECT_EQ(calls, (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(shown, std::vector<std::string>{"В файле нет записей"});
  // The hooks and their word are global and outlast the browser, so they are taken back before the
  // local lists go.
  browseSetPrintHook(nullptr);
  browseSetExportHook(nullptr);
  browseSetHookWord(0);
  cwinSetHook(kept);
}

}  // namespace
