// The hex and list windows' keys, memory-text windows, the window setters,
// the redraw of one row and the history walk, in the process over a
// headless console read back cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "con/coninput.h"
#include "con/conopen.h"
#include "con/conoutput.h"
#include "con/keycodes.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/win/editwin.h"
#include "edit/win/edwkeys.h"
#include "edit/win/posstore.h"
#include "kttest.h"

namespace {

// Drives editor windows through keys, commands and setters, then checks the windows' fields and
// the cells they left on the console. Windows report through viewAnswer, which logs note codes in
// viewNotes and replies from viewAnswers, so a test scripts the replies beforehand and compares
// the log afterwards. The fixture opens the console and empties both vectors before a test body
// runs. A test frees its own windows, and the fixture's destructor then checks that no document
// stayed open.
std::vector<int> viewNotes;
// Replies are taken from the front, one for each note; once the queue is empty the answer is -1.
std::vector<int> viewAnswers;
int viewAnswer(EditWindow*, int code, const void*) {
  // Position notes stay out of the log, so the exact lists compared later need not count cursor
  // moves. They still use up a reply from viewAnswers.
  if (code != kEdwNotePos) viewNotes.push_back(code);
  if (viewAnswers.empty()) return -1;
  const int a = viewAnswers.front();
  viewAnswers.erase(viewAnswers.begin());
  return a;
}

class EditView : public testing::Test {
 protected:
  // The environment is set in the initialiser list, so the console size is in place when conOpen
  // runs in the body.
  explicit EditView(const char* size = "headless:60x6")
      : console_("KTCON", size), dump_("KTCON_DUMP", nullptr) {
    conOpen(-1);
    viewNotes.clear();
    viewAnswers.clear();
  }
  // Members are destroyed after this body, so the console closes while the environment still holds
  // the test's values.
  ~EditView() override {
    conClose();
    EXPECT_EQ(docOpenCount(), 0) << "a document was left open";
  }
  std::string make(const std::string& name, const std::string& bytes) {
    kttest::writeFile(dir_.file(name), bytes);
    return dir_.file(name);
  }
  // Reads from column 0 and narrows each cell to one byte, so line-drawing characters compare as
  // single bytes.
  static std::string row(int y, int width) {
    std::vector<ConCell> cells(static_cast<size_t>(width));
    conReadRun(0, y, width, cells.data());
    std::string text;
    for (const ConCell& c : cells) text += static_cast<char>(c.ch);
    return text;
  }
  static uint8_t attrAt(int x, int y) {
    ConCell c{};
    conReadRun(x, y, 1, &c);
    return c.attr;
  }
  kttest::TempDir dir_;
  kttest::ScopedEnv console_, dump_;
};

std::string byteRun(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// Each key from the offset before it: the offset and left column after it.
TEST_F(EditView, HexKeysMoveTheView) {
  const std::string f = make("x", byteRun(200));
  // At 58 columns a row is 10 for the offset and 16 times 3 for the bytes. The 200 bytes make 12
  // full rows and one of 8, which starts at 192.
  EditWindow* w = edwCreate(0, 0, 58, 5, f.c_str(), kEdwCreateHex);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, viewAnswer);
  // One window goes through the whole table, so a row starts from the offset the row before it
  // left. For Ctrl+PgDn, 199 - 64 is 135, rounded down to 128; an answer of 77 gives 64. An empty
  // script answers -1, which leaves the second F3 at 96.
  struct Case {
    int key;
    std::vector<int> viewAnswers;
    int32_t offset, left;
    int handled;
  } cases[] = {
      {kEdwKeyDown, {}, 16, 0, 1},
      {kEdwDown, {}, 32, 0, 1},  // key or command
      {kEdwKeyUp, {}, 16, 0, 1},
      {kEdwKeyPgDn, {}, 80, 0, 1},  // 4 rows of 16
      {kEdwKeyPgUp, {}, 16, 0, 1},
      {kEdwKeyPgUp, {}, 0, 0, 1},        // not before 0
      {kEdwKeyCtrlPgDn, {}, 128, 0, 1},  // 199 - 64, aligned
      {kEdwKeyDown, {}, 144, 0, 1},
      {kEdwKeyDown, {}, 160, 0, 1},
      {kEdwKeyDown, {}, 176, 0, 1},
      {kEdwKeyDown, {}, 192, 0, 1},
      {kEdwKeyDown, {}, 192, 0, 1},  // the last row stays
      {kEdwKeyCtrlPgUp, {}, 0, 0, 1},
      {kEdwKeyLeft, {}, 0, 0, 1},  // not left of 0
      {kEdwKeyRight, {}, 0, 1, 1},
      {kEdwKeyLeft, {}, 0, 0, 1},
      {'7', {77}, 64, 0, 1},
      {kEdwKeyF3, {100}, 96, 0, 1},  // masked to 16
      {kEdwKeyF3, {}, 96, 0, 1},
      {'1', {5000}, 192, 0, 1},  // none; past the end
      {'a', {}, 192, 0, 0},
      {kKeyEnter, {}, 192, 0, 0},
  };
  for (const Case& c : cases) {
    // Assigning the whole script drops any reply the key before did not use.
    viewAnswers = c.viewAnswers;
    EXPECT_EQ(edwHandleKey(w, c.key, 0), c.handled) << c.key;
    EXPECT_EQ(w->byteOffset, c.offset) << c.key;
    EXPECT_EQ(w->leftColumn, c.left) << c.key;
  }
  // A digit asks with 5 (the digit given to push back), F3 with 7.
  EXPECT_EQ(viewNotes, (std::vector<int>{5, 7, 7, 5}));
  EXPECT_EQ(row(0, 10), "000000C0  ");
  edwFree(w);
}

TEST_F(EditView, HexSwapGivesTheCharacterDumpAndBack) {
  const std::string f = make("x", std::string(100, 'A'));
  // One column less than 16 bytes need, so a row holds 8.
  EditWindow* w = edwCreate(0, 0, 57, 5, f.c_str(), kEdwCreateHex);
  ASSERT_NE(w, nullptr);
  edwScrollTo(w, 13, 0);
  EXPECT_EQ(w->byteOffset, 12);  // aligned to 4 at 8 bytes a row
  EXPECT_EQ(row(0, 20), "0000000C  41 41 41 4");
  EXPECT_EQ(edwHandleKey(w, kEdwHexSwap, 0), 1);
  EXPECT_EQ(row(0, 20), "0000000C  AAAAAAAAAA");
  EXPECT_EQ(edwHandleKey(w, kEdwKeyDown, 0), 1);
  EXPECT_EQ(w->byteOffset, 12 + 47);  // a row is the width - 10 bytes
  // The character dump may start at any byte, here 12 + 47 = 59. The hex dump needs a multiple of
  // 4, so swapping back rounds down to 56, shown as 38.
  EXPECT_EQ(edwHandleKey(w, kEdwHexSwap, 0), 1);
  EXPECT_EQ(w->byteOffset, 56);  // aligned again
  EXPECT_EQ(row(0, 10), "00000038  ");
  edwFree(w);
}

std::string listItems(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "item " + std::to_string(i) + "\r\n";
  return text;
}

// Moves mark the current line as a persistent line block; Enter gives the
// line's text.
TEST_F(EditView, ListKeysSelectLines) {
  const std::string f = make("l", listItems(8));
  TextDoc* doc = docCreate(f.c_str(), 16384, 12, kDocReadOnly, 0);
  ASSERT_NE(doc, nullptr);
  // The window takes the document over: edwFree(w) is the only release in this test, and the
  // fixture checks that nothing is left open.
  EditWindow* w = edwCreateList(0, 1, 30, 4, doc);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(doc->lineCount, 8);  // counted at creation: the empty last line
  edwActivate(w, true);
  struct Case {
    int key;
    int32_t line;
    int handled;
  } cases[] = {
      {kEdwKeyUp, 0, 1},     {kEdwKeyDown, 1, 1},         {kEdwKeyWheelBack, 2, 1},
      {kEdwWheelDown, 3, 1}, {kEdwKeyWheelForward, 2, 1}, {kEdwUp, 1, 1},
      {kEdwKeyDown, 2, 1},   {kEdwKeyDown, 3, 1},         {kEdwKeyDown, 4, 1},
      {kEdwKeyDown, 5, 1},   {kEdwKeyDown, 6, 1},         {kEdwKeyDown, 7, 1},
      {kEdwKeyDown, 8, 1},   {kEdwKeyDown, 8, 1},         {'x', 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edwHandleKey(w, c.key, 0), c.handled) << c.key;
    EXPECT_EQ(doc->line, c.line) << c.key;
  }
  EXPECT_EQ(w->topLine, 5);
  EXPECT_EQ(doc->blockMode, kBlockLines);
  EXPECT_EQ(doc->marking, 1);
  EXPECT_EQ(doc->blockCorners[0], 8);
  edwGotoPos(w, 6, 0, 0, 0);
  ASSERT_EQ(edwHandleKey(w, kKeyEnter, 0), 1);
  EXPECT_STREQ(docLineBuf, "item 6");
  EXPECT_EQ(attrAt(0, 2), 112);  // line 6 is the second row, in the block colour
  edwFree(w);
}

TEST_F(EditView, MemoryTextWrapsAndKeepsItsCapacity) {
  EditWindow* w = edwCreateText(0, 0, 9, 4, 64, kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->textColour, 0);
  EXPECT_TRUE(w->document->flags & kDocLfEnds);
  // The text colour starts as 0, so the colours are set before attributes are compared: 7 for
  // plain text, 112 for the block.
  edwSetColors(w, 7, 112, 7);
  // Length -1 takes the string up to its NUL; the next call counts its 6 bytes itself, the newline
  // and "delta".
  ASSERT_EQ(edwAppendText(w, "alpha beta gamma", -1), 0);
  ASSERT_EQ(edwAppendText(w, "\ndelta", 6), 0);
  edwRedraw(w);
  EXPECT_EQ(row(0, 9), "alpha    ");
  EXPECT_EQ(row(1, 9), "beta     ");
  EXPECT_EQ(row(2, 9), "gamma    ");
  EXPECT_EQ(row(3, 9), "delta    ");
  char text[64];
  // 16 + 6 bytes: wrapping is for display and puts no line ends into the text.
  EXPECT_EQ(edwGetText(w, text, sizeof text), 22);
  EXPECT_STREQ(text, "alpha beta gamma\ndelta");
  EXPECT_EQ(edwGetText(w, text, 6), 5);  // size - 1 bytes
  EXPECT_STREQ(text, "alpha");
  // A byte block shows by the wrapped rows: from "ta g" to "gam".
  edwActivate(w, true);
  edwGotoPos(w, 1, 2, 0, 0);
  docBeginBlock(w->document, kBlockBytes);
  // The end column is exclusive: on row 2, columns 0 to 2 take the block colour and column 3 does
  // not.
  edwGotoPos(w, 2, 3, 0, 0);
  edwRedraw(w);
  EXPECT_EQ(w->document->blockCorners[0], 1);
  EXPECT_EQ(w->document->blockCorners[1], 2);
  EXPECT_EQ(w->document->blockCorners[2], 2);
  EXPECT_EQ(attrAt(1, 1), 7);
  EXPECT_EQ(attrAt(2, 1), 112);
  EXPECT_EQ(attrAt(0, 2), 112);
  EXPECT_EQ(attrAt(3, 2), 7);
  edwSetNotify(w, viewAnswer);
  w->owner = &viewNotes;
  // A capacity of 8 keeps the first 8 of the 22 bytes. The callback, owner and colours carry over,
  // but the new window is read-only although w was editable. From here on only v is used and
  // freed.
  EditWindow* v = edwRecreateText(w, 8);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->notify, viewAnswer);
  EXPECT_EQ(v->owner, &viewNotes);
  EXPECT_EQ(v->blockColour, 112);
  EXPECT_TRUE(v->document->flags & kDocReadOnly);
  EXPECT_EQ(edwGetText(v, text, sizeof text), 8);
  EXPECT_STREQ(text, "alpha be");
  edwFree(v);
}

