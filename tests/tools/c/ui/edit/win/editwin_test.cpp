// Editor windows: in the process over a headless console, and through
// condemo win as a user runs it, its screen dumps read back.
#include "edit/win/editwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "con/conopen.h"
#include "edit/doc/docedit.h"
#include "edit/win/posstore.h"
#include "kttest.h"

namespace {

std::vector<int> notes;
int record(EditWindow*, int code, const void*) {
  notes.push_back(code);
  return -1;
}

class EditWin : public testing::Test {
 protected:
  EditWin() : console_("KTCON", "headless:40x10"), dump_("KTCON_DUMP", nullptr) {
    conOpen(-1);
    notes.clear();
  }
  ~EditWin() override {
    conClose();
    EXPECT_EQ(docOpenCount(), 0) << "a document was left open";
  }
  std::string make(const std::string& name, const std::string& bytes) {
    kttest::writeFile(dir_.file(name), bytes);
    return dir_.file(name);
  }
  kttest::TempDir dir_;
  kttest::ScopedEnv console_, dump_;
};

std::string lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(EditWin, TwoWindowsShareOneDocumentAndOneIsActive) {
  const std::string f = make("a.txt", lines(5));
  EditWindow* a = edwCreate(0, 0, 40, 5, f.c_str(), kEdwCreateEditable);
  EditWindow* b = edwCreate(0, 5, 40, 5, f.c_str(), kEdwCreateEditable);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->document, b->document);
  EXPECT_EQ(docWindowOfFile(f.c_str()), b);  // the first of the list
  edwSetNotify(a, record);
  edwSetNotify(b, record);
  edwActivate(a, true);
  EXPECT_EQ(notes, (std::vector<int>{3, 3, 54}));  // the first from placing the cursor
  notes.clear();
  edwActivate(b, true);
  EXPECT_EQ(notes, (std::vector<int>{3, 55, 3, 3, 54}));
  EXPECT_FALSE(a->flags & kEdwActive);
  EXPECT_TRUE(b->flags & kEdwActive);
  EXPECT_EQ(docCurrentWindow(a->document), b);
  notes.clear();
  const int open = docOpenCount();  // the document and its journal
  edwFree(a);
  EXPECT_EQ(docOpenCount(), open);
  edwFree(b);
  EXPECT_EQ(notes, (std::vector<int>{53}));
}

TEST_F(EditWin, AnUnopenableFileIsToldAndGivesNoWindow) {
  EXPECT_EQ(edwCreate(0, 0, 40, 5, dir_.file("none/x").c_str(), 0), nullptr);
}

