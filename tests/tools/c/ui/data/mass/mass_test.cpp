// Mass processing over a real demo file on the headless console: the
// answers of an action and what they do to the marks, the key order over
// a key path with duplicates against Python's stable sort, all-marked mode
// with records taken out, Ctrl-Break, the journal's limit, the caption at
// 1234 marks, the action table, and marking with the mouse.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "browsefixture.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/data/mass/markkeys.h"
#include "ui/data/mass/massdelete.h"
#include "ui/data/mass/massrun.h"
#include "ui/dialog/inputbox.h"
#include "ui/engine/captions.h"
#include "ui/panel/panelext.h"

namespace {

constexpr int kAction = 777;
constexpr size_t kNameAt = 5, kNameLen = 30;

// What an action saw, and how it answers.
struct Seen {
  std::vector<int> phases;
  std::vector<std::string> keys;  // of the records of phase 2, in order
  std::vector<int32_t> statuses;
  int startAnswer = 1;
  std::vector<int> answers;  // per record, the last repeated
  int breakAt = -1;          // the record after which Ctrl-Break is pressed
};

std::string keyOf(const void* record) {
  const char* r = static_cast<const char*>(record);
  return std::string(r, strnlen(r, 5));
}

int recordingProc(Panel* rowPanel, int phase, MassResult* result, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->phases.push_back(phase);
  if (phase == kMassStart) return seen->startAnswer;
  if (phase != kMassRecord) return 0;
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  seen->keys.push_back(keyOf(b->browse.file->data));
  seen->statuses.push_back(result->status);
  const std::size_t n = seen->keys.size();
  if (static_cast<int>(n) == seen->breakAt) brkSet();
  if (seen->answers.empty()) return kMassDone;
  return seen->answers[std::min(n, seen->answers.size()) - 1];
}

class Mass : public BrowseTest {
 protected:
  void TearDown() override {
    conSetModFlags(0);
    brkClear();
    BrowseTest::TearDown();
  }
  Panel* row() { return &browser_->list.rowPanel; }
  BrowseMarking* marking() { return browser_->browse.marking; }
  // Marks the records of the rows given.
  void markRows(std::initializer_list<int> rows) {
    for (int r : rows) {
      ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[r]), 0);
      ASSERT_EQ(browseMarkCurrent(browser_), 0);
    }
  }
  std::vector<std::string> markedKeys() {
    std::vector<std::string> out;
    for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(&marking()->marks)); e;
         e = static_cast<BrowseMarkEntry*>(ringNext(&marking()->marks, e))) {
      EXPECT_EQ(btrvGotoPos(file_, static_cast<int32_t>(e->position)), 0);
      out.push_back(keyOf(file_->data));
    }
    return out;
  }
  std::string onDisk(const std::string& sql) {
    std::string out;
    EXPECT_EQ(kttest::runProgram({"/usr/bin/sqlite3", path(), sql}, &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

using Strings = std::vector<std::string>;

// Per case: how the action answers and what it then saw and left marked.
struct AnswerCase {
  const char* name;
  int start;
  std::vector<int> answers;
  Strings seen;
  Strings left;
  std::vector<int> phases;
};

TEST_F(Mass, TheActionsAnswersDecideTheMarks) {
  const AnswerCase cases[] = {
      {"keep",
       1,
       {kMassKeep},
       {"0001", "0002", "0003", "0004"},
       {"0001", "0002", "0003", "0004"},
       {1, 2, 2, 2, 2, 3}},
      {"done", 1, {kMassDone}, {"0001", "0002", "0003", "0004"}, {}, {1, 2, 2, 2, 2, 3}},
      {"stop", 1, {kMassDone, kMassStop}, {"0001", "0002"}, {"0002", "0003", "0004"}, {1, 2, 2, 3}},
      {"done and stop",
       1,
       {kMassDone, kMassDoneStop},
       {"0001", "0002"},
       {"0003", "0004"},
       {1, 2, 2, 3}},
      {"anything else unmarks all", 1, {kMassKeep, 9}, {"0001", "0002"}, {}, {1, 2, 2, 3}},
      {"start cancelled", 3, {}, {}, {"0001", "0002", "0003", "0004"}, {1, 3}},
      {"start unmarks and cancels", 5, {}, {}, {}, {1, 3}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    browse(8);
    markRows({0, 1, 2, 3});
    Seen seen;
    seen.startAnswer = c.start;
    seen.answers = c.answers;
    EXPECT_EQ(massRunMarked(row(), recordingProc, &seen, kAction), 0);
    EXPECT_EQ(seen.keys, c.seen);
    EXPECT_EQ(markedKeys(), c.left);
    EXPECT_EQ(seen.phases, c.phases);
    EXPECT_EQ(browseMarkCount(marking()), static_cast<int32_t>(c.left.size()));
    EXPECT_FALSE(massIsRunning(browser_));
  }
}

// A range test over the NAME key (key 1, with duplicates) as a program
// sets one: the key buffer between the bounds in key buffers 2 and 3.
int nameBeyond(BtrvFile* file) {
  return std::memcmp(file->key, file->key2, kNameLen) < 0 ||
         std::memcmp(file->key, file->key3, kNameLen) > 0;
}

std::string joined(const Strings& keys) {
  std::string out;
  for (const std::string& k : keys) out += (out.empty() ? "" : " ") + k;
  return out;
}

// The keys of the rows as python3's stable sorted orders them by name.
std::string pythonSorted(const std::vector<std::pair<std::string, std::string>>& rows) {
  kttest::TempDir dir;
  const std::string file = dir.file("rows.txt");
  {
    std::ofstream out(file);
    for (const auto& [name, key] : rows) out << name << '|' << key << '\n';
  }
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", "-c",
                                "import sys\n"
                                "rows = [l.rstrip('\\n').split('|') for l in open(sys.argv[1])]\n"
                                "print(' '.join(k for n, k in sorted(rows, key=lambda r: r[0])))",
                                file},
                               &out),
            0)
      << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(Mass, KeyOrderOverDuplicateKeysIsPythonsStableSort) {
  constexpr int kRecords = 40;
  make(kRecords, 1);
  file_->rangeLimit = nameBeyond;
  std::memset(file_->key2, 0, kNameLen);
  std::memset(file_->key3, 0xFF, kNameLen);
  console();
  openBrowser();
  // Every record marked, in a scrambled order.
  std::vector<std::pair<std::string, std::string>> rows;  // name, key in marking order
  for (int i = 0; i < kRecords; ++i) {
    const int position = (i * 17) % kRecords + 1;
    ASSERT_EQ(btrvGotoPos(file_, position), 0);
    ASSERT_EQ(browseMarkCurrent(browser_), 0);
    const char* r = static_cast<const char*>(file_->data);
    rows.emplace_back(std::string(r + kNameAt, strnlen(r + kNameAt, kNameLen)), keyOf(r));
  }
  Seen seen;
  seen.answers = {kMassKeep};
  EXPECT_EQ(massRunMarkedByKey(row(), recordingProc, &seen, kAction), 0);
  EXPECT_EQ(joined(seen.keys), pythonSorted(rows));
  // The bounds of the range are as they were.
  const std::string low(kNameLen, '\0'), high(kNameLen, '\xFF');
  EXPECT_EQ(std::memcmp(file_->key2, low.data(), kNameLen), 0);
  EXPECT_EQ(std::memcmp(file_->key3, high.data(), kNameLen), 0);
  // With marking flag 0x4 the file is walked in its key order instead:
  // equal names in the order of their positions.
  marking()->markFlags |= kMarkByWalk;
  Seen walked;
  walked.answers = {kMassKeep};
  massRunMarkedByKey(row(), recordingProc, &walked, kAction);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(joined(walked.keys), pythonSorted(rows));
}

TEST_F(Mass, AllMarkedRunsOverTheFileButTheRecordsTakenOut) {
  browse(10, 0, false, 0, "\"Д\" Esc");
  browseMarkAll(browser_, 0);
  // Nothing taken out yet: every record is marked.
  EXPECT_EQ(browseHasMarked(browser_), 1);
  for (int r : {2, 6}) {
    ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[r]), 0);
    browseToggleMark(browser_);
  }
  EXPECT_FALSE(browseIsMarked(browser_, static_cast<uint32_t>(browser_->browse.positions[2])));
  EXPECT_TRUE(browseIsMarked(browser_, static_cast<uint32_t>(browser_->browse.positions[3])));
  Seen seen;
  seen.answers = {kMassKeep, kMassDone};
  massRunMarked(row(), recordingProc, &seen, kAction);
  EXPECT_EQ(seen.keys, (Strings{"0001", "0002", "0004", "0005", "0006", "0008", "0009", "0010"}));
  // The first was kept, the others done: taken out with the two.
  EXPECT_EQ(browseMarkCount(marking()), 9);
  EXPECT_TRUE(browseIsMarked(browser_, static_cast<uint32_t>(browser_->browse.positions[0])));
  // F8 in all-marked mode deletes all but the records taken out.
  browseUnmarkAll(browser_);
  browseMarkAll(browser_, 0);
  for (int r : {2, 6}) {
    ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[r]), 0);
    browseToggleMark(browser_);
  }
  massRunMarked(row(), massDeleteProc, nullptr, 322);
  EXPECT_EQ(onDisk("select group_concat(cast(substr(fixed, 1, 4) as text), ',') from rec;"),
            "0003,0007");
}

