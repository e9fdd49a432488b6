// Synchronising a set: the batches asked with request 107 and the replies
// read from hand-built bytes, the files sent, request 108 after a clean
// run, and the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/files/termsync.h"
#include "fakelink.h"
#include "folderterm.h"
#include "kttest.h"
#include "syncsettings.h"

namespace {

// A 27-byte record of request 107 for 10 June 2021, 12:00:ss.
std::string dateRecord(int32_t result, uint8_t second, uint32_t times = 1) {
  // The fields add up to 27: result 4, day and month 2, year 2, time 3, then four 32-bit numbers,
  // 16. The zero minute is appended as a char, because a "\0" literal is an empty C string and
  // would add nothing.
  return le32(static_cast<uint32_t>(result)) + "\x0A\x06" + le16(2021) + "\x0C" + '\0' +
         static_cast<char>(second) + le32(4) + le32(times) + le32(times) + le32(times);
}

// Report lines as "<file name> <text>": the reported names are shortened
// paths, which keep the file's name whole.
bool collect(void* user, const char* name, const char* text) {
  // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps to 0,
  // so the whole name is kept.
  const std::string path = name;
  // The user pointer is the fixture's report vector, which run() hands over along with this
  // callback.
  static_cast<std::vector<std::string>*>(user)->push_back(path.substr(path.rfind('/') + 1) + " " +
                                                          text);
  return true;
}

// Local files of 10 June 2021, 12:00:00 and the settings naming them under
// the terminal folder "c:/kt".
class SyncSet : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(dir_.file("srv").c_str(), 0700), 0); }

  // Has to come before run(), which reads sync.ini from the same folder, and before a test uses
  // local().
  void files(const std::vector<std::string>& names) { writeSyncSettings(dir_, names); }

  // Mode 4 is the default so that equal files show up in the report too. Clearing first leaves
  // just the last run's lines for the checks.
  bool run(const SyncRecord* record = nullptr, int mode = 4) {
    report.clear();
    return termSyncRunWith(dir_.file("sync.ini").c_str(), record, collect, &report, mode);
  }

  // The procedure numbers in sending order, which is what most tests here compare.
  std::vector<int32_t> procedures(const FakeLink& link) const {
    std::vector<int32_t> out;
    for (const SentRequest& r : link.sent) out.push_back(r.procedure);
    return out;
  }

  std::string local(const std::string& name) const { return dir_.file("srv/" + name); }

  kttest::TempDir dir_;
  std::vector<std::string> report;
};

TEST_F(SyncSet, TheBatchRequestNamesTheFolderAndEachFile) {
  files({"a.txt", "b.txt"});
  FakeLink link(true);
  // Each record is followed by a name and its zero. Second 0 matches the local files' time
  // exactly, so neither file needs sending.
  link.replies = {dateRecord(0, 0) + "a.txt" + '\0' + dateRecord(0, 0) + "b.txt" + '\0'};
  EXPECT_TRUE(run());
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].module, "KTEXTT");
  EXPECT_EQ(link.sent[0].procedure, 107);
  // A 1 byte, the folder without "$", the names and one more zero to end the list: 1 + 6 + 6 + 6 +
  // 1 = 20 bytes.
  EXPECT_EQ(link.sent[0].body, std::string("\x01"
                                           "c:/kt\0a.txt\0b.txt\0\0",
                                           20));
  EXPECT_EQ(report, (std::vector<std::string>{"a.txt actual!", "b.txt actual!"}));
}

TEST_F(SyncSet, ThirtyNamesAreAskedAs28And2) {
  std::vector<std::string> names;
  // Starting at 100 gives every name four characters, which keeps the body size below easy to work
  // out.
  for (int i = 0; i < 30; ++i) names.push_back("f" + std::to_string(100 + i));
  files(names);
  FakeLink link(true);
  std::string first, second;
  // The names are left empty, just a zero after each record, so the records must be matched to the
  // files by position.
  for (int i = 0; i < 28; ++i) first += dateRecord(0, 0) + '\0';
  second = dateRecord(0, 0) + '\0' + dateRecord(0, 0) + '\0';
  link.replies = {first, second};
  EXPECT_TRUE(run(nullptr, 0));
  ASSERT_EQ(procedures(link), (std::vector<int32_t>{107, 107}));
  // A 1 byte, "c:/kt" with its zero, 28 names of 5 bytes with their zeros and the closing zero:
  // 148 bytes.
  EXPECT_EQ(link.sent[0].body.size(), 1 + 6 + 28 * 5 + 1u);
  EXPECT_EQ(link.sent[1].body, std::string("\x01"
                                           "c:/kt\0f128\0f129\0\0",
                                           18));
  EXPECT_TRUE(report.empty()) << "equal files are reported only with mode flag 4";
}

