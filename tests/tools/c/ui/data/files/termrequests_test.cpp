// The terminal requests: without a terminal nothing is sent and every entry
// answers its failure value with -3; with one, the bodies are laid out byte
// for byte and short replies are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "core/codepage.h"
#include "data/files/filelist.h"
#include "data/files/termfiles.h"
#include "fakelink.h"
#include "kttest.h"

namespace {

// Drives the terminal requests against FakeLink, which takes the terminal's place for as long as
// it is in scope. A test queues raw reply bytes, calls an entry with "$" names, then compares the
// procedure number and body that the link recorded with bytes built by le16 and le32. The reply
// has to be queued before the call, since the call uses it up. Results come back through the
// entry's return value, its out parameters and termLastError(). The later tests cover code page
// conversion, names that are too long and file lists spread over several replies.
TEST(TermRequests, WithoutATerminalEveryEntryFailsAndSendsNothing) {
  FakeLink link(false);
  char buffer[kTermNameField];
  int32_t flag = 0, result = 0;
  FileInfo info;
  FileInfoEx ex;
  FileList list;
  TermFindData find;
  struct Case {
    const char* entry;
    // True when the entry gave its own failure value. These differ between entries (-1, 0, false
    // or a null pointer), so each case does its own comparison.
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"termCopyToTerminal",
       [] { return termCopyToTerminal("/etc/hostname", "$a", nullptr, nullptr, nullptr) == -1; }},
      {"termCopyFromTerminal",
       [] {
         // The local folder does not exist either, yet the error expected below is still the
         // missing terminal.
         return termCopyFromTerminal("$a", "/nonexistent/a", nullptr, nullptr, nullptr) == -1;
       }},
      {"termCopyOnTerminal", [] { return termCopyOnTerminal("$a", "$b") == -1; }},
      {"termRenameFile", [] { return termRenameFile("$a", "$b") == -1; }},
      {"termMakeDir", [] { return termMakeDir("$a") == -1; }},
      {"termRemoveDir", [] { return termRemoveDir("$a") == -1; }},
      {"termRemoveFile", [] { return termRemoveFile("$a") == -1; }},
      {"termGetCurDir", [&] { return termGetCurDir(buffer, sizeof buffer) == -1; }},
      {"termGetDrives", [] { return termGetDrives() == 0; }},
      {"termIsDirectory", [] { return !termIsDirectory("$a"); }},
      {"termFullPath",
       [&] { return !termFullPath("$a", buffer, &flag) && std::string(buffer) == "$a"; }},
      {"termFileInfo", [&] { return termFileInfo(&ex, "$a", nullptr) == -1; }},
      {"termGetFileInfo", [&] { return termGetFileInfo("$a", &info) == -1; }},
      {"termDirExists", [&] { return termDirExists("$a", &result) == -1; }},
      {"fileListFill",
       [&] { return !fileListFill(&list, "$*.*", kListBoth, kListPlain, nullptr, false, 0); }},
      {"termFindFirst", [&] { return termFindFirst("$*.*", true, true, &find) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Clears the error left by the previous case. Without this a stale -3 would satisfy the check
    // for an entry that sets no error at all.
    termSetError(0, nullptr);
    EXPECT_TRUE(c.failed());
    EXPECT_EQ(termLastError(), kTermErrNoTerminal);
  }
  // The entries must give up before they even ask the link for memory, not merely before sending.
  EXPECT_EQ(link.allocations, 0);
  EXPECT_TRUE(link.sent.empty());
}

// Three kinds of code are told apart: the terminal's own negative codes have fixed CP866 texts, a
// positive errno value gets the system's text, and 0 or an unknown negative code has none.
TEST(TermRequests, ErrorTextsByCode) {
  struct Case {
    int32_t code;
    const char* utf8;  // null: no text
  };
  const Case cases[] = {
      {-998, "Прерывание пользователя"},
      {-4, "Ошибка ввод/вывода при выполнении операции на терминале"},
      {-3, "Расширение терминала KTEXTT.D32 отсутствует или имеет устаревшую версию"},
      {-2, "Файл не найден"},
      {-1, "Недостаточно памяти"},
      {0, nullptr},
      {-5, nullptr},
      {-999, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const char* text = termErrorText(c.code);
    // The null cases are split off because building a std::string from a null pointer is
    // undefined.
    if (!c.utf8) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      // The table is written in UTF-8 and converted here, because the texts are returned in CP866
      // bytes.
      EXPECT_EQ(std::string(text), kttest::iconvFromUtf8("CP866", c.utf8));
    }
  }
  EXPECT_EQ(std::string(termErrorText(ENOENT)), std::strerror(ENOENT));
  // A detail text does not help an unknown code: the message stays null, although "x" was given.
  termSetError(-999, "x");
  EXPECT_EQ(termLastErrorMessage(), nullptr);
}

TEST(TermRequests, BodiesAreLaidOutAsTheTerminalReadsThem) {
  struct Case {
    const char* entry;
    // Makes the call and checks its return value and out parameters; the loop below checks what
    // was sent.
    std::function<void()> call;
    std::string reply;
    int32_t procedure;
    std::string body;
  };
  // Declared outside the table because the lambdas capture these by reference and run later, in
  // the loop.
  char buffer[kTermNameField];
  int32_t flag = 0, result = 0;
  // Lengths count the closing zero. Copying "$ab" to "$cdef" sends 5 for "cdef", then 3 for "ab",
  // but the name bytes follow in the other order, source first; rename does the same. Procedure
  // 105 serves three entries, told apart by a 16-bit number: 0 makes a directory, 1 removes one, 2
  // removes a file. Bodies with inner zeros need std::string's explicit length, or they would end
  // at the first zero.
  const Case cases[] = {
      {"copy on the terminal", [] { EXPECT_EQ(termCopyOnTerminal("$ab", "$cdef"), 7); },
       le32(7) + le32(0), 103, le32(5) + le32(3) + std::string("ab\0cdef", 8)},
      {"rename", [] { EXPECT_EQ(termRenameFile("$old", "$n"), 0); }, le32(0), 104,
       le32(2) + le32(4) + std::string("old\0n", 6)},
      {"make directory", [] { EXPECT_EQ(termMakeDir("$d"), 0); }, le32(0), 105,
       le32(2) + le16(0) + std::string("d", 2)},
      {"remove file", [] { EXPECT_EQ(termRemoveFile("$f"), 0); }, le32(0), 105,
       le32(2) + le16(2) + std::string("f", 2)},
      {"remove directory fails", [] { EXPECT_EQ(termRemoveDir("$d"), -1); }, le32(0xFFFFFFFF), 105,
       le32(2) + le16(1) + std::string("d", 2)},
      {"current directory",
       [&] {
         // The path starts after two 32-bit numbers in the reply, so it is read from offset 8.
         EXPECT_EQ(termGetCurDir(buffer, sizeof buffer), 0);
         EXPECT_STREQ(buffer, "c:/work");
       },
       le32(0) + le32(0) + std::string("c:/work", 8), 106, le16(0)},
      {"drives", [] { EXPECT_EQ(termGetDrives(), 0x0Cu); }, le32(0x0C), 209, le32(0)},
      {"full path",
       [&] {
         EXPECT_STREQ(termFullPath("$a", buffer, &flag), "c:/a");
         // The reply begins with 3 but the flag becomes 1, so the number is not handed through as
         // it came.
         EXPECT_EQ(flag, 1);
       },
       le32(3) + std::string("c:/a", 5), 210, le32(1) + std::string("a", 2)},
      {"is a directory", [] { EXPECT_TRUE(termIsDirectory("$d")); }, le32(1), 211,
       le32(0) + std::string("d", 2)},
      {"directory exists",
       [&] {
         // The reply's number goes to the out parameter, while the return value tells only whether
         // the request worked.
         EXPECT_EQ(termDirExists("$d", &result), 0);
         EXPECT_EQ(result, 1);
       },
       le32(1), 111, le32(2) + le16(0) + std::string("d", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // A new link for each case, so that sent[0] is this case's request and no reply is left from
    // the one before.
    FakeLink link(true);
    link.replies.push_back(c.reply);
    c.call();
    // Stops the test here if nothing was sent, since the next lines index the first request.
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].procedure, c.procedure);
    EXPECT_EQ(link.sent[0].body, c.body);
  }
}

TEST(TermRequests, FileInformationComesBackWithTheDollarName) {
  FakeLink link(true);
  // The fixed part is 35 bytes: status 4, day 31, month 12, year 2022 in two bytes, 23:59:58, four
  // zero bytes, three 32-bit times, size 4242 and another 32-bit number. The name follows with its
  // zero. The sum has to start with a std::string so that each char is appended as one byte.
  std::string reply = le32(0) + '\x1F' + '\x0C' + le16(2022) + '\x17' + '\x3B' + '\x3A' +
                      std::string(4, '\0') + le32(100) + le32(200) + le32(300) + le32(4242) +
                      le32(0x20) + std::string("c:/f.txt", 9);
  link.replies.push_back(reply);
  FileInfo info;
  EXPECT_EQ(termGetFileInfo("$f.txt", &info), 0);
  // One zero byte, then the name without its "$" and with its closing zero: 1 + 5 + 1 = 7 bytes.
  EXPECT_EQ(link.sent[0].body, std::string("\0f.txt", 7));
  // The name is taken from the reply, not from the argument, and gets the "$" back in front.
  EXPECT_STREQ(info.name, "$c:/f.txt");
  EXPECT_EQ(info.date.day, 31);
  EXPECT_EQ(info.date.year, 2022);
  EXPECT_EQ(info.time.hour, 23);
  EXPECT_EQ(info.time.sec, 58);
  // The second of the three times, 100, 200 and 300, is the modification time.
  EXPECT_EQ(info.mtime, 200);
  EXPECT_EQ(info.size, 4242u);

  // The convenience forms.
  DateRec date{};
  TimeRec time{};
  uint32_t size = 0;
  int64_t mtime = 0;
  char name[kTermNameField] = "";
  // Two replies, because each of the two calls below sends a request of its own.
  link.replies = {reply, reply};
  EXPECT_EQ(termGetFileInfo("$f.txt", &date, &time, &size, name), 0);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(time.min, 59);
  EXPECT_EQ(size, 4242u);
  EXPECT_STREQ(name, "$c:/f.txt");
  // The fourth pointer is an int64_t* here and a uint32_t* above, which selects the form returning
  // the modification time. Null pointers skip the values not wanted.
  EXPECT_EQ(termGetFileInfo("$f.txt", nullptr, nullptr, &mtime, nullptr), 0);
  EXPECT_EQ(mtime, 200);

  // Shorter than 35 bytes: -3.
  link.replies.push_back(reply.substr(0, 34));
  // With 34 bytes the last fixed field is cut by one byte, so the reply is refused before any
  // field is relied on.
  EXPECT_EQ(termGetFileInfo("$f.txt", &info), -1);
  EXPECT_EQ(termLastError(), kTermErrNoTerminal);
}

TEST(TermRequests, AnsiNamesGoOutInOemAndComeBackInAnsi) {
  // The code page setting outlives this test, so the previous one is kept and put back at the end.
  const CodePageId was = cpSetCurrent(cpKtAnsi);
  FakeLink link(true);
  const std::string ansi = kttest::iconvFromUtf8("CP1251", "Отчёт");
  link.replies.push_back(le32(0));
  EXPECT_EQ(termMakeDir(("$" + ansi).c_str()), 0);
  // Offset 6 skips the 32-bit length and the 16-bit operation number. Both code pages use one byte
  // per letter, so the converted name is as long as the ANSI one.
  EXPECT_EQ(link.sent[0].body.substr(6, ansi.size()), kttest::iconvFromUtf8("CP866", "Отчёт"));
  link.replies.push_back(le32(0) + le32(0) + kttest::iconvFromUtf8("CP866", "Папка") + '\0');
  char dir[kTermNameField];
  EXPECT_EQ(termGetCurDir(dir, sizeof dir), 0);
  EXPECT_EQ(std::string(dir), kttest::iconvFromUtf8("CP1251", "Папка"));
  // Reached even when a check above fails, because EXPECT, unlike ASSERT, does not leave the
  // function.
  cpSetCurrent(was);
}

TEST(TermRequests, ANameTooLongForItsFieldFailsWhole) {
  FakeLink link(true);
  // Longer than a name field. The name must not be cut to fit, since a shortened name could denote
  // another file.
  const std::string name = "$" + std::string(300, 'n');
  EXPECT_EQ(termMakeDir(name.c_str()), -1);
  EXPECT_EQ(termLastError(), ENAMETOOLONG);
  EXPECT_EQ(termCopyToTerminal("/etc/hostname", name.c_str(), nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(termLastError(), ENAMETOOLONG);
  EXPECT_TRUE(link.sent.empty());

  // A local path of 300 bytes: its FileInfo cannot hold it.
  kttest::TempDir dir;
  // Each round adds 41 characters, a slash and a 40-letter folder, so no single component is too
  // long for the file system. Starting from 30 characters, seven rounds reach 317.
  std::string path = dir.path();
  while (path.size() < 300) {
    path += "/" + std::string(40, 'd');
    ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", "-p", path}), 0);
  }
  FileInfo info;
  EXPECT_EQ(fileInfoLocal(path.c_str(), &info), -1);
  EXPECT_EQ(termLastError(), ENAMETOOLONG);
  // On failure the name is left empty, not holding the part that would have fitted.
  EXPECT_EQ(info.name[0], '\0');
}

}  // namespace

namespace {

// An entry is 15 fixed bytes and the name: size, 2 March 2020, 10:11:12, the directory flag, a
// zero byte and the name's 16-bit length. The name has no closing zero, so the length alone tells
// where the next entry begins.
std::string plainEntry(uint32_t size, bool dir, const std::string& name) {
  return le32(size) + '\x02' + '\x03' + le16(2020) + '\x0A' + '\x0B' + '\x0C' +
         static_cast<char>(dir ? 1 : 0) + '\0' + le16(static_cast<uint16_t>(name.size())) + name;
}

TEST(TermRequests, ATerminalListAsksOncePerMaskAndFollowsItsHandle) {
  FakeLink link(true);
  // A reply starts with a handle and an entry count. Handle 77 means that more is to come, so the
  // second request continues it; handle 0 ends a mask, and the third request opens the next one.
  link.replies = {le32(77) + le16(1) + plainEntry(5, false, "a.txt"),
                  le32(0) + le16(1) + plainEntry(0, true, "sub"),
                  le32(0) + le16(1) + plainEntry(9, false, "b.log")};
  FileList list;
  ASSERT_TRUE(fileListFill(&list, "$c:/w/*.txt,*.log", kListBoth, kListPlain, nullptr, false, 0));
  ASSERT_EQ(link.sent.size(), 3u);
  const auto open = [](uint32_t what, const std::string& mask) {
    return le32(0) + '\0' + le32(what) + le32(static_cast<uint32_t>(mask.size() + 1)) + le16(0) +
           mask + '\0';
  };
  EXPECT_EQ(link.sent[0].procedure, 102);
  EXPECT_EQ(link.sent[0].body, open(3, "c:/w/*.txt"));
  // Continuing uses the same 15-byte head with the handle and a 1 byte set; the remaining ten
  // bytes are zero and no mask follows.
  EXPECT_EQ(link.sent[1].body, le32(77) + '\x01' + std::string(10, '\0'));
  // The second mask was given as "*.log" and takes over the folder "c:/w/" from the first. Its
  // selection number is 1, where the first mask had 3.
  EXPECT_EQ(link.sent[2].body, open(1, "c:/w/*.log")) << "folders come with the first mask only";
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].name, "a.txt");
  EXPECT_EQ(list.entries[0].size, 5u);
  EXPECT_EQ(list.entries[0].date.year, 2020);
  EXPECT_EQ(list.entries[0].time.hour, 10);
  EXPECT_EQ(list.entries[0].time.sec, 12);
  EXPECT_TRUE(list.entries[1].directory);

  // An entry running past its reply fails the list.
  link.sent.clear();
  // The count promises two entries but the bytes hold one, so reading the second would run past
  // the end.
  link.replies = {le32(0) + le16(2) + plainEntry(5, false, "a.txt")};
  EXPECT_FALSE(fileListFill(&list, "$*.*", kListBoth, kListPlain, nullptr, false, 0));
  EXPECT_EQ(termLastError(), kTermErrIo);
}

}  // namespace