TEST_F(Mass, CtrlBreakStopsAndKeepsTheUnprocessedMarks) {
  browse(8, 0, true, 0, "\"Д\"");
  markRows({0, 1, 2, 3});
  Seen seen;
  seen.breakAt = 2;
  massRunMarked(row(), recordingProc, &seen, kAction);
  EXPECT_EQ(seen.keys, (Strings{"0001", "0002"}));
  EXPECT_EQ(markedKeys(), (Strings{"0003", "0004"}));
}

// A mark whose record another process deleted or changed, and one whose
// record the file's filter now rejects, never reach the action: the
// journal takes them.
TEST_F(Mass, FailedReadsAndChangesGoToTheJournalNotTheAction) {
  browse(8, 0, true, 0, "Esc");
  markRows({0, 1, 2, 3});
  run({"recdel", path(), "0002"});
  run({"recset", path(), "0003", "NAME=Changed"});
  // The file's filter now rejects the record of 0004.
  file_->filter = [](BtrvFile* f) { return keyOf(f->data) == "0004" ? 1 : 0; };
  Seen seen;
  seen.answers = {kMassKeep};
  massRunMarked(row(), recordingProc, &seen, kAction);
  file_->filter = nullptr;
  EXPECT_EQ(seen.keys, Strings{"0001"});
  EXPECT_EQ(seen.statuses, std::vector<int32_t>{0});
  // The changed record keeps its mark, renewed; the deleted and the
  // rejected one lost theirs.
  EXPECT_EQ(markedKeys(), (Strings{"0001", "0003"}));
  // The journal window showed and Esc closed it.
  EXPECT_EQ(marking()->journal, nullptr);
}

