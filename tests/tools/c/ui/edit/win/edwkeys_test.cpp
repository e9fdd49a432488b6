// The editor's keys: condemo edkeys feeds a headless key script through the
// key table and a text window's key entry as a user types it, and the file
// it saves and the cursor are checked; the edit guard, save as and the
// block kinds by Shift and Alt in the process.
#include "edit/win/edwkeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "con/coninput.h"
#include "con/conopen.h"
#include "con/keycodes.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/doc/textdoc.h"
#include "edit/win/editwin.h"
#include "edit/win/edwedit.h"
#include "kttest.h"

namespace {

// One row of a key table. The bytes go into a file, the key script runs over it, and the three
// results are compared. A row whose script has no C-S still states the saved bytes, which are then
// the starting ones, so it also checks that nothing reached the file unasked.
struct KeyCase {
  const char* name;
  std::string bytes;
  const char* keys;
  std::vector<std::string> options;
  std::string saved;   // the file after the script
  // Counted from 0 in both parts, so a script that moves nowhere ends at "0 0".
  const char* cursor;  // "LINE COLUMN"
  // Looked for as a plain substring of the output, so a short number also matches a longer one
  // that starts with it: "note 1" would be found in "note 12". Null skips the check and does not
  // claim that no note was printed.
  const char* note;    // printed on the way, or null
};

class EdKeys : public testing::Test {
 protected:
  // Runs one row in a child process. A failed ASSERT leaves just this method, so the caller's loop
  // goes on with the next row; the row's name is in each message because the failing line is the
  // same for all rows. The file is written anew on each call, so rows do not depend on each other.
  void check(const KeyCase& c) {
    const std::string f = dir_.file("k");
    kttest::writeFile(f, c.bytes);
    kttest::ScopedEnv console("KTCON", "headless:20x6");
    kttest::ScopedEnv keys("KTCON_KEYS", c.keys);
    kttest::ScopedEnv dump("KTCON_DUMP", nullptr);
    // The options go between the subcommand and the file name, which stays the last argument.
    std::vector<std::string> args{kttest::testBinDir() + "/condemo", "edkeys"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(f);
    std::string out;
    ASSERT_EQ(kttest::runProgram(args, &out), 0) << c.name << "\n" << out;
    EXPECT_EQ(kttest::readFile(f), c.saved) << c.name << "\n" << out;
    // The line end is part of the searched text, so "0 1" cannot match a printed "0 11".
    EXPECT_NE(out.find(std::string("cursor ") + c.cursor + "\n"), std::string::npos)
        << c.name << "\n"
        << out;
    if (c.note) {
      EXPECT_NE(out.find(c.note), std::string::npos) << c.name << "\n" << out;
    }
  }
  kttest::TempDir dir_;
};

// Two lines with CR LF ends, 8 bytes. Where a row gives it both as input and as saved text, the
// keys must have left the text alone.
const std::string ab = "ab\r\ncd\r\n";

TEST_F(EdKeys, TypingAndLineEnds) {
  const KeyCase cases[] = {
      {"type at the end", "abc\r\n", "End \"X\" C-S", {}, "abcX\r\n", "0 4", nullptr},
      {"type past the end pads",
       "ab\r\n",
       "End Right Right \"X\" C-S",
       {},
       "ab  X\r\n",
       "0 5",
       nullptr},
      {"type below the text", "ab\r\n", "Down Down \"X\" C-S", {}, "ab\r\n\r\nX", "2 1", nullptr},
      {"overwrite replaces", ab, "Right \"XY\" C-S", {"--over"}, "aXY\r\ncd\r\n", "0 3", nullptr},
      {"overwrite at the line end appends",
       ab,
       "End \"X\" C-S",
       {"--over"},
       "abX\r\ncd\r\n",
       "0 3",
       nullptr},
      {"overwrite Tab only moves", ab, "Tab C-S", {"--over"}, ab, "0 7", "note 12"},
      {"Tab inserts a tab", ab, "Right Tab C-S", {}, "a\tb\r\ncd\r\n", "0 7", nullptr},
      {"Ins toggles overwrite",
       ab,
       "Ins \"X\" Ins \"Y\" C-S",
       {},
       "XYb\r\ncd\r\n",
       "0 2",
       "note 17"},
      {"Enter splits", ab, "Right Enter C-S", {}, "a\r\nb\r\ncd\r\n", "1 0", nullptr},
      {"Enter with LF ends", "ab\ncd\n", "Right Enter C-S", {"--lf"}, "a\nb\ncd\n", "1 0", nullptr},
      {"Enter in overwrite only moves",
       ab,
       "Right Enter \"X\" C-S",
       {"--over"},
       "ab\r\nXd\r\n",
       "1 1",
       nullptr},
      {"auto-indent copies the indentation",
       "  ab\r\n",
       "End Left Enter C-S",
       {"--indent"},
       "  a\r\n  b\r\n",
       "1 2",
       nullptr},
      {"auto-indent takes the blanks after the cursor",
       "  a   b\r\n",
       "Right Right Right Enter C-S",
       {"--indent"},
       "  a\r\n  b\r\n",
       "1 2",
       nullptr},
      {"auto-indent at the line end",
       "  ab\r\n",
       "End Enter \"x\" C-S",
       {"--indent"},
       "  ab\r\n  x\r\n",
       "1 3",
       nullptr},
      {"Ctrl+Enter splits at the line's end",
       "abc\r\ndef\r\n",
       "Right C-Enter \"X\" C-S",
       {},
       "abc\r\nX\r\ndef\r\n",
       "1 1",
       nullptr},
  };
  for (const KeyCase& c : cases) check(c);
}

// Rows that expect note 12 end with C-S and prove that the key before it did not even mark the
// text as changed. Backspace past the line's end deletes nothing: from column 5 of "ab" it goes to
// column 2, and the X typed next lands there. Each typed character is an undo step of its own, so
// one C-Z after "XY" leaves the X.
TEST_F(EdKeys, Deletes) {
  const KeyCase cases[] = {
      {"Backspace deletes before", "abc\r\n", "End BS C-S", {}, "ab\r\n", "0 2", nullptr},
      {"Backspace at column 0 joins nothing", ab, "Down BS C-S", {}, ab, "1 0", "note 12"},
      {"Backspace past the end moves to it",
       "ab\r\n",
       "End Right Right Right BS \"X\" C-S",
       {},
       "abX\r\n",
       "0 3",
       nullptr},
      {"Backspace inside a tab steps onto it",
       "\tx\r\n",
       "Right Right BS \"Y\" C-S",
       {},
       "Y\tx\r\n",
       "0 1",
       nullptr},
      {"Del deletes at the cursor", "abc\r\n", "Del C-S", {}, "bc\r\n", "0 0", nullptr},
      {"Del at the end joins the lines", ab, "End Del C-S", {}, "abcd\r\n", "0 2", nullptr},
      {"Ctrl+Del is Del", "abc\r\n", "C-Del C-S", {}, "bc\r\n", "0 0", nullptr},
      {"Alt+K deletes to the end, not the line end",
       "abc\r\nd\r\n",
       "A-K C-S",
       {},
       "\r\nd\r\n",
       "0 0",
       nullptr},
      {"Ctrl+Y deletes the line", ab, "Right C-Y C-S", {}, "cd\r\n", "0 1", nullptr},
      {"Alt+D deletes the line", ab, "A-D C-S", {}, "cd\r\n", "0 0", nullptr},
      {"Ctrl+Alt+D deletes nothing", ab, "C-A-D C-S", {}, ab, "0 0", "note 12"},
      {"Ctrl+Backspace deletes the word before",
       "foo bar\r\n",
       "End C-BS C-S",
       {},
       "foo \r\n",
       "0 4",
       nullptr},
      {"Alt+Backspace deletes to the next word",
       "foo bar\r\n",
       "A-BS C-S",
       {},
       "bar\r\n",
       "0 0",
       nullptr},
      {"Ctrl+Z undoes one step", "abc\r\n", "End \"XY\" C-Z C-S", {}, "abcX\r\n", "0 4", "note 28"},
      {"Alt+U undoes the line delete", ab, "C-Y A-U C-S", {}, ab, "0 0", "note 28"},
      {"nothing to undo", ab, "C-Z", {}, ab, "0 0", "note 41"},
  };
  for (const KeyCase& c : cases) check(c);
}

// The ends of the block kinds differ. A column block includes the column of its far corner: one
// S-A-Right from column 0 covers columns 0 and 1, so the cut takes "ab" and "ef". A stream stops
// before its end: one S-Right copies just "a". The first key chooses the kind, so S-A-Down after
// S-A-Right extends the columns and does not turn them into lines.
TEST_F(EdKeys, BlocksAndClipboard) {
  const std::string three = "ab\r\ncd\r\nef\r\n";
  const KeyCase cases[] = {
      {"column block by Shift+Alt",
       "abcd\r\nefgh\r\n",
       "S-A-Right S-A-Down C-X C-S",
       {},
       "cd\r\ngh\r\n",
       "0 0",
       "note 20"},
      {"stream by Shift, replaced by typing",
       "abcd\r\n",
       "S-Right S-Right \"Z\" C-S",
       {},
       "Zcd\r\n",
       "0 1",
       nullptr},
      {"a Shift block is dropped by a move",
       "abcd\r\n",
       "S-Right Right \"Z\" C-S",
       {},
       "abZcd\r\n",
       "0 3",
       nullptr},
      {"a marked block stays over moves",
       "abcd\r\n",
       "A-A Right Right Right Del C-S",
       {},
       "d\r\n",
       "0 0",
       "note 23"},
      {"F2 twice drops the lines block",
       "abcd\r\n",
       "F2 F2 Del C-S",
       {},
       "bcd\r\n",
       "0 0",
       nullptr},
      {"F2 converts a column block to lines",
       three,
       "A-C Down F2 C-X C-S",
       {},
       "ef\r\n",
       "0 0",
       "note 20"},
      {"Ctrl+F2 drops the block",
       "abcd\r\n",
       "A-A Right C-F2 Del C-S",
       {},
       "acd\r\n",
       "0 1",
       nullptr},
      {"copy the line and paste it as a line",
       ab,
       "Right C-C Down C-V C-S",
       {},
       "ab\r\nab\r\ncd\r\n",
       "2 1",
       "note 21"},
      {"cut the line", ab, "Right C-X C-S", {}, "cd\r\n", "0 1", "note 19"},
      {"Shift+Del cuts, Shift+Ins pastes",
       ab,
       "S-Del Down S-Ins C-S",
       {},
       "cd\r\nab\r\n",
       "2 0",
       "note 24"},
      {"Ctrl+Ins copies a block, Ctrl+P pastes",
       "abcd\r\n",
       "S-Right C-Ins End C-P C-S",
       {},
       "abcda\r\n",
       "0 5",
       "note 22"},
      {"paste a column block",
       "ab\r\ncd\r\n",
       "A-C Down C-C Up End C-V C-S",
       {},
       "aba\r\ncdc\r\n",
       "0 2",
       "note 24"},
      {"Tab indents a block", ab, "F2 Down Tab C-S", {}, "\tab\r\n\tcd\r\n", "1 0", nullptr},
      {"Shift+Tab unindents it", "\tab\r\n\tcd\r\n", "F2 Down S-Tab C-S", {}, ab, "1 0", nullptr},
  };
  for (const KeyCase& c : cases) check(c);
}

TEST_F(EdKeys, MovesScrollsAndPrompts) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += "line" + std::to_string(i) + "\r\n";
  const KeyCase cases[] = {
      {"Home and End", "abc\r\n", "End", {}, "abc\r\n", "0 3", nullptr},
      {"Ctrl+PgDn to the last line", many, "C-PgDn", {}, many, "30 0", nullptr},
      {"Ctrl+PgUp back to line 0", many, "Down Right C-PgUp", {}, many, "0 1", nullptr},
      {"PgDn a page of rows", many, "PgDn PgDn PgUp", {}, many, "6 0", nullptr},
      {"Ctrl+End the last row of the view", many, "C-End", {}, many, "5 0", nullptr},
      {"Ctrl+D scrolls, the cursor stays in view", many, "C-D C-D", {}, many, "2 0", nullptr},
      {"words forward",
       "foo bar_1 baz\r\n",
       "C-Right C-Right \"|\" C-S",
       {},
       "foo bar_1 |baz\r\n",
       "0 11",
       nullptr},
      {"words back",
       "foo bar_1 baz\r\n",
       "End C-Left C-Left \"|\" C-S",
       {},
       "foo |bar_1 baz\r\n",
       "0 5",
       nullptr},
      {"F3 goes to a line", many, "F3", {"--answer", "12"}, many, "11 0", "note 6"},
      {"F4 searches, Ctrl+F4 again",
       many,
       "F4 C-F4",
       {"--answer", "LINE2"},
       many,
       "20 0",
       "note 8"},
      {"a search not found", many, "F4", {"--answer", "none"}, many, "0 0", "note 10"},
      {"Ctrl+F4 without a text", many, "C-F4", {}, many, "0 0", "note 11"},
      {"F6 replaces, all from the second",
       "a a a\r\n",
       "F6 C-S",
       {"--answer", "a", "--answer", "b", "--answer", "2", "--answer", "4"},
       "a b b\r\n",
       "0 0",
       "note 25"},
      {"save with nothing changed", ab, "C-S", {}, ab, "0 0", "note 12"},
  };
  for (const KeyCase& c : cases) check(c);
}

// In a read-only document a typed character is a command. It is passed on with the note as its
// ASCII code, 99 for "c" and 50 for "2", so the prompt can start with it. The first row also shows
// that a refused Backspace does not move the cursor: it stays at column 1, where Right put it.
TEST_F(EdKeys, ReadOnlyDocumentsSearchAndJump) {
  const KeyCase cases[] = {
      {"Enter, Del, Backspace and paste do nothing",
       ab,
       "Right Enter Del BS C-V C-Y",
       {"--ro"},
       ab,
       "0 1",
       nullptr},
      {"a letter opens the search with it",
       ab,
       "\"c\"",
       {"--ro", "--answer", "cd"},
       ab,
       "1 0",
       "note 9 99"},
      {"a digit opens the line prompt",
       ab,
       "\"2\"",
       {"--ro", "--answer", "2"},
       ab,
       "1 0",
       "note 4 50"},
      {"Tab moves to the tab stop", ab, "Tab", {"--ro"}, ab, "0 7", nullptr},
  };
  for (const KeyCase& c : cases) check(c);
}

// In the process: the guard, save as and the block kinds.
class EdGuard : public testing::Test {
 protected:
  // The environment members are set up before this body runs, so conOpen already sees the headless
  // console. The notes are static and would otherwise carry over from the test before.
  EdGuard() : console_("KTCON", "headless:40x8"), dump_("KTCON_DUMP", nullptr) {
    conOpen(-1);
    notes_.clear();
  }
  // Runs before the members are destroyed, so the console closes while its environment and the
  // folder still exist. The count means each test must free its window; a test left early by a
  // failed ASSERT can report here as well.
  ~EdGuard() override {
    conClose();
    EXPECT_EQ(docOpenCount(), 0);
  }
  // The callback has no place for a pointer to the test, so it is static and so is what it uses.
  // Position notes are left out because cursor moves would fill the list. The same answer is
  // returned for each code, not just for questions.
  static int record(EditWindow*, int code, const void*) {
    if (code != kEdwNotePos) notes_.push_back(code);
    return answer_;
  }
  // The buffer suits short texts; a test with a large one compares docWindowLength instead.
  static std::string textOf(EditWindow* w) {
    char text[256];
    edwGetText(w, text, sizeof text);
    return text;
  }
  // A window over a new file of the given bytes.
  EditWindow* open(const std::string& name, const std::string& bytes) {
    kttest::writeFile(dir_.file(name), bytes);
    return open(dir_.file(name));
  }
  // Takes a full path to a file that is already there, unlike the overload above, which takes a
  // name and creates it. Returns null without a callback set when the window cannot be made, so
  // callers check it first.
  EditWindow* open(const std::string& f) {
    EditWindow* w = edwCreate(0, 0, 40, 8, f.c_str(), kEdwCreateEditable);
    if (!w) return nullptr;
    edwSetNotify(w, record);
    edwActivate(w, true);
    // Activation sends notes of its own; dropping them lets a test compare the whole list with
    // what its keys caused.
    notes_.clear();
    return w;
  }
  static std::vector<int> notes_;
  static int answer_;
  kttest::TempDir dir_;
  kttest::ScopedEnv console_, dump_;
};
std::vector<int> EdGuard::notes_;
// Outlives a test, so one that changes it has to put 0 back.
int EdGuard::answer_ = 0;

// Shift alone gives a stream in either direction. With Alt added, the sideways steps give columns,
// while Down and End give whole lines.
TEST_F(EdGuard, ShiftAndAltChooseTheBlockKind) {
  EditWindow* w = open("b", "abcd\r\nefgh\r\nijkl\r\n");
  ASSERT_NE(w, nullptr);
  struct Case {
    int command, modifiers, mode;
  } cases[] = {
      {kEdwRight, kConModShift, kBlockStream},
      {kEdwDown, kConModShift, kBlockStream},
      {kEdwRight, kConModShift | kConModAlt, kBlockColumns},
      {kEdwLeft, kConModShift | kConModAlt, kBlockColumns},
      {kEdwDown, kConModShift | kConModAlt, kBlockLines},
      {kEdwEnd, kConModShift | kConModAlt, kBlockLines},
  };
  for (const Case& c : cases) {
    // Without this the block of the case before would be extended and keep its kind, and the key's
    // own choice would not show.
    w->document->blockMode = kBlockNone;
    docGoto(w->document, 1, 1);
    EXPECT_EQ(edwTextKey(w, c.command, c.modifiers), 1);
    EXPECT_EQ(w->document->blockMode, c.mode) << c.command << " " << c.modifiers;
    EXPECT_EQ(w->document->marking, 0);  // not persistent
  }
  // The last case left a lines block, so a plain move has one to drop.
  edwTextKey(w, kEdwRight, 0);
  EXPECT_EQ(w->document->blockMode, kBlockNone);
  // Del with the cursor left of a block on one line only drops it and
  // goes to its start.
  docGoto(w->document, 0, 0);
  w->document->blockMode = kBlockStream;
  const int32_t corners[6] = {0, 2, 0, 3, 0, 0};
  std::copy(corners, corners + 6, w->document->blockCorners);
  EXPECT_EQ(edwTextKey(w, kEdwKeyDel, 0), 1);
  EXPECT_EQ(w->document->blockMode, kBlockNone);
  EXPECT_EQ(w->document->column, 2);
  // 2018 with no modifiers passed deletes nothing.
  EXPECT_EQ(edwTextKey(w, kEdwDeleteLine, 0), 1);
  // Three lines of 4 letters and 2 line end bytes make 18, so neither the Del nor the line delete
  // above took a byte.
  EXPECT_EQ(docWindowLength(w->document), 18);
  edwFree(w);
}

TEST_F(EdGuard, AFileHeldByAnotherEditorIsNotWritable) {
  const std::string f = dir_.file("h");
  EditWindow* w = open("h", "abc\r\n");
  ASSERT_NE(w, nullptr);
  // Kept open across the first key and closed before the second, so the same key is refused and
  // then accepted. The return value is 1 both times, since a refused key still counts as handled;
  // the note and the length tell the two apart.
  const int holder = docOpenMode(f.c_str(), 3);  // another editor's deny-write
  ASSERT_GE(holder, 0);
  EXPECT_EQ(edwTextKey(w, 'X', 0), 1);
  EXPECT_EQ(notes_, (std::vector<int>{kEdwNoteNotWritable}));
  EXPECT_EQ(docWindowLength(w->document), 5);
  ::close(holder);
  EXPECT_EQ(edwTextKey(w, 'X', 0), 1);
  EXPECT_EQ(docWindowLength(w->document), 6);
  edwFree(w);
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");  // never saved
}

TEST_F(EdGuard, AFileRewrittenByAnotherProgramIsReloadedAndTheEditRefused) {
  const std::string f = dir_.file("r");
  EditWindow* w = open("r", "old\r\n");
  ASSERT_NE(w, nullptr);
  // A column other than 0, so that the reload can be seen to keep the cursor's place.
  edwGotoPos(w, 0, 2, 0, 0);
  // The file is rewritten by a separate process. The child must close the stream itself, because
  // _exit does not flush it, and it leaves by _exit so that the test program's own cleanup does
  // not run a second time in the copy.
  const pid_t child = fork();
  if (child == 0) {
    FILE* out = std::fopen(f.c_str(), "wb");
    std::fputs("new text\r\nline 2\r\n", out);
    std::fclose(out);
    _exit(0);
  }
  int status = 0;
  // Waiting here makes sure the new contents are complete before the key is tried.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(edwTextKey(w, 'X', 0), 1);
  EXPECT_EQ(notes_, (std::vector<int>{kEdwNoteChangedOnDisk}));
  EXPECT_EQ(textOf(w), "new text\r\nline 2\r\n");  // the other program's text, nothing lost
  EXPECT_EQ(w->document->column, 2);
  notes_.clear();
  EXPECT_EQ(edwTextKey(w, 'X', 0), 1);  // the next edit goes through
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(textOf(w), "neXw text\r\nline 2\r\n");
  edwFree(w);
}

// The two names differ just in case, so the test needs a file system that keeps them as two files.
// The X typed first makes the window's text differ from both, which shows which file a save
// reached.
TEST_F(EdGuard, SaveAsAsksOverAnExistingFileAndComparesNamesExactly) {
  const std::string f = dir_.file("a.txt"), upper = dir_.file("A.txt"), c = dir_.file("x.c");
  kttest::writeFile(f, "mine\r\n");
  kttest::writeFile(upper, "other\r\n");
  EditWindow* w = open(f);
  ASSERT_NE(w, nullptr);
  edwTextKey(w, 'X', 0);
  answer_ = 2;  // "no"
  EXPECT_EQ(edwSaveAs(w, upper.c_str(), 0), -1);
  EXPECT_EQ(notes_, (std::vector<int>{kEdwNoteAskOverwriteFile}));
  EXPECT_EQ(kttest::readFile(upper), "other\r\n");
  answer_ = 3;
  ASSERT_EQ(edwSaveAs(w, upper.c_str(), 0), 0);
  EXPECT_EQ(kttest::readFile(upper), "Xmine\r\n");
  EXPECT_EQ(kttest::readFile(f), "mine\r\n");  // another file, not its own
  EXPECT_EQ(w->document->fileName, upper);
  // The syntax is chosen again from the new name: none for .txt, the C table once the text is
  // saved as x.c below.
  EXPECT_EQ(w->syntax, nullptr);
  notes_.clear();
  ASSERT_EQ(edwSaveAs(w, c.c_str(), 0), 0);  // new: nothing asked
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(w->syntax, &synCTable);
  // Into a folder that does not exist, or cannot be written: refused, the
  // document intact.
  EXPECT_EQ(edwSaveAs(w, dir_.file("none/y.txt").c_str(), 0), -1);
  EXPECT_EQ(w->document->fileName, c);
  const std::string locked = dir_.file("ro");
  // Mode 0500 lets the owner list and enter the folder but not create files in it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  // The superuser can write in spite of the mode, so the refusal is tested where the folder is
  // really closed to this process.
  if (::access((locked + "/.").c_str(), W_OK) != 0) {
    EXPECT_EQ(edwSaveAs(w, (locked + "/y.txt").c_str(), 0), -1);
    EXPECT_EQ(w->document->fileName, c);
  }
  EXPECT_EQ(textOf(w), "Xmine\r\n");
  // Static, so the 3 would otherwise answer the questions of later tests.
  answer_ = 0;
  edwFree(w);
}

// A block too large to delete stays, and neither a cut nor Del tells of a
// deletion that did not happen.
TEST_F(EdGuard, ARefusedBlockDeleteIsNotAnnounced) {
  const std::string f = dir_.file("big");
  std::string text;
  // 98 letters and a line end make 100 bytes a line, 50,000 for the 500 lines.
  for (int i = 0; i < 500; ++i) text += std::string(98, 'a' + i % 26) + "\r\n";
  kttest::writeFile(f, text);
  EditWindow* w = open(f);
  ASSERT_NE(w, nullptr);
  edwTextKey(w, kEdwMarkLines, 0);
  edwTextKey(w, kEdwBottom, 0);  // 50,000 bytes
  // A braced list in a for loop needs one element type, hence the int around the last key. As each
  // delete is refused, the block and the text are the same for the next key, so one block serves
  // all three.
  for (int key : {kEdwCut, kEdwKeyDel, int{kEdwKeyBackspace}}) {
    EXPECT_EQ(edwTextKey(w, key, 0), 1);
    EXPECT_EQ(docWindowLength(w->document), 50000) << key;
    EXPECT_EQ(w->document->blockMode, kBlockLines) << key;
  }
  // Checked once for the three keys together. Other notes are allowed; just the two that announce
  // a removal must be absent.
  for (int code : notes_) {
    EXPECT_NE(code, kEdwNoteBlockCut);
    EXPECT_NE(code, kEdwNoteBlockDeleted);
  }
  edwFree(w);
  docScrapFree();
}

TEST_F(EdGuard, TypingConvertsAndHiddenCommentsRefuseAngles) {
  EditWindow* w = open("t", "\r\n");
  ASSERT_NE(w, nullptr);
  w->inputCodePage = 1;  // the screen in 1251, the text in 866
  // 0xC0 is the Cyrillic capital A in 1251 and 0x80 in 866, so the byte stored differs from the
  // byte typed.
  EXPECT_EQ(edwTextKey(w, 0xC0, 0), 1);
  w->document->flags |= kDocHideComments;
  EXPECT_EQ(edwTextKey(w, '<', 0), 1);
  EXPECT_EQ(edwTextKey(w, '>', 0), 1);
  EXPECT_EQ(edwTextKey(w, 'x', 0), 1);
  // The angle keys were handled, returning 1, but put nothing in the text. The escape ends at the
  // "x" because that is no hex digit; a letter from a to f there would be read as part of the
  // number.
  EXPECT_EQ(textOf(w), "\x80x\r\n");
  edwFree(w);
}

// Del with comments hidden takes the character shown at the cursor, not
// the hidden comment before it.
TEST_F(EdGuard, DelPassesOverAHiddenComment) {
  EditWindow* w = open("c", "a<!--c-->bc\r\n");
  ASSERT_NE(w, nullptr);
  w->document->flags |= kDocHideComments;
  // Set after the comment is hidden, so column 1 is the "b" on the screen, while the byte right
  // after the "a" is the comment's "<".
  edwGotoPos(w, 0, 1, 0, 0);
  EXPECT_EQ(edwTextKey(w, kEdwKeyDel, 0), 1);
  EXPECT_EQ(textOf(w), "a<!--c-->c\r\n");
  edwFree(w);
}

// A memory text without a block copies and cuts nothing.
TEST_F(EdGuard, MemoryTextWithoutABlockKeepsItsLine) {
  EditWindow* w = edwCreateText(0, 0, 20, 4, 100, kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, record);
  edwAppendText(w, "one\ntwo", -1);
  edwActivate(w, true);
  notes_.clear();
  // In a file window the same key without a block cuts the whole line and notes it; here neither
  // the text nor the notes may change.
  EXPECT_EQ(edwTextKey(w, kEdwCut, 0), 1);
  EXPECT_EQ(edwTextKey(w, kEdwCopy, 0), 1);
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(textOf(w), "one\ntwo");
  edwFree(w);
}

// In a memory text the lines are the wrapped rows: End goes to the row's
// end, Enter puts an LF there, and a line delete takes the row.
TEST_F(EdGuard, MemoryTextKeysWorkOnWrappedRows) {
  // Nine columns hold neither "alpha beta" nor "beta gamma", which are ten each, so the text wraps
  // into "alpha ", "beta " and "gamma" without a line end in it.
  EditWindow* w = edwCreateText(0, 0, 9, 4, 100, kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwAppendText(w, "alpha beta gamma", -1);
  edwActivate(w, true);
  edwGotoPos(w, 1, 0, 0, 0);
  EXPECT_EQ(edwTextKey(w, kEdwEnd, 0), 1);
  EXPECT_EQ(w->document->column, 5);  // "beta " wraps after its blank
  EXPECT_EQ(edwTextKey(w, kEdwKeyBackspace, 0), 1);
  EXPECT_EQ(edwTextKey(w, kKeyEnter, 0), 1);
  EXPECT_EQ(edwTextKey(w, 'x', 0), 1);
  EXPECT_EQ(textOf(w), "alpha beta\nxgamma");
  edwGotoPos(w, 0, 2, 0, 0);
  // The row "alpha " goes with its blank, and "beta" moves up although no line end stood between
  // them. The Ctrl modifier is needed: without it the same command deletes nothing.
  EXPECT_EQ(edwTextKey(w, kEdwDeleteLine, kConModCtrl), 1);
  EXPECT_EQ(textOf(w), "beta\nxgamma");
  edwFree(w);
}

TEST_F(EdGuard, TheWordUnderTheCursor) {
  EditWindow* w = open("w", "foo  bar_2(x)\r\n");
  ASSERT_NE(w, nullptr);
  struct Case {
    int32_t column;
    int size;
    const char* word;
  } cases[] = {{7, 32, "bar_2"}, {4, 32, "foo"}, {0, 32, "foo"}, {7, 4, "bar"}, {11, 32, "x"}};
  for (const Case& c : cases) {
    edwGotoPos(w, 0, c.column, 0, 0);
    char word[32];
    edwWordAtCursor(w, word, c.size);
    EXPECT_STREQ(word, c.word) << c.column;
  }
  // A double click marks it as a stream that the next move drops.
  edwGotoPos(w, 0, 6, 0, 0);
  EXPECT_EQ(edwTextKey(w, kMouseDouble, 0), 1);
  EXPECT_EQ(w->document->blockMode, kBlockStream);
  EXPECT_EQ(w->document->blockCorners[1], 5);
  // The end is the column after the word's last character, 9.
  EXPECT_EQ(w->document->blockCorners[3], 10);
  edwTextKey(w, kEdwLeft, 0);
  EXPECT_EQ(w->document->blockMode, kBlockNone);
  edwFree(w);
}

// The search typed in one code page is prepared again for a document in
// another; a viewer keeps its cursor at the view's top-left corner.
TEST_F(EdGuard, SearchAgainFollowsTheCodePageAndAViewerItsCorner) {
  const std::string f = dir_.file("s");
  std::string text;
  for (int i = 0; i < 20; ++i) text += "row " + std::to_string(i) + "\r\n";
  kttest::writeFile(f, text);
  EditWindow* w = open(f);
  ASSERT_NE(w, nullptr);
  // This record belongs to no window, so what is written into it stays after the window is freed.
  DocSearch* s = docLastSearch();
  std::snprintf(s->entered, sizeof s->entered, "%s", "row 1");
  ASSERT_TRUE(edwPrepareSearch(w, false));
  EXPECT_EQ(s->codePage, 0);
  edwSetCodePage(w, 1);
  // No prompt comes up: the entered text is converted again because the window's code page no
  // longer matches the one it was prepared for.
  EXPECT_EQ(edwTextKey(w, kEdwSearchAgain, 0), 1);
  EXPECT_EQ(s->codePage, 1);
  EXPECT_EQ(w->document->line, 1);
  EXPECT_EQ(s->flags, 0);
  edwSetCodePage(w, 0);
  // Empties the shared search, so that a later test does not begin with "row 1" as its last text.
  s->entered[0] = 0;
  edwPrepareSearch(w, false);
  w->flags |= kEdwViewer;
  // From the corner 0,0 each arrow key must scroll the view by one, where in an editing window it
  // would move the cursor inside it.
  edwScrollTo(w, 0, 0);
  EXPECT_EQ(edwTextKey(w, kEdwDown, 0), 1);
  EXPECT_EQ(w->topLine, 1);
  EXPECT_EQ(edwTextKey(w, kEdwRight, 0), 1);
  EXPECT_EQ(w->leftColumn, 1);
  edwFree(w);
}

// Ctrl+Enter drops a stream block's text, then splits at its line's end,
// one undo step for both.
TEST_F(EdGuard, CtrlEnterReplacesAStreamAndSplitsAtTheEnd) {
  EditWindow* w = open("e", "abcdef\r\nxy\r\n");
  ASSERT_NE(w, nullptr);
  edwGotoPos(w, 0, 1, 0, 0);
  edwTextKey(w, kEdwRight, kConModShift);
  edwTextKey(w, kEdwRight, kConModShift);
  EXPECT_EQ(edwTextKey(w, kEdwKeyCtrlEnter, 0), 1);
  EXPECT_EQ(textOf(w), "adef\r\n\r\nxy\r\n");
  EXPECT_EQ(w->document->line, 1);
  ASSERT_EQ(edwUndo(w), 0);
  EXPECT_EQ(textOf(w), "abcdef\r\nxy\r\n");
  edwFree(w);
}

// With the system clipboard on, a cut lines block goes there and pastes
// back as whole lines.
TEST_F(EdGuard, TheSystemClipboardCarriesALinesBlock) {
  // Points the runtime folder into the test's own directory, which is then created for the owner
  // alone.
  kttest::ScopedEnv xdg("XDG_RUNTIME_DIR", (dir_.path() + "/xdg").c_str());
  ::mkdir((dir_.path() + "/xdg").c_str(), 0700);
  EditWindow* w = open("p", "one\r\ntwo\r\nthree\r\n");
  ASSERT_NE(w, nullptr);
  // A global switch, not a setting of the window, so it is turned off again before the results are
  // checked.
  edwSystemClipboard = true;
  edwGotoPos(w, 0, 1, 0, 0);
  EXPECT_EQ(edwTextKey(w, kEdwCut, 0), 1);
  edwGotoPos(w, 1, 2, 0, 0);
  EXPECT_EQ(edwTextKey(w, kEdwPaste, 0), 1);
  edwSystemClipboard = false;
  EXPECT_EQ(textOf(w), "two\r\none\r\nthree\r\n");
  EXPECT_EQ(notes_, (std::vector<int>{kEdwNoteLineCut, kEdwNoteBlockPasted}));
  edwFree(w);
}

TEST_F(EdGuard, InsertFileAsOneUndoStep) {
  const std::string f = dir_.file("i"), g = dir_.file("part");
  kttest::writeFile(f, "ab\r\n");
  kttest::writeFile(g, "1\r\n2\r\n");
  EditWindow* w = open(f);
  ASSERT_NE(w, nullptr);
  edwGotoPos(w, 0, 1, 0, 0);
  ASSERT_EQ(edwInsertFile(w, g.c_str()), 0);
  // The insertion begins at column 1, so the "a" joins the file's first line and the "b" follows
  // its last line end.
  EXPECT_EQ(textOf(w), "a1\r\n2\r\nb\r\n");
  EXPECT_EQ(edwInsertFile(w, dir_.file("none").c_str()), -1);
  EXPECT_EQ(notes_, (std::vector<int>{kEdwNoteOpenFailed}));
  // The failed insertion before this left no undo step, so one undo takes back the whole of the
  // first file.
  ASSERT_EQ(edwUndo(w), 0);
  EXPECT_EQ(textOf(w), "ab\r\n");
  edwFree(w);
}

}  // namespace