TEST_F(SyncSet, RepliesDecideWhatIsSent) {
  struct Case {
    const char* what;
    std::string reply;
    std::vector<int32_t> sent;  // after the 107
    // What the run must return: true when no file ended in an error.
    bool clean;
    std::vector<std::string> report;
  };
  const std::string a = "a.txt ", b = "b.txt ";
  // A difference of one second is enough to send. A result of -1 has two meanings: with times of
  // 0xFFFFFFFF the file is missing there and gets sent, with other times the whole request failed
  // and nothing is sent. A reply that ends early costs just the files it leaves out: with one
  // record for two names a.txt is still "actual!" and b.txt is the error. The zero after the last
  // record may be absent.
  const Case cases[] = {
      {"b one second off",
       dateRecord(0, 0) + "a.txt" + '\0' + dateRecord(0, 1) + "b.txt" + '\0',
       {100},
       true,
       {a + "actual!", b + "OK!"}},
      {"a missing there, names not given",
       dateRecord(-1, 0, 0xFFFFFFFF) + '\0' + dateRecord(0, 0) + '\0',
       {100},
       true,
       {a + "OK!", b + "actual!"}},
      {"no name bytes after the last record",
       dateRecord(0, 0) + '\0' + dateRecord(0, 0),
       {},
       true,
       {a + "actual!", b + "actual!"}},
      {"one record for two names",
       dateRecord(0, 0) + "a.txt" + '\0',
       {},
       false,
       {a + "actual!", b + "error!"}},
      {"shorter than a record", std::string(26, '\0'), {}, false, {a + "error!", b + "error!"}},
      {"the request failed",
       dateRecord(-1, 0) + '\0' + dateRecord(0, 0) + '\0',
       {},
       false,
       {a + "error!", b + "error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files({"a.txt", "b.txt"});
    FakeLink link(true);
    // The copy's open answers "nothing to send": one request per file sent.
    link.replies = {c.reply, le32(0) + le16(0)};
    // Also fills the report, so it has to run before the report is compared.
    EXPECT_EQ(run(), c.clean);
    // Every case starts with the one batch request; the table lists just what comes after it.
    std::vector<int32_t> expected{107};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(procedures(link), expected);
    EXPECT_EQ(report, c.report);
  }
}

TEST_F(SyncSet, AFolderTerminalGetsTheFilesWithTheirTimes) {
  files({"a.txt", "b.txt", "c.txt"});
  ASSERT_EQ(mkdir(dir_.file("term").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.file("term/kt").c_str(), 0700), 0);
  // cp -p keeps the modification time, so b.txt is already equal on the terminal side and must not
  // be sent.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/cp", "-p", local("b.txt"), dir_.file("term/kt")}), 0);
  FakeLink link(true);
  FolderTerminal terminal(dir_.file("term"));
  // Replies are computed from a real folder instead of being queued, so the requests have to be
  // right in themselves for the files to arrive.
  link.answer = [&](const SentRequest& r) { return terminal(r); };
  EXPECT_TRUE(run());
  // The four 100 requests carry two files, a.txt and c.txt; b.txt causes none.
  EXPECT_EQ(procedures(link), (std::vector<int32_t>{107, 100, 100, 100, 100}));
  for (const char* name : {"a.txt", "c.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kttest::readFile(dir_.file(std::string("term/kt/") + name)),
              std::string("data of ") + name);
    struct stat there, here;
    ASSERT_EQ(stat(dir_.file(std::string("term/kt/") + name).c_str(), &there), 0);
    ASSERT_EQ(stat(local(name).c_str(), &here), 0);
    // The time has to travel with the contents, or the next run would find the files different and
    // send them again.
    EXPECT_EQ(there.st_mtime, here.st_mtime);
  }
  // A second run finds everything equal and sends nothing.
  link.sent.clear();
  EXPECT_TRUE(run());
  EXPECT_EQ(procedures(link), (std::vector<int32_t>{107}));
  // All three files are still reported, because the default mode includes equal ones.
  EXPECT_EQ(report.size(), 3u);
}

TEST_F(SyncSet, TheSettingsTimeFollowsACleanRunWithARecordOnly) {
  files({"a.txt"});
  struct stat settings;
  ASSERT_EQ(stat(dir_.file("sync.ini").c_str(), &settings), 0);
  const auto mtime = static_cast<uint32_t>(settings.st_mtime);
  // Thirty seconds off, so the file is sent and the run has something to finish.
  const std::string differs = dateRecord(0, 30) + '\0';
  const std::string sentNothing = le32(0) + le16(0);
  {
    SCOPED_TRACE("clean run with a record");
    FakeLink link(true);
    // In the order of the requests: the batch, the copy's open, then the settings time.
    link.replies = {differs, sentNothing, le32(0)};
    // Bit 0 of 6 is clear, so the record's time of 0 is not used to skip the run.
    const SyncRecord record{6, 0};
    EXPECT_TRUE(run(&record));
    ASSERT_EQ(procedures(link), (std::vector<int32_t>{107, 100, 108}));
    // The record's first number in 16 bits, the settings file's modification time, a zero and the
    // name "term.syn" with its closing zero, 9 bytes.
    EXPECT_EQ(link.sent[2].body, le16(6) + le32(mtime) + le32(0) + std::string("term.syn\0", 9));
  }
  {
    SCOPED_TRACE("the terminal refuses the time");
    FakeLink link(true);
    // 0xFFFFFFFF is -1. A refusal of the last step makes the whole run fail, although the file
    // itself was sent.
    link.replies = {differs, sentNothing, le32(0xFFFFFFFF)};
    const SyncRecord record{0, 0};
    EXPECT_FALSE(run(&record, 0));
    EXPECT_EQ(report, std::vector<std::string>{"term.syn error!"});
  }
  {
    SCOPED_TRACE("a failed send tells no time");
    FakeLink link(true);
    // No reply is queued for the copy, so its open fails and request 108 must not follow.
    // Otherwise the terminal would record the settings as done with a file missing.
    link.replies = {differs};
    const SyncRecord record{0, 0};
    EXPECT_FALSE(run(&record, 0));
    EXPECT_EQ(procedures(link), (std::vector<int32_t>{107, 100}));
    EXPECT_EQ(report, std::vector<std::string>{"a.txt error!"});
  }
  {
    SCOPED_TRACE("unchanged settings with bit 0: nothing at all");
    FakeLink link(true);
    // Bit 0 allows the skip and the time equals that of the settings file, so the run succeeds
    // without asking and, even in mode 4, without reporting.
    const SyncRecord record{1, mtime};
    EXPECT_TRUE(run(&record));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(report.empty());
  }
  {
    SCOPED_TRACE("settings changed since the record's time");
    FakeLink link(true);
    link.replies = {dateRecord(0, 0) + '\0'};
    // One second less than the file's time is enough to make the run go ahead. Nothing differs, so
    // neither a copy nor request 108 follows.
    const SyncRecord record{1, mtime - 1};
    EXPECT_TRUE(run(&record));
    EXPECT_EQ(procedures(link), (std::vector<int32_t>{107}));
  }
}

TEST_F(SyncSet, WithoutTerminalOrSettingsNothingIsSent) {
  files({"a.txt"});
  {
    // The inner scope ends this link before the one with a terminal is made.
    FakeLink none(false);
    EXPECT_FALSE(run());
    EXPECT_EQ(termLastError(), kTermErrNoTerminal);
    EXPECT_FALSE(termSyncRunFile(dir_.file("sync.ini").c_str()));
    EXPECT_TRUE(none.sent.empty());
  }
  FakeLink link(true);
  // The terminal is there this time, so the error can only come from the missing settings, which
  // are read before anything is sent.
  EXPECT_FALSE(termSyncRunWith(dir_.file("none.ini").c_str(), nullptr, collect, &report, 0));
  EXPECT_EQ(termLastError(), ENOENT);
  EXPECT_TRUE(link.sent.empty());
}

}  // namespace

namespace {

TEST_F(SyncSet, AFolderTooLongForARequestFailsOnlyItsGroup) {
  files({"a.txt"});
  const std::string settings = kttest::readFile(dir_.file("sync.ini"));
  // Puts a group with a 300-letter folder in front of the valid one, both naming the same local
  // file, to show that the failure does not stop the later group.
  kttest::writeFile(dir_.file("sync.ini"), "LOCALPATH=" + dir_.file("srv") + "\nREMOTEPATH=c:/" +
                                               std::string(300, 'f') + "\na.txt\n" + settings);
  FakeLink link(true);
  // One reply is enough, as the first group must fail without sending a request.
  link.replies = {dateRecord(0, 0) + '\0'};
  EXPECT_FALSE(run());
  ASSERT_EQ(procedures(link), (std::vector<int32_t>{107}));
  EXPECT_EQ(link.sent[0].body, std::string("\x01"
                                           "c:/kt\0a.txt\0\0",
                                           14));
  // Both lines are about the same file, once per group in the order of the settings. The run as a
  // whole returns false even though the second group was in order.
  EXPECT_EQ(report, (std::vector<std::string>{"a.txt error!", "a.txt actual!"}));
}

}  // namespace
