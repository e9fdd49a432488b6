// Single-file synchronisation: which way each rule copies for a local file
// older, newer or equal to its terminal copy, and the set's report texts.
#include "data/files/termsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakelink.h"
#include "kttest.h"

namespace {

// A reply to request 110 for a file modified on the given day of 2021 at noon.
std::string infoReply(uint8_t day) {
  // With no name after them these are exactly the 35 fixed bytes of an information reply, the
  // shortest that is accepted. Only the day varies: 6 is June and 0x0C is noon, so day 10 equals
  // the local file's time to the second.
  std::string r = le32(0) + static_cast<char>(day) + '\x06' + le16(2021) + '\x0C' + '\0' + '\0' +
                  std::string(4, '\0') + le32(1) + le32(2) + le32(3) + le32(10) + le32(0);
  return r;
}

// Keeps the local time fixed and moves the terminal's day around it. The first request must be
// 110, asking for the terminal file's date; the rule then decides whether a second one follows and
// in which direction.
TEST(TermSyncFile, EachRuleCopiesTheWayItShould) {
  struct Case {
    const char* rule;
    SyncRuleFn fn;
    uint8_t terminalDay;  // the local file is of 10 June 2021, noon
    int32_t procedure;    // 100 to the terminal, 101 from it, 0 nothing
  };
  // Day 9 makes the local file newer and day 11 the terminal's. The "when different" and "when
  // changed" rules copy in their fixed direction even over a newer file: with day 11,
  // termSyncCopyToCb still sends the older local file.
  const Case cases[] = {
      {"newer wins, local newer", termSyncNewerCb, 9, 100},
      {"newer wins, terminal newer", termSyncNewerCb, 11, 101},
      {"newer wins, equal", termSyncNewerCb, 10, 0},
      {"to the terminal", termSyncToTerminalCb, 10, 100},
      {"to the server", termSyncToServerCb, 10, 101},
      {"when different, to", termSyncCopyToCb, 11, 100},
      {"when different, to, equal", termSyncCopyToCb, 10, 0},
      {"when different, from", termSyncCopyFromCb, 9, 101},
      {"when changed, local older", termSyncIfChangedCb, 11, 100},
      {"when changed, equal", termSyncIfChangedCb, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    kttest::TempDir dir;
    kttest::writeFile(dir.file("f.txt"), "data");
    // Must follow the write, which sets the modification time to now. touch reads the time in the
    // local time zone, and the equal cases depend on the terminal's clock time being compared in
    // that zone too.
    ASSERT_EQ(
        kttest::runProgram({"/usr/bin/touch", "-d", "2021-06-10 12:00:00", dir.file("f.txt")}), 0);
    FakeLink link(true);
    // Replies are used in the order they were queued, so the one for request 110 goes first.
    link.replies.push_back(infoReply(c.terminalDay));
    // The copy's open answers "nothing to send" (handle 0), so one request
    // tells the direction.
    link.replies.push_back(c.procedure == 101 ? std::string(30, '\0') : le32(0) + le16(0));
    // The terminal name is left null, so it has to be derived from the local path. The return
    // value is 1 when a copy was made and 0 when the rule found nothing to do.
    const int32_t result =
        termSyncFile(dir.file("f.txt").c_str(), nullptr, nullptr, nullptr, c.fn, nullptr);
    ASSERT_GE(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].procedure, 110);
    EXPECT_EQ(link.sent[0].body, std::string("\0f.txt", 7)) << "the terminal name is the file's";
    if (c.procedure == 0) {
      EXPECT_EQ(result, 0);
      // A reply for a copy was queued even here, so the single request shows that the rule chose
      // not to copy, not that it lacked an answer.
      EXPECT_EQ(link.sent.size(), 1u);
    } else {
      EXPECT_EQ(result, 1);
      // Has to hold before sent[1] is read.
      ASSERT_EQ(link.sent.size(), 2u);
      EXPECT_EQ(link.sent[1].procedure, c.procedure);
    }
  }
}

TEST(TermSyncFile, NamesAndTerminalAreNeeded) {
  // Without a local name there is nothing to derive the terminal name from, so the call fails.
  EXPECT_EQ(termSyncFile(nullptr, nullptr, nullptr, nullptr, termSyncNewerCb, nullptr), -1);
  kttest::TempDir dir;
  kttest::writeFile(dir.file("f"), "x");
  FakeLink none(false);
  // Makes sure that the error checked below was set by the next call and is not an older one.
  termSetError(0, nullptr);
  EXPECT_EQ(
      termSyncFile(dir.file("f").c_str(), nullptr, nullptr, nullptr, termSyncToTerminalCb, nullptr),
      -1);
  EXPECT_EQ(termLastError(), kTermErrNoTerminal);
  // Neither side has the file: nothing to compare.
  EXPECT_EQ(termSyncFile(dir.file("missing").c_str(), nullptr, nullptr, nullptr, termSyncNewerCb,
                         nullptr),
            -1);
  // A null settings name with no terminal fails as well, and the error reported is the missing
  // terminal.
  EXPECT_FALSE(termSyncRun(nullptr));
  EXPECT_EQ(termLastError(), kTermErrNoTerminal);
  EXPECT_TRUE(none.sent.empty());
}

// Each status has a fixed text, and a mode decides whether it is shown. Failures are reported in
// any of the modes tried; "actual!" and "OK!" need mode flag 4.
TEST(TermSyncReport, TextsAndWhatIsReported) {
  struct Case {
    int32_t status;
    bool done;
    const char* text;
    // Whether the status is reported with mode 0, that is, without flag 4.
    bool always;
  };
  // Two different statuses share the text "error!", so the text alone does not identify the
  // status. kSyncToDo reads "OK!" once the work is done.
  const Case cases[] = {
      {kSyncNotFound, false, "not found!", true},
      {kSyncError, false, "error!", true},
      {kSyncSendError, false, "error!", true},
      {kSyncToSend, false, "not sended!", true},
      {kSyncUserBreak, false, "user break!", true},
      {kSyncActual, false, "actual!", false},
      {kSyncToDo, true, "OK!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(termSyncStatusText(c.status, c.done), c.text);
    EXPECT_EQ(termSyncReported(c.status, c.done, 0), c.always);
    EXPECT_TRUE(termSyncReported(c.status, c.done, 4));
  }
  // The name is padded with spaces to a column before the tab, so that the texts line up.
  EXPECT_EQ(termSyncReportLine("a.txt", "OK!"), "a.txt                         \tOK!");
}

}  // namespace

namespace {

TEST(TermSyncSettings, GroupsNamesAndMasksKeepTheirCase) {
  kttest::TempDir dir;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", "-p", dir.file("srv/Forms")}), 0);
  // c.txt is there to be left out by the mask "*.frm", and b.FRM to be found by it despite its
  // capitals.
  for (const char* name : {"srv/Main.ktm", "srv/Forms/A.frm", "srv/Forms/b.FRM", "srv/Forms/c.txt"})
    kttest::writeFile(dir.file(name), "x");
  // Gives %POOLDIR% in the settings below its value, so this has to come before they are read.
  sessSetDirLists(dir.path().c_str(), "");
  // Three groups, each opened by a local path. The keys are accepted in either case, and a remote
  // path may be written with or without "$". The last group names a folder that does not exist, so
  // its mask must yield no items.
  kttest::writeFile(dir.file("ktsync.ini"),
                    "[files]\n"
                    "LOCALPATH=%POOLDIR%/srv\n"
                    "REMOTEPATH=c:/kt\n"
                    "Main.ktm\n"
                    "Gone.ktm\n"
                    "localpath = " +
                        dir.file("srv/Forms") +
                        "\n"
                        "remotepath = $c:/kt/forms\n"
                        "*.frm\n"
                        "LOCALPATH=" +
                        dir.file("nowhere") +
                        "\n"
                        "*.*\n");
  std::vector<SyncItem> items;
  ASSERT_TRUE(termSyncReadSettings(dir.file("ktsync.ini").c_str(), &items));
  sessSetDirLists("", "");
  // Files found by a mask come in the folder's own order, which is not fixed, so they are sorted.
  // The first two items were named singly and must keep the order of the settings.
  std::sort(items.begin() + 2, items.end(),
            [](const SyncItem& a, const SyncItem& b) { return a.local < b.local; });
  // Main.ktm, Gone.ktm, A.frm and b.FRM. A mask adds only what it finds, but a file named singly
  // is listed even when missing.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].local, dir.file("srv/Main.ktm"));
  EXPECT_EQ(items[0].terminal, "$c:/kt/Main.ktm");
  EXPECT_EQ(items[0].status, kSyncToDo);
  EXPECT_EQ(items[1].terminal, "$c:/kt/Gone.ktm");
  // The item stays in the list with this status, so that the report can name the missing file.
  EXPECT_EQ(items[1].status, kSyncNotFound);
  EXPECT_EQ(items[2].terminal, "$c:/kt/forms/A.frm");
  // The mask matched without regard to case, but the terminal name keeps the file's own spelling.
  EXPECT_EQ(items[3].terminal, "$c:/kt/forms/b.FRM");

  EXPECT_FALSE(termSyncReadSettings(dir.file("none.ini").c_str(), &items));
  EXPECT_EQ(termLastError(), ENOENT);
}

}  // namespace
