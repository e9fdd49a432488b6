// The editor's error list: the walk forwards and backwards, copies, and
// opening an error's file at its place with the path's case kept.
#include "edit/front/errlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "con/conopen.h"
#include "edit/doc/docedit.h"
#include "kttest.h"

namespace {

ErrorEntry entry(const std::string& name, int line, const char* message, bool isFile = true) {
  ErrorEntry e;
  e.code = 5;
  e.line = line;
  e.column = 2;
  e.name = name;
  e.message = message;
  e.isFile = isFile;
  return e;
}

TEST(ErrorsList, WalksBothWaysAndStaysAtTheEnds) {
  TKTLErrorsList list;
  for (int i = 1; i <= 3; ++i) list.add(entry("f", i, "m"));
  list.add(entry("f", 9, ""));  // no message: never stored
  EXPECT_EQ(list.size(), 3u);
  std::vector<int> lines;
  for (const ErrorEntry* e; (e = list.next());) lines.push_back(e->line);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.next(), nullptr);  // the third stays current
  ASSERT_NE(list.prev(), nullptr);
  EXPECT_EQ(list.prev()->line, 1);
  EXPECT_EQ(list.prev(), nullptr);
  list.clear();
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.prev(), nullptr);
  list.add(entry("f", 4, "m"));
  ASSERT_NE(list.prev(), nullptr);  // none current: the last
  EXPECT_EQ(list.last()->line, 4);
}

TEST(ErrorsList, CopiesHoldTheStoredEntries) {
  TKTLErrorsList empty;
  empty.add(entry("f", 1, ""));
  TKTLErrorsList copy(empty);
  EXPECT_TRUE(copy.empty());
  TKTLErrorsList list;
  list.add(entry("a", 1, "x"));
  list.add(entry("b", 2, "y"));
  copy = list;
  copy = copy;  // itself: unchanged
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.first()->name, "a");
  EXPECT_EQ(copy.next()->name, "b");
}

TEST(ErrorsList, StatusTexts) {
  EXPECT_EQ(errStatusText(entry("f", 3, "msg")), " msg");
  EXPECT_EQ(errStatusText(entry("Mod", 3, "msg", false)), "Module Mod (3):  msg");
}

std::vector<std::string> statuses;
int record(EditWindow*, int code, const void* arg) {
  if (code == 30) statuses.push_back(static_cast<const char*>(arg));
  if (code == 33) statuses.push_back("none");
  return 0;
}

// errGoto opens the file by its exact path: a path that differs only in
// case names another (missing) file, and the window stays where it is.
TEST(ErrorsList, GotoOpensTheExactPathAtTheErrorsPlace) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", nullptr);
  kttest::TempDir dir;
  const std::string mixed = dir.file("Mixed.mac"), other = dir.file("o.mac");
  kttest::writeFile(mixed, "one\r\ntwo\r\nthree\r\n");
  kttest::writeFile(other, "x\r\n");
  conOpen(-1);
  EditWindow* w = edwCreate(0, 0, 80, 24, other.c_str(), kEdwCreateEditable);
  ASSERT_NE(w, nullptr);
  edwSetNotify(w, record);
  edwActivate(w, true);
  TKTLErrorsList list;
  list.add(entry(mixed, 3, "first"));
  list.add(entry(dir.file("mixed.mac"), 2, "second"));
  list.add(entry("Module", 7, "third", false));
  statuses.clear();
  EditWindow* shown = errGoto(&list, w, 1, true);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->document->fileName, mixed);
  EXPECT_EQ(edwLine(shown->document), 2);
  EXPECT_EQ(edwColumn(shown->document), 1);
  shown->notify = record;
  EXPECT_EQ(errGoto(&list, shown, 1, true), shown);  // no such file: stays
  EXPECT_EQ(shown->document->fileName, mixed);
  EXPECT_EQ(errGoto(&list, shown, 1, true), shown);
  EXPECT_EQ(errGoto(&list, shown, 1, true), shown);
  EXPECT_EQ(statuses,
            (std::vector<std::string>{" first", " second", "Module Module (7):  third", "none"}));
  if (shown != w) edwFree(shown);
  edwFree(w);
  EditWindow* firstWindow = errFirstWindow(0, 0, 80, 24, 1, &list);
  ASSERT_NE(firstWindow, nullptr);
  EXPECT_EQ(firstWindow->document->fileName, mixed);
  EXPECT_EQ(list.next()->message, "first");  // the walk starts again at the first
  edwFree(firstWindow);
  docScrapFree();
  conClose();
}

}  // namespace