TEST_F(Mass, TheJournalTakesLinesUpTo15998Characters) {
  browse(3, 0, true, 0, "Esc");
  massJournalAdd(browser_, "not running");
  massSetRunning(browser_, true);
  ASSERT_NE(marking()->journal, nullptr);
  EXPECT_EQ(marking()->journal[0], '\0');
  const std::string first(15000, 'a'), last(997, 'b');
  massJournalAdd(browser_, first.c_str());
  massJournalAdd(browser_, last.c_str());
  EXPECT_EQ(std::strlen(marking()->journal), 15998u);
  massJournalAdd(browser_, "");
  massJournalAdd(browser_, "c");
  EXPECT_EQ(std::strlen(marking()->journal), 15998u);
  EXPECT_EQ(marking()->journal[15000], '\n');
  massSetRunning(browser_, false);
  EXPECT_EQ(marking()->journal, nullptr);
  EXPECT_FALSE(massIsRunning(browser_));
}

TEST_F(Mass, TheCaptionWidensAt1234Marks) {
  browse(1240);
  for (int32_t position = 1; position <= 1234; ++position) {
    ASSERT_EQ(btrvGotoPos(file_, position), 0);
    ASSERT_EQ(browseMarkCurrent(browser_), 0);
  }
  FrameCaption* caption = captionFind(&browser_->panel.ext->captions, kMarkCountCaption);
  ASSERT_NE(caption, nullptr);
  EXPECT_STREQ(caption->text, "1234");
  EXPECT_EQ(caption->width, 4);
  EXPECT_TRUE(caption->shown);
  EXPECT_NE(screen().find("╡1234╞"), std::string::npos);
  // Suspended, the caption stays as it was until resumed.
  browseMarkingSuspendCaption(browser_);
  ASSERT_EQ(btrvGotoPos(file_, 1235), 0);
  browseMarkCurrent(browser_);
  EXPECT_STREQ(caption->text, "1234");
  browseMarkingResumeCaption(browser_);
  EXPECT_STREQ(caption->text, "1235");
  browseUnmarkAll(browser_);
  EXPECT_FALSE(caption->shown);
  EXPECT_EQ(caption->width, 3);
}