TEST_F(EditWin, SyntaxByExtensionIgnoringCase) {
  struct Case {
    const char* name;
    const SyntaxTable* table;
  } cases[] = {{"/a/x.MAC", &synMacTable}, {"/a/x.c", &synCTable},   {"/a/x.Cpp", &synCTable},
               {"/a/x.h", &synCTable},     {"/a/x.hpp", &synCTable}, {"/a/x.cc", nullptr},
               {"/a/x", nullptr},          {"/a.c/x", nullptr},      {"/a/x.mac.txt", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(edwSyntaxOf(c.name), c.table) << c.name;
}

TEST_F(EditWin, HexLayoutByWidth) {
  int mask = 0;
  EXPECT_EQ(edwHexLayout(57, &mask), 8);
  EXPECT_EQ(mask, -4);
  EXPECT_EQ(edwHexLayout(58, &mask), 16);
  EXPECT_EQ(mask, -16);
  EXPECT_EQ(edwHexRawLayout(70, &mask), 60);
}

// The cursor is scrolled into view with its margins; with the reserved
// row the last row never receives it.
TEST_F(EditWin, GotoScrollsByMargins) {
  const std::string f = make("a.txt", lines(100));
  EditWindow* w = edwCreate(0, 0, 10, 5, f.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwActivate(w, true);
  struct Case {
    int32_t line, column, marginColumns, marginRows;
    bool reserve;
    int32_t top, left;
  } cases[] = {
      {2, 3, 0, 0, false, 0, 0},    // visible: nothing moves
      {4, 0, 0, 0, false, 0, 0},    // the last row
      {4, 0, 0, 0, true, 1, 0},     // the last row is reserved
      {5, 0, 0, 0, false, 1, 0},    // one below
      {50, 0, 0, 3, false, 49, 0},  // a jump with three rows below
      {10, 0, 0, 3, false, 7, 0},   // above, three rows above
      {10, 12, 0, 0, false, 7, 3},  // right of the view
      {10, 12, 3, 0, false, 7, 6},  // with three columns of margin
      {10, 1, 3, 0, false, 7, 0},   // back to the left edge
  };
  for (const Case& c : cases) {
    edwSetReserveRow(w, c.reserve);
    edwGotoPos(w, c.line, c.column, c.marginColumns, c.marginRows);
    EXPECT_EQ(w->topLine, c.top) << c.line << "," << c.column;
    EXPECT_EQ(w->leftColumn, c.left) << c.line << "," << c.column;
  }
  edwFree(w);
}

// History, position stack and bookmarks take the window's place and put
// it back.
TEST_F(EditWin, PlacesGoBackIntoTheWindow) {
  const std::string f = make("a.txt", lines(100));
  EditWindow* w = edwCreate(0, 0, 40, 10, f.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, record);
  edwActivate(w, true);
  edwGotoPos(w, 40, 2, 0, 3);
  ASSERT_NE(posPush(w), nullptr);
  ASSERT_NE(posBookmarkSet(w, "7"), nullptr);
  edwGotoPos(w, 5, 0, 0, 0);
  ASSERT_EQ(posPop(w, 1), 0);
  EXPECT_EQ(w->document->line, 40);
  EXPECT_EQ(w->document->column, 2);
  EXPECT_EQ(posPop(w, 1), -1);
  edwGotoPos(w, 5, 0, 0, 0);
  EXPECT_EQ(posBookmarkGo(w, 1, "7"), 1);
  EXPECT_EQ(w->document->line, 40);
  notes.clear();
  EXPECT_EQ(posBookmarkGo(w, 1, "8"), 0);
  EXPECT_EQ(notes, std::vector<int>{45});
  // A tag entry: a search text in place of a line.
  PositionRec* tag = posNew(nullptr, "t", f.c_str(), "line 77", -1, 0, -1, 0, 0);
  EXPECT_EQ(edwOpenPosition(w, 1, tag), 0);
  EXPECT_EQ(w->document->line, 77);
  tag->search = "line 777";
  EXPECT_EQ(edwOpenPosition(w, 1, tag), -1);
  EXPECT_EQ(w->document->line, 77);  // left where it was
  posFree(tag);
  // Two files differing in case keep a record each.
  posListClear(posHistoryList());
  const std::string g = make("A.txt", lines(3));
  EditWindow* v = edwCreate(0, 0, 40, 10, g.c_str(), kEdwCreateEditable);
  ASSERT_NE(posHistoryAdd(w), nullptr);
  ASSERT_NE(posHistoryAdd(v), nullptr);
  EXPECT_EQ(ringCount(posHistoryList()), 2);
  posListClear(posHistoryList());
  posListClear(posBookmarkList());
  edwFree(v);
  edwFree(w);
}

class WinDemo : public testing::Test {
 protected:
  int run(const char* size, std::vector<std::string> args, std::string* out) {
    kttest::ScopedEnv console("KTCON", size);
    kttest::ScopedEnv text("KTCON_DUMP", dir_.file("dump").c_str());
    kttest::ScopedEnv attr("KTCON_DUMP_ATTR", dir_.file("attr").c_str());
    args.insert(args.begin(), {kttest::testBinDir() + "/condemo", "win"});
    return kttest::runProgram(args, out);
  }
  std::vector<std::string> dump(const char* which = "dump") const {
    std::vector<std::string> rows;
    std::string line;
    for (char c : kttest::readFile(dir_.file(which))) {
      if (c == '\n') {
        rows.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return rows;
  }
  std::string make(const std::string& name, const std::string& bytes) {
    kttest::writeFile(dir_.file(name), bytes);
    return dir_.file(name);
  }
  kttest::TempDir dir_;
};

TEST_F(WinDemo, HexRowsByWidth) {
  const std::string f = make("x", std::string(40, 'A'));
  std::string out;
  ASSERT_EQ(run("headless:80x4", {"--hex", "--width", "57", f, "scroll 6 0"}, &out), 0) << out;
  std::vector<std::string> rows = dump();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].substr(0, 43), "00000004  41 41 41 41 41 41 41 41  AAAAAAAA");
  EXPECT_EQ(rows[1].substr(0, 8), "0000000C");
  ASSERT_EQ(run("headless:80x4", {"--hex", "--width", "58", f, "scroll 20 0"}, &out), 0) << out;
  rows = dump();
  EXPECT_EQ(rows[0].substr(0, 8), "00000010");
  EXPECT_EQ(rows[1].substr(0, 8), "00000020");
  EXPECT_EQ(rows[2], std::string(80, ' '));  // past the end
}

TEST_F(WinDemo, TextRowsAfterMoves) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "row" + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\n";
  const std::string f = make("t.txt", text);
  std::string out;
  ASSERT_EQ(run("headless:20x5", {f, "goto 20 25"}, &out), 0) << out;
  const std::vector<std::string> rows = dump();
  ASSERT_EQ(rows.size(), 5u);
  // Line 20 with three rows below it; column 25 on the last column.
  EXPECT_EQ(rows[0], "abcdefghijklmnopqrst");  // row19 from column 6
  EXPECT_EQ(rows[4], "abcdefghijklmnopqrst");
  const std::vector<std::string> attrs = dump("attr");
  EXPECT_EQ(attrs[0].substr(0, 4), "0707");
}

TEST_F(WinDemo, NotificationsAndFailures) {
  const std::string f = make("p", "l1\nl2\n");
  std::string out;
  ASSERT_EQ(run("headless:20x5", {f, "bmgo 4", "bookmark 4", "bmgo 4"}, &out), 1);
  EXPECT_NE(out.find("note 45"), std::string::npos) << out;
  ASSERT_EQ(run("headless:20x5", {f, "tag x " + dir_.file("none")}, &out), 0);
  EXPECT_NE(out.find("note 50"), std::string::npos) << out;
  const std::string tags = make("tags", "x|" + f + "|l2\ny|" + f + "|l1\ny|" + f + "|l2\n");
  ASSERT_EQ(run("headless:20x5", {f, "tag y " + tags, "tag z " + tags, "tag x " + tags}, &out), 0);
  EXPECT_NE(out.find("note 42"), std::string::npos) << out;
  EXPECT_NE(out.find("note 44"), std::string::npos) << out;
  EXPECT_EQ(run(nullptr, {dir_.path()}, &out), 1);               // a folder
  EXPECT_NE(out.find("cannot open"), std::string::npos) << out;  // 32 went to the default entry
}

TEST_F(WinDemo, SearchReplaceTagsAndTemplatesActOnTheWindow) {
  const std::string f = make("p", "alpha\nbeta\nalpha beta\nalpha\n");
  std::string out;
  // Replace asks at each place: skip, replace, end.
  ASSERT_EQ(run("headless:20x5",
                {"--answer", "2", "--answer", "3", "--answer", "0", f, "find beta",
                 "replace alpha ALPHA", "find nothing"},
                &out),
            0)
      << out;
  EXPECT_NE(out.find("ask 26\nask 26\nask 26\nnote 27 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("found 1 0"), std::string::npos) << out;
  EXPECT_NE(out.find("note 10"), std::string::npos) << out;
  std::vector<std::string> rows = dump();
  EXPECT_EQ(rows[2].substr(0, 10), "ALPHA beta");
  EXPECT_EQ(rows[0].substr(0, 5), "alpha");
  // One tag: the place is pushed and the tag's line opened; pop returns.
  const std::string g = make("q", "one\ntwo\nthree\n");
  const std::string tags = make("tags", "x|" + g + "|three\ny|" + g + "|one\ny|" + g + "|two\n");
  ASSERT_EQ(
      run("headless:20x5",
          {"--answer", "1", f, "tag x " + tags, "find e", "pop", "tag y " + tags, "find o"}, &out),
      0)
      << out;
  EXPECT_NE(out.find("found 2 3"), std::string::npos) << out;  // "three" from its line start
  EXPECT_NE(out.find("note 42\nnote 53\nfound 1 2"), std::string::npos)
      << out;  // the second "y": two
  // A template form at the cursor's line.
  const std::string forms = make("forms", "<FORM:f\n[~]\n</FORM>\n");
  ASSERT_EQ(run("headless:20x5",
                {f, "goto 1 0", "template " + forms + " f", "template " + forms + " none"}, &out),
            0)
      << out;
  EXPECT_NE(out.find("note 51"), std::string::npos) << out;
  rows = dump();
  EXPECT_EQ(rows[1].substr(0, 3), "[~]");
  EXPECT_EQ(rows[2].substr(0, 4), "beta");
}

// A press or drag on a row inside the text selects that row's line; the
// list's first line is the selection at the start.
TEST_F(WinDemo, ListSelectsTheLineUnderTheMouse) {
  std::string items;
  for (int i = 0; i < 3; ++i) items += "item " + std::to_string(i) + "\r\n";
  const std::string f = make("l", items);
  kttest::ScopedEnv keys("KTCON_KEYS",
                         "Press(3,2,L) Release(3,2) Press(3,4,L) Release(3,4) Press(40,1,R) "
                         "Release(40,1) Press(2,0,R) Release(2,0) DblClick(2,0)");
  std::string out;
  ASSERT_EQ(run("headless:60x6", {"--list", "--width", "30", f, "input 9"}, &out), 0) << out;
  // Row 4 lies past the text (its last line is the empty one after the
  // last line end); column 40 outside the window.
  EXPECT_EQ(out,
            "note 54\n513 handled 2\n515 not handled 2\n513 handled 2\n515 not handled 2\n"
            "517 not handled 2\n518 not handled 2\n517 handled 0\n518 not handled 0\n"
            "520 handled 0\nnote 53\n");
  const std::vector<std::string> attrs = dump("attr");
  EXPECT_EQ(attrs[0].substr(0, 4), "7070");
  EXPECT_EQ(attrs[1].substr(0, 4), "0707");
}

// Inserting 2 lines at line 5 moves a bookmark at line 9 to 11 and leaves
// one at line 6.
TEST_F(EditWin, BookmarksFollowTheText) {
  const std::string f = make("a.txt", lines(20));
  EditWindow* w = edwCreate(0, 0, 40, 10, f.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwActivate(w, true);
  edwGotoPos(w, 9, 0, 0, 0);
  posBookmarkSet(w, "1");
  edwGotoPos(w, 6, 0, 0, 0);
  posBookmarkSet(w, "2");
  edwGotoPos(w, 5, 0, 0, 0);
  DocChange change{0, 5, 4, 2, 0, 0};  // what an insertion of "a\nb\n" tells
  docNotifyChange(w->document, &change);
  EXPECT_EQ(posFindByName(posBookmarkList(), "1")->line, 11);
  EXPECT_EQ(posFindByName(posBookmarkList(), "2")->line, 6);
  posListClear(posBookmarkList());
  edwFree(w);
}

TEST_F(EditWin, CursorShapeByMode) {
  const std::string f = make("a.txt", "abc\n");
  EditWindow* w = edwCreate(0, 0, 40, 5, f.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(edwCursorShape(w), 0x2000);  // inactive
  edwActivate(w, true);
  struct Case {
    int32_t line, column;
    uint8_t overwrite;
    bool memory;
    int shape;
  } cases[] = {{0, 1, 0, false, 0x0607}, {0, 1, 1, false, 0x0106}, {0, 9, 0, false, 0x0307},
               {5, 0, 1, false, 0x0307}, {0, 1, 0, true, 0x0106},  {0, 1, 1, true, 0x0607}};
  for (const Case& c : cases) {
    w->overwrite = c.overwrite;
    if (c.memory)
      w->document->flags |= kDocMemory;
    else
      w->document->flags &= ~kDocMemory;
    edwGotoPos(w, c.line, c.column, 0, 0);
    EXPECT_EQ(edwCursorShape(w), c.shape) << c.line << "," << c.column;
  }
  w->document->flags &= ~kDocMemory;
  edwFree(w);
}

}  // namespace
