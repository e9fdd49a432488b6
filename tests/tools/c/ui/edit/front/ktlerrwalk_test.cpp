// The editor's walk over the interpreter's own error list: only errors in
// files that exist are opened and shown, the others leave the list's
// current error where it was; the lines of errors follow a document's
// changes; nothing happens without a script state.
#include "edit/front/ktlerrwalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "con/conopen.h"
#include "edit/doc/docedit.h"
#include "edit/win/edwedit.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "kttest.h"
#include "sys/sysservices.h"

namespace {

std::vector<std::string> walkNotes;
int noteWalk(EditWindow*, int code, const void* arg) {
  if (code == 30) walkNotes.push_back(static_cast<const char*>(arg));
  if (code == 33) walkNotes.push_back("none");
  return 0;
}

struct ScriptErrors : ::testing::Test {
  kttest::ScopedEnv console{"KTCON", "headless:80x25"};
  kttest::ScopedEnv keys{"KTCON_KEYS", nullptr};
  kttest::TempDir dir;
  void SetUp() override {
    sysTlsAlloc();  // the script states' thread slot, as a program's start takes it
    ASSERT_TRUE(ktlEnsureState());
    conOpen(-1);
    walkNotes.clear();
  }
  void TearDown() override {
    docScrapFree();
    conClose();
    ktlClearErrors();
    ktlDropEnsuredState();
  }
  void add(const std::string& module, int line, int column, const char* text, uint8_t flag = 1) {
    ScriptErrRec rec{35, line, column, module.c_str(), text, flag};
    ktlAddErrorToList(&rec);
  }
  std::vector<int> lines() {
    std::vector<int> got;
    for (int i = 0; i < ktlErrorListCount(); ++i) got.push_back(ktlErrorAt(i)->line);
    return got;
  }
};

TEST_F(ScriptErrors, GotoOpensFilesThatExistAndKeepsTheCurrentErrorOtherwise) {
  const std::string a = dir.file("a.mac"), other = dir.file("o.mac");
  kttest::writeFile(a, "one\r\ntwo\r\nthree\r\n");
  kttest::writeFile(other, "x\r\n");
  add(a, 3, 2, "first");
  add(dir.file("missing.mac"), 1, 1, "gone");
  add("TEMP", 4, 1, "temporary", 0);
  add(a, 1, 1, "last");
  EditWindow* w = edwCreate(0, 0, 80, 24, other.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, noteWalk);
  edwActivate(w, true);
  EditWindow* shown = ktlErrGoto(w, true, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->document->fileName, a);
  EXPECT_EQ(edwLine(shown->document), 2);
  EXPECT_EQ(edwColumn(shown->document), 1);
  shown->notify = noteWalk;
  // The missing file and the temporary module: nothing shown, the first
  // error stays current, so the walk never gets past them.
  EXPECT_EQ(ktlErrGoto(shown, true, 1), shown);
  EXPECT_EQ(ktlGetErrorCursor(), ktlErrorAt(0));
  ktlSetErrorCursor(ktlErrorAt(2));
  EXPECT_EQ(ktlErrGoto(shown, true, 1), shown);
  EXPECT_EQ(edwLine(shown->document), 0);
  EXPECT_EQ(ktlErrGoto(shown, true, 1), shown);  // past the last
  const std::string text = std::string(ktlErrorText(35)) + " ";
  EXPECT_EQ(walkNotes, (std::vector<std::string>{text + "first", text + "last", "none"}));
  EXPECT_EQ(ktlGetErrorCursor(), ktlErrorAt(3));
  if (shown != w) edwFree(shown);
  edwFree(w);
  EditWindow* first = ktlErrFirstWindow(0, 0, 80, 24, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->document->fileName, a);
  EXPECT_EQ(edwLine(first->document), 2);
  EXPECT_EQ(ktlGetErrorCursor(), nullptr);  // the next walk starts at the first
  edwFree(first);
}

TEST_F(ScriptErrors, LinesBelowAChangeInTheDocumentMove) {
  const std::string a = dir.file("a.mac"), b = dir.file("b.mac");
  kttest::writeFile(a, "1\r\n2\r\n3\r\n4\r\n5\r\n");
  kttest::writeFile(b, "1\r\n");
  add(a, 2, 1, "on the changed line");
  add(a, 3, 1, "below");
  add(a, 5, 1, "further below");
  add(b, 5, 1, "another file");
  add("TEMP", 5, 1, "temporary", 0);
  EditWindow* w = edwCreate(0, 0, 80, 24, a.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  DocChange change{};
  change.line = 1;  // the second line, counted from 0
  change.lineDelta = 2;
  ktlErrShiftLines(&change, w->document);
  EXPECT_EQ(lines(), (std::vector<int>{2, 5, 7, 5, 5}));
  change.lineDelta = 0;
  ktlErrShiftLines(&change, w->document);
  EXPECT_EQ(lines(), (std::vector<int>{2, 5, 7, 5, 5}));
  edwFree(w);
}

TEST(ScriptErrorsWithoutState, NothingHappens) {
  ASSERT_EQ(ktlThreadState(), nullptr);
  EXPECT_EQ(ktlErrGoto(nullptr, true, 1), nullptr);
  EXPECT_EQ(ktlErrFirstWindow(0, 0, 80, 24, 1), nullptr);
  DocChange change{};
  change.lineDelta = 1;
  ktlErrShiftLines(&change, nullptr);
}

}  // namespace
