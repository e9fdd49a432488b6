// A document against other writers: changes found between reads and by the
// disk check, reload, the file held for editing against a second holder in
// this process and in another, and the standard notification entry.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "docfixture.h"
#include "edit/doc/doclines.h"

namespace {

class DocDisk : public DocTest {};

// Runs a body in a child process and answers its exit code.
template <typename Body>
int inChild(Body body) {
  // Pending output is written out before the fork so that the child holds no second copy of it.
  // The child leaves by _exit, which skips the exit handlers and destructors that belong to the
  // parent.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives 100, which none of the bodies here return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

struct RewriteCase {
  const char* name;
  // A plain function pointer, so the lambdas below capture nothing and get the path as their
  // argument.
  void (*change)(const std::string& path);
};

TEST_F(DocDisk, AChangeByAnotherProgramFailsTheNextReadUntilReload) {
  // Three signs of change, each tried alone: new bytes at the same size, a new size, and a
  // different file of the same size and bytes under the old name. Comparing sizes would miss the
  // first and the last.
  const RewriteCase cases[] = {
      {"rewritten in place, same size",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY);
         (void)!::write(fd, "XYZ", 3);
         ::close(fd);
       }},
      {"grown", [](const std::string& p) { kttest::writeFile(p, "abcdefgh-and-more"); }},
      {"replaced by another file",
       [](const std::string& p) {
         kttest::writeFile(p + ".new", "abcdefgh");
         ::rename((p + ".new").c_str(), p.c_str());
       }},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = make("f", "abcdefgh");
    TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
    char b[4];
    ASSERT_EQ(docReadAt(doc, 0, b, 2), 2);
    // Answers 1 while the file is as the document knows it, and 0 once it has changed.
    EXPECT_EQ(docCheckDisk(doc), 1);
    ASSERT_EQ(inChild([&] {
                c.change(name);
                return 0;
              }),
              0);
    EXPECT_EQ(docCheckDisk(doc), 0);
    EXPECT_TRUE(doc->changedOnDisk);
    // Refused even where the bytes are the same as before, as in the replaced file: after a change
    // the old offsets can't be relied on until a reload.
    EXPECT_EQ(docReadAt(doc, 0, b, 2), -1);
    EXPECT_EQ(docStdProc(doc, kDocReloadCode, nullptr), 0);
    EXPECT_FALSE(doc->changedOnDisk);
    EXPECT_EQ(text(doc), kttest::readFile(name));
    docFree(doc);
  }
}

TEST_F(DocDisk, AReadFindsAWriteBetweenReads) {
  const std::string name = make("f", "0123456789");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  char b[4];
  ASSERT_EQ(docReadAt(doc, 0, b, 3), 3);
  ASSERT_EQ(inChild([&] {
              const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
              (void)!::write(fd, "+", 1);
              ::close(fd);
              return 0;
            }),
            0);
  // No disk check was made, so the read itself must notice. Bytes 3 to 5 are unchanged by the
  // append, yet the read fails, as the file now has 11 bytes instead of 10.
  EXPECT_EQ(docReadAt(doc, 3, b, 3), -1);
  EXPECT_TRUE(doc->changedOnDisk);
  docReload(doc);
  EXPECT_EQ(text(doc), "0123456789+");
  docFree(doc);
}