int countingProc(Panel*, int phase, MassResult*, void* user) {
  if (phase == kMassRecord) ++*static_cast<int*>(user);
  return kMassKeep;
}

TEST_F(Mass, TheActionTable) {
  browse(5, 0, true, 0, "Esc");
  // Read-only: no F8.
  EXPECT_EQ(browseFindMarkAction(browser_, 322), nullptr);
  int older = 0, newer = 0;
  ASSERT_EQ(browseAddMarkAction(browser_, kAction, 0, countingProc, &older), 0);
  ASSERT_EQ(browseAddMarkAction(browser_, kAction, 0, countingProc, &newer), 0);
  ASSERT_EQ(browseAddMarkAction(browser_, kAction + 1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(browseFindMarkAction(browser_, kAction)->user, &newer);
  // Without a marked record the key passes.
  EXPECT_EQ(browseMarkKeys(row(), kAction), kAction);
  markRows({1});
  EXPECT_EQ(browseMarkKeys(row(), kAction), 0);
  EXPECT_EQ(older, 0);
  EXPECT_EQ(newer, 1);
  // Without a procedure the key is swallowed.
  EXPECT_EQ(browseMarkKeys(row(), kAction + 1), 0);
  // Banned with an empty text: nothing at all; with none: the message
  // (closed by the script's Esc).
  browseBanMassOps(browser_, 1, "");
  EXPECT_EQ(browseMarkKeys(row(), kAction), 0);
  browseBanMassOps(browser_, 1, nullptr);
  EXPECT_EQ(browseMarkKeys(row(), kAction), 0);
  EXPECT_EQ(newer, 1);
  browseBanMassOps(browser_, 0, nullptr);
  // A disabled marking takes no action and passes every key.
  marking()->disabled = 1;
  EXPECT_EQ(browseAddMarkAction(browser_, kAction + 2, 0, countingProc, &older), 0);
  EXPECT_EQ(browseFindMarkAction(browser_, kAction + 2), nullptr);
  EXPECT_EQ(browseMarkKeys(row(), kAction), kAction);
  EXPECT_EQ(browseMarkKeys(row(), 418), 418);
}

TEST_F(Mass, AWritableBrowserRegistersF8Once) {
  browse(5, 0, false);
  MarkAction* f8 = browseFindMarkAction(browser_, 322);
  ASSERT_NE(f8, nullptr);
  EXPECT_EQ(f8->proc, massDeleteProc);
  EXPECT_EQ(f8->keyOrder, 0);
  browseAddStdMarkActions(browser_);
  int n = 0;
  for (auto* a = static_cast<MarkAction*>(ringFirst(&marking()->actions)); a;
       a = static_cast<MarkAction*>(ringNext(&marking()->actions, a)))
    n += a->code == 322;
  EXPECT_EQ(n, 1);
}

TEST_F(Mass, ShiftAndCtrlWithTheMouse) {
  browse(10);
  browser_->list.current = browser_->list.cursorRow = 1;
  conSetModFlags(kConModShift);
  browseMarkMouse(browser_, 4);
  EXPECT_EQ(browser_->list.current, 4);
  EXPECT_EQ(markedKeys(), (Strings{"0002", "0003", "0004", "0005"}));
  // Upwards again: the same rows toggled off.
  browseMarkMouse(browser_, 1);
  EXPECT_TRUE(markedKeys().empty());
  conSetModFlags(kConModCtrl);
  browseMarkMouse(browser_, 1);
  EXPECT_EQ(markedKeys(), Strings{"0002"});
  conSetModFlags(0);
}

}  // namespace