TEST_F(EditView, SettersSwapAndAnswerTheOldState) {
  const std::string f = make("a.mac", "one\ntwo\n");
  EditWindow* w = edwCreate(0, 0, 40, 5, f.c_str(), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(edwSetAutoIndent(w, true));
  EXPECT_TRUE(edwSetAutoIndent(w, false));
  EXPECT_FALSE(edwSetLfOnly(w, true));
  EXPECT_TRUE(edwSetLfOnly(w, false));
  // The tab step belongs to no window, so the old one is put back. A step of 0 is stored as 1, as
  // the second call's answer shows.
  const int step = edwSetTabStep(0);
  EXPECT_EQ(step, 7);
  EXPECT_EQ(edwSetTabStep(step), 1);  // at least 1
  EXPECT_FALSE(edwSetTabToSpaces(true));
  EXPECT_TRUE(edwSetTabToSpaces(false));
  edwSetInsertMode(w, true);
  EXPECT_EQ(edwGetOverwrite(w), 1);
  edwSetSyntax(w, 2);  // a named document goes by its name
  EXPECT_EQ(w->syntax, &synMacTable);
  // Read-only to editable and back: the text stays, edits come and go.
  EXPECT_EQ(docInsertText(w->document, "x", 1), -1);
  ASSERT_EQ(edwSetEditable(w, 1), 0);
  EXPECT_FALSE(w->document->flags & kDocReadOnly);
  docGoto(w->document, 1, 0);
  ASSERT_EQ(docInsertText(w->document, "x", 1), 0);
  ASSERT_EQ(edwSetEditable(w, 2), 0);
  EXPECT_TRUE(w->document->flags & kDocReadOnly);
  EXPECT_TRUE(w->flags & kEdwViewer);
  char text[32];
  EXPECT_EQ(edwGetText(w, text, sizeof text), 9);
  EXPECT_STREQ(text, "one\nxtwo\n");
  EXPECT_EQ(kttest::readFile(f), "one\ntwo\n");  // the file itself untouched
  edwFree(w);
  EditWindow* u = edwCreate(0, 0, 40, 5, nullptr, kEdwCreateEditable);
  ASSERT_NE(u, nullptr);
  // With no file name the number picks the table: 1 gives the one a.mac got, 3 gives none.
  edwSetSyntax(u, 1);
  EXPECT_EQ(u->syntax, &synMacTable);
  edwSetSyntax(u, 3);
  EXPECT_EQ(u->syntax, nullptr);
  // The defaults are read when a window is created. They are reset before the assertion, so a
  // failure there cannot leave them set for later tests.
  edwSetDefaults(2, 1);
  EditWindow* v = edwCreate(0, 0, 40, 5, nullptr, kEdwCreateEditable);
  edwSetDefaults(0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->document->codePage, 2);
  EXPECT_EQ(v->inputCodePage, 1);
  edwFree(v);
  edwFree(u);
}

// The cursor's row alone is drawn again.
TEST_F(EditView, RedrawLineDrawsTheCursorRowOnly) {
  const std::string f = make("a.txt", "zero\none\ntwo\nthree\n");
  EditWindow* w = edwCreate(0, 0, 20, 5, f.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwActivate(w, true);
  edwScrollTo(w, 1, 0);
  edwGotoPos(w, 2, 0, 0, 0);
  conFillScreen('#', 7);
  edwRedrawLine(w);
  EXPECT_EQ(row(0, 6), "######");
  EXPECT_EQ(row(1, 6), "two   ");
  EXPECT_EQ(row(2, 6), "######");
  edwFree(w);
}

TEST_F(EditView, HistoryStepsToItsEndsAndTells) {
  const std::string a = make("a", "a0\na1\na2\n"), b = make("b", "b0\nb1\n");
  EditWindow* w = edwCreate(0, 0, 20, 5, a.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, viewAnswer);
  edwActivate(w, true);
  edwGotoPos(w, 2, 1, 0, 0);
  posHistoryAdd(w);
  EditWindow* v = edwCreate(0, 0, 20, 5, b.c_str(), kEdwCreateEditable);
  edwActivate(v, true);
  edwGotoPos(v, 1, 0, 0, 0);
  posHistoryAdd(v);  // the most recent, first
  edwFree(v);
  edwActivate(w, true);
  // Drops the notes of the set-up, so the final list holds those of the stepping alone.
  viewNotes.clear();
  // The list holds b, then a. Two steps forward visit them and the third finds the end: note 49
  // and -1. Stepping back gives a, then b, then note 48 and -1. The first step back logs no 53
  // because the window already shows a.
  EXPECT_EQ(posHistoryNext(w, 1), 0);
  EXPECT_EQ(w->document->fileName, b);
  EXPECT_EQ(w->document->line, 1);
  EXPECT_EQ(posHistoryNext(w, 1), 0);
  EXPECT_EQ(w->document->fileName, a);
  EXPECT_EQ(w->document->line, 2);
  EXPECT_EQ(posHistoryNext(w, 1), -1);
  EXPECT_EQ(posHistoryPrev(w, 1), 0);  // from none: the last
  EXPECT_EQ(w->document->fileName, a);
  EXPECT_EQ(posHistoryPrev(w, 1), 0);
  EXPECT_EQ(posHistoryPrev(w, 1), -1);
  // 53 each time the window leaves a document it alone showed.
  EXPECT_EQ(viewNotes, (std::vector<int>{53, 53, 49, 53, 48}));
  // The history list outlives the window, and this fixture does not clear it.
  posListClear(posHistoryList());
  edwFree(w);
}

}  // namespace