TEST_F(DocDisk, TheFileHeldForEditingKeepsOtherHoldersOut) {
  const std::string name = make("f", "text");
  TextDoc* a = docOpen(name.c_str(), 0, 0, 0);
  // Opening takes no hold on the file, so two documents can have it open; only docPrepareEdit
  // claims it.
  TextDoc* b = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(docPrepareEdit(a), 0);
  EXPECT_GE(a->ownFd, 0);
  EXPECT_EQ(docPrepareEdit(b), -1) << "a second holder in this process";
  // Mode 4 asks for the file as an editor would and must fail with EACCES. The && makes sure errno
  // is read just after the failed call.
  EXPECT_EQ(inChild([&] { return docOpenMode(name.c_str(), 4) < 0 && errno == EACCES ? 0 : 1; }), 0)
      << "and in another";
  EXPECT_EQ(inChild([&] { return docOpenMode(name.c_str(), 0) >= 0 ? 0 : 1; }), 0)
      << "reading stays open to all";
  // The second document may still change in memory; it is the save that fails, and the file keeps
  // its old text.
  ASSERT_EQ(insertAt(b, 0, "b"), 0);
  EXPECT_EQ(docSave(b, 0), -1);
  EXPECT_EQ(kttest::readFile(name), "text");
  ASSERT_EQ(insertAt(a, 0, "a"), 0);
  ASSERT_EQ(docSave(a, 0), 0);
  EXPECT_EQ(kttest::readFile(name), "atext");
  EXPECT_EQ(a->ownFd, -1) << "a save lets the file go";
  docFree(a);
  docFree(b);
}

TEST_F(DocDisk, LockForEditReloadsAChangedFile) {
  const std::string name = make("f", "old");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(inChild([&] {
              kttest::writeFile(name, "newer");
              return 0;
            }),
            0);
  int reloaded = 0;
  // Taking the file for editing first compares it with the disk and loads the new text, so editing
  // never starts from stale content. The second argument tells the caller that this happened.
  EXPECT_EQ(docLockForEdit(doc, &reloaded), 0);
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(text(doc), "newer");
  docFree(doc);

  const std::string u = make("u",
                             "\xEF\xBB\xBF"
                             "one");
  doc = docOpen(u.c_str(), 0, 0, 0);
  ASSERT_EQ(inChild([&] {
              kttest::writeFile(u,
                                "\xEF\xBB\xBF"
                                "two!");
              return 0;
            }),
            0);
  EXPECT_EQ(docLockForEdit(doc, &reloaded), 0);
  EXPECT_EQ(reloaded, 1);
  // After the reload the three-byte UTF-8 mark is again kept out of the text.
  EXPECT_EQ(text(doc), "two!");
  docFree(doc);
}

// A window that records the commands sent to it and gives a preset answer. hook must stay the
// first member, because fakeCommand gets its address and casts it back to the whole.
struct FakeWindow {
  DocWindow hook;
  std::string calls;
  int answer = 0;
};

int fakeCommand(DocWindow* w, int command, const char* name, void*) {
  auto* f = reinterpret_cast<FakeWindow*>(w);
  // Writes the number, then "+" if a name that isn't empty came along, so "14+ " is command 14
  // with a name.
  f->calls += std::to_string(command) + (name && *name ? "+" : "") + " ";
  return f->answer;
}

