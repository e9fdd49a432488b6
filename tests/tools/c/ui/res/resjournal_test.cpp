// Journaled changes: a writer killed in the middle of one, the library then
// opened read-only and for writing; the journal's name; nested changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kttest.h"
#include "restest.h"

namespace {

using restest::OpenLib;

// A library of two records, "A" and second, and a child process that opens
// it journaled and dies in the middle of a change.
struct ResKilled : ::testing::Test {
  kttest::TempDir dir;
  std::string path = dir.file("lib.lbr"), journal = dir.file("lib.ltr");

  // The library closes on return, so its lock is released and its index is in the file before the
  // child opens it.
  void make(const std::string& second) {
    OpenLib lib;
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "A", 8, "alpha"), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), second.c_str(), 8, std::string(40, second[0])), 0);
  }

  // Forks so that SIGKILL takes only the child, where no destructor, close or rollback then runs.
  // If the open fails or change returns, the child leaves through _exit(0), which skips the exit
  // work inherited from the test program, and the parent's check for SIGKILL fails.
  template <typename Change>
  void killIn(Change change) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ResLib lib;
      if (resLibOpen(&lib, path.c_str(), kResOpenWrite | kResOpenJournaled) == 0) change(&lib);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::access(journal.c_str(), F_OK), 0);
  }
};

// Puts data over the catalogue at the end of the area, then dies.
int dieHalfway(ResLib* lib, void*) {
  // Two entries of 14 bytes make a catalogue of 28, so 300 bytes run well past it.
  std::string junk(300, 'k');
  resLibPut(lib, junk.data(), static_cast<int32_t>(junk.size()));
  ::raise(SIGKILL);
  return 0;
}

// The readers come before the writer because opening for writing rolls the change back and removes
// the journal they read through.
TEST_F(ResKilled, AWritersChangeIsReadFromTheJournalAndRolledBack) {
  make("B");
  std::string before = kttest::readFile(path);
  killIn([](ResLib* lib) { resLibWrite(lib, "NEW", 8, nullptr, dieHalfway, -1); });
  std::string killed = kttest::readFile(path), kept = kttest::readFile(journal);
  ASSERT_NE(killed, before);
  // Byte 17 is the header's transaction mark, still set because the child died before a commit.
  ASSERT_EQ(killed[17], 1);

  for (uint32_t flags : {uint32_t{kResOpenLoad}, uint32_t{0}}) {
    OpenLib reader;
    ASSERT_EQ(resLibOpen(reader.get(), path.c_str(), flags), 0) << flags;
    EXPECT_EQ(restest::entryNames(reader.get()), "A B");
    EXPECT_EQ(restest::loadBytes(reader.get(), "B", 8), std::string(40, 'B'));
    EXPECT_EQ(restest::loadBytes(reader.get(), "A", 8), "alpha");
    EXPECT_EQ(resLibExists(reader.get(), "NEW", 8), kResNotFound);
    EXPECT_EQ(resLibClose(reader.get()), 0);
    // Reading through the journal repairs nothing: both files keep the bytes the dead writer left.
    EXPECT_EQ(kttest::readFile(path), killed);
    EXPECT_EQ(kttest::readFile(journal), kept);
  }

  OpenLib writer;
  ASSERT_EQ(resLibOpen(writer.get(), path.c_str(), kResOpenWrite), 0);
  EXPECT_EQ(writer->header.transaction, 0);
  EXPECT_EQ(restest::entryNames(writer.get()), "A B");
  EXPECT_NE(::access(journal.c_str(), F_OK), 0);
  // The rollback restores the file byte for byte, its length included. The comparison has to stand
  // before the write below, which changes the file again.
  EXPECT_EQ(kttest::readFile(path), before);
  EXPECT_EQ(restest::writeBytes(writer.get(), "NEW", 8, "new"), 0);
  EXPECT_EQ(restest::loadBytes(writer.get(), "B", 8), std::string(40, 'B'));
}

// Called with the read argument right after a write-back: dies there.
void dieAfterWriteBack(ResLib*, intptr_t, void*) { ::raise(SIGKILL); }

// Deleting the last record moves the end of the area down, and the smaller index written there
// falls on the record's own bytes. They must still be recoverable when the writer dies right after
// a write-back.
TEST_F(ResKilled, ADeletionOfTheLastRecordKeepsItsData) {
  make("LAST");
  killIn([](ResLib* lib) {
    lib->hook = dieAfterWriteBack;
    lib->readArg = 1;
    resLibDelete(lib, "LAST", 8);
  });
  for (uint32_t flags : {uint32_t{kResOpenLoad}, uint32_t{kResOpenWrite}}) {
    OpenLib lib;
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), flags), 0);
    EXPECT_EQ(restest::loadBytes(lib.get(), "LAST", 8), std::string(40, 'L')) << flags;
  }
  OpenLib lib;
  ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenWrite | kResOpenJournaled), 0);
  ASSERT_EQ(resLibDelete(lib.get(), "LAST", 8), 0);
  EXPECT_TRUE(lib->freeList.empty());
  // With LAST the area ended at 25 + 13 + 48 = 86. Its 48 bytes return to the area and not to the
  // free list, which leaves 38, and one index entry of 14 bytes makes a file of 52.
  EXPECT_EQ(uint32_t{lib->header.areaEnd}, 25u + 13);
  EXPECT_EQ(kttest::readFile(path).size(), 25u + 13 + 14);
}

TEST(ResJournal, ChangesDoNotNest) {
  kttest::TempDir dir;
  std::string path = dir.file("lib.lbr");
  OpenLib lib;
  ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate | kResOpenJournaled), 0);
  EXPECT_EQ(resLibCommitTrans(lib.get()), 0);
  EXPECT_EQ(resLibRollback(lib.get()), 0);
  ASSERT_EQ(resLibBeginTrans(lib.get()), 0);
  EXPECT_EQ(resLibBeginTrans(lib.get()), kResTransActive);
  // Adding a record to a journaled library begins a change of its own, so it is refused while
  // another is open, and nothing is added.
  EXPECT_EQ(restest::writeBytes(lib.get(), "X", 8, "x"), kResTransActive);
  EXPECT_EQ(resLibExists(lib.get(), "X", 8), kResEmpty);
  EXPECT_EQ(resLibCommitTrans(lib.get()), 0);
  EXPECT_NE(::access(dir.file("lib.ltr").c_str(), F_OK), 0);
  EXPECT_EQ(restest::writeBytes(lib.get(), "X", 8, "x"), 0);
}

// Only an extension in the last part of the path is replaced: "a.tar.lbr" loses just ".lbr", while
// the dot in "dir.d/main" belongs to the directory, so ".ltr" is appended. A bare final dot counts
// as an empty extension.
TEST(ResJournal, TheJournalSitsBesideTheLibrary) {
  struct Case {
    const char* library;
    const char* journal;
  } cases[] = {{"main.lbr", "main.ltr"},
               {"dir/main", "dir/main.ltr"},
               {"dir.d/main", "dir.d/main.ltr"},
               {"a.tar.lbr", "a.tar.ltr"},
               {"/x/help.", "/x/help.ltr"}};
  for (const Case& c : cases) EXPECT_EQ(resLibJournalName(c.library), c.journal) << c.library;
}

}  // namespace