TEST_F(DocDisk, TheStandardEntryTalksToTheActiveWindow) {
  TextDoc* doc = docOpen(make("f", "abc").c_str(), 0, 0, 0);
  // With an empty ring there is nobody to notify.
  EXPECT_EQ(docStdProc(doc, kDocNotifyName, nullptr), -1) << "no window";
  EXPECT_EQ(docStdProc(doc, kDocTableFull, nullptr), -1) << "spill";
  FakeWindow first{}, active{};
  first.hook.topOffset = active.hook.topOffset = -1;
  first.hook.command = active.hook.command = fakeCommand;
  active.hook.flags = kDocWindowActive;
  ringAppend(&doc->windows, &first.hook);
  ringAppend(&doc->windows, &active.hook);
  EXPECT_EQ(docActiveWindow(doc), &active.hook);
  EXPECT_EQ(docStdProc(doc, kDocNotifyName, nullptr), 0);
  EXPECT_EQ(docStdProc(doc, kDocNotifyPlain, nullptr), 0);
  EXPECT_EQ(active.calls, "14+ 16+ ");
  ASSERT_EQ(insertAt(doc, 0, "x"), 0);
  DocSaveAsk ask{0, 0};
  active.answer = 2;  // do not save
  // Answer 2 counts as handled, hence 0, but the text stays modified and unsaved.
  EXPECT_EQ(docStdProc(doc, kDocSaveAsk, &ask), 0);
  EXPECT_TRUE(docIsModified(doc));
  active.answer = 4;  // save all
  // Answer 4 saves this document and sets yesToAll, by which the caller learns that the user wants
  // the rest saved too.
  EXPECT_EQ(docStdProc(doc, kDocSaveAsk, &ask), 0);
  EXPECT_EQ(ask.yesToAll, 1);
  EXPECT_FALSE(docIsModified(doc));
  EXPECT_EQ(kttest::readFile(file("f")), "xabc");
  // Both questions went out as 13; only the second led to a save, which added 46.
  EXPECT_EQ(active.calls, "14+ 16+ 13+ 13+ 46+ ");
  DocWindow* taken = nullptr;
  // Hands over the active window and clears its mark, which is why the second call finds none and
  // answers 0.
  EXPECT_EQ(docStdProc(doc, kDocTakeActive, &taken), 1);
  EXPECT_EQ(taken, &active.hook);
  EXPECT_EQ(docStdProc(doc, kDocTakeActive, &taken), 0);
  EXPECT_EQ(docActiveWindow(doc), &active.hook) << "none active: the first, the newest";
  EXPECT_EQ(docStdProc(doc, 99, nullptr), -1);
  // The windows live on this function's stack, so they leave the ring before the document is freed
  // and they go out of scope.
  ringRemove(&doc->windows, &first.hook);
  ringRemove(&doc->windows, &active.hook);
  docFree(doc);
}

TEST_F(DocDisk, AnUntitledTextAsksForANameBeforeSaving) {
  TextDoc* doc = docOpen(nullptr, 0, 0, kDocUntitled);
  ASSERT_EQ(insertAt(doc, 0, "draft"), 0);
  EXPECT_EQ(docStdProc(doc, kDocSaveCode, nullptr), -1) << "no window to ask";
  FakeWindow w{};
  w.hook.flags = kDocWindowActive;
  w.hook.topOffset = -1;
  w.hook.command = fakeCommand;
  w.answer = 1;
  ringAppend(&doc->windows, &w.hook);
  // The window was asked and answered 1, but the document still has no name, so the save fails
  // instead of inventing one.
  EXPECT_EQ(docStdProc(doc, kDocSaveCode, nullptr), -1) << "the window gave no name";
  EXPECT_EQ(docSaveAs(doc, file("named").c_str(), teKtOem), 0);
  // Saving under a name clears both flags, and from then on the document has a file like any
  // other.
  EXPECT_EQ(doc->flags & (kDocUntitled | kDocNoFile), 0u);
  EXPECT_EQ(kttest::readFile(file("named")), "draft");
  ringRemove(&doc->windows, &w.hook);
  docFree(doc);
}

}  // namespace

namespace {

// A reload keeps the cursor at its line and column in the new text (the
// nearest place when the text got shorter), and typing there goes on.
TEST_F(DocDisk, AReloadKeepsTheCursorInTheNewText) {
  struct Case {
    const char* before;
    int32_t line, column;
    const char* onDisk;
    const char* typed;
  };
  const Case cases[] = {
      {"abc\r\n", 0, 1, "abc\r\nsigned\r\n", "aQbc\r\nsigned\r\n"},
      {"one\r\ntwo\r\n", 1, 2, "one\r\ntwo\r\nthree\r\n", "one\r\ntwQo\r\nthree\r\n"},
      {"one\r\ntwo\r\nthree\r\n", 2, 4, "x\r\n", "x\r\nQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string name = make("f", c.before);
    TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
    ASSERT_EQ(docGoto(doc, c.line, c.column), 0);
    kttest::writeFile(name, c.onDisk);
    EXPECT_EQ(docStdProc(doc, kDocReloadCode, nullptr), 0);
    // Typing shows where the cursor really points: a position kept from the old text would put the
    // Q in the wrong place or fail.
    ASSERT_GE(docInsertAtCursor(doc, "Q", 1), 0);
    EXPECT_EQ(text(doc), c.typed);
    docFree(doc);
  }
}

}  // namespace
