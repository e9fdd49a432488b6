// User messages read from files the record-access layer made (condemo
// mkusermsg): the cache of eight files, names that differ only in case,
// missing numbers and files, the window's title, status and help
// identifier; the typed formatter, hostile formats included; blanks
// collapsed; the debug switch.
#include "ui/app/usermsg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "files/fssysname.h"
#include "kttest.h"
#include "ui/app/debugmode.h"
#include "ui/dialog/cwinex.h"
#include "ui/help/uisilent.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/strfield.h"
#include "ui/tools/toolsdirs.h"

namespace {

// Runs the user-message calls on real record files and catches the windows they would show. make
// has the condemo program write a file, the calls read it through the record layer that SetUp
// brings up, and recordWindow keeps a copy of each window and answers for the user. Files stay
// open in a process-wide cache between calls, which is why TearDown empties it. The later tests
// need no record files: they check file naming, formatting, blank removal and the debug switch by
// themselves.
class UserMessages : public testing::Test {
 protected:
  void SetUp() override {
    btrvStatusInit();
    btrvFileListInit();
    btrvCallLockInit();
    setenv("KT_BTRV_REQUESTER", (kttest::binDir() + "/libktbtrv.so").c_str(), 1);
  }
  void TearDown() override {
    // The message files go first, while the record layer they were opened through still works; the
    // rest is then undone in the reverse order of SetUp.
    msgFileReset();
    cwinSetHook(nullptr);
    uiSetSilent(0);
    unsetenv("KT_BTRV_REQUESTER");
    btrvCallLockDone();
    btrvFileListDone();
    btrvStatusDone();
  }
  // A message file of the records "N:HELP:TEXT".
  std::string make(const std::string& name, std::vector<std::string> records) {
    const std::string path = dir.file(name);
    // The records become the tail of the command line: program, mkusermsg, path, then one argument
    // for each record.
    records.insert(records.begin(), {kttest::testBinDir() + "/condemo", "mkusermsg", path});
    std::string out;
    EXPECT_EQ(kttest::runProgram(records, &out), 0) << out;
    return path;
  }
  static int openFiles() {
    int n = 0;
    for (BtrvFile* f = btrvFirstOpenFile(); f; f = f->older) ++n;
    return n;
  }
  // A null text becomes (null), so a missing message fails the comparison instead of crashing the
  // conversion.
  static std::string utf8(const char* oem) { return oem ? fsCpToUtf8(oem, cpKtOem) : "(null)"; }
  kttest::TempDir dir;
};

TEST_F(UserMessages, TextsHelpAndMissingNumbers) {
  const std::string file = make("m.dbt", {"1:0:Первое", "7:44:Второе", "65535:3:last"});
  struct Case {
    int32_t number;
    const char* text;
    int32_t help;
  };
  // Numbers 2 and 0 have no record: the text is then built from the number, and the help
  // identifier is 0.
  const Case cases[] = {
      {1, "Первое", 0},        {7, "Второе", 44},       {65535, "last", 3},
      {2, "Сообщение N 2", 0}, {0, "Сообщение N 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    int32_t help = -1;
    EXPECT_EQ(utf8(userMsgGet(file.c_str(), c.number, &help)), c.text);
    EXPECT_EQ(help, c.help);
    EXPECT_EQ(utf8(userMsgText(file.c_str(), c.number)), c.text);
  }
}

TEST_F(UserMessages, AFileThatCannotBeOpenedGivesNull) {
  uiSetSilent(1);  // the record manager's error is not shown
  int32_t help = -1;
  EXPECT_EQ(userMsgGet(dir.file("absent.dbt").c_str(), 1, &help), nullptr);
  EXPECT_EQ(help, 0);
  EXPECT_EQ(userMsgShow(dir.file("absent.dbt").c_str(), 1), 27);
  EXPECT_EQ(openFiles(), 0);
}

// Eight files stay open; a ninth takes the slot of the first, and the
// first opened again takes the next slot in turn.
TEST_F(UserMessages, NineFilesShareEightSlots) {
  std::vector<std::string> files;
  std::vector<BtrvFile*> handles;
  for (int i = 0; i < 9; ++i) {
    files.push_back(make("f" + std::to_string(i) + ".dbt", {"1:0:file " + std::to_string(i)}));
  }
  for (int i = 0; i < 8; ++i) handles.push_back(msgFileOpen(0, files[i].c_str()));
  EXPECT_EQ(openFiles(), 8);
  // The same handle again means the name was found in the cache and no second open took place.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(msgFileOpen(0, files[i].c_str()), handles[i]) << i;
  ASSERT_NE(msgFileOpen(0, files[8].c_str()), nullptr);
  EXPECT_EQ(openFiles(), 8);
  EXPECT_EQ(msgFileOpen(0, files[3].c_str()), handles[3]);
  EXPECT_EQ(utf8(userMsgText(files[8].c_str(), 1)), "file 8");
  EXPECT_EQ(utf8(userMsgText(files[0].c_str(), 1)), "file 0");  // reopened over file 1
  EXPECT_EQ(openFiles(), 8);
  EXPECT_EQ(utf8(userMsgText(files[1].c_str(), 1)), "file 1");  // reopened over file 2
  EXPECT_EQ(utf8(userMsgText(files[2].c_str(), 1)), "file 2");
  EXPECT_EQ(openFiles(), 8);
}

// Two names that differ only in case are two files, each with its texts.
// (The record manager's create would take the second name for the first
// file, so they are made under other names and renamed.)
TEST_F(UserMessages, NamesCompareExactly) {
  const std::string upper = dir.file("Msg.dbt"), lower = dir.file("msg.dbt");
  ASSERT_EQ(std::rename(make("a.dbt", {"1:0:upper"}).c_str(), upper.c_str()), 0);
  ASSERT_EQ(std::rename(make("b.dbt", {"1:0:lower"}).c_str(), lower.c_str()), 0);
  EXPECT_EQ(utf8(userMsgText(upper.c_str(), 1)), "upper");
  EXPECT_EQ(utf8(userMsgText(lower.c_str(), 1)), "lower");
  // Asked again after the other name, to catch a cache that takes lower's open file for upper.
  EXPECT_EQ(utf8(userMsgText(upper.c_str(), 1)), "upper");
}

struct Shown {
  std::string title, status, line;
  int32_t helpId;
};
std::vector<Shown> shown;
// Counts the windows answered, and its starting value picks the course: from 0 the first window
// gets 13 and the message shows again, from 1 the first already gets 27, Esc, and ends it.
int answers = 0;
int recordWindow(CwinHookRecord* r) {
  int32_t help = 0;
  // Read inside the hook, because the message's identifier is current only while its window is up.
  helpCtxGet(&help);
  shown.push_back({r->title ? r->title : "", r->statusText ? r->statusText : "",
                   r->lineCount ? r->lines[0] : "", help});
  // The first window closes with another key, so it shows again.
  return ++answers == 1 ? 13 : 27;
}

// The window shows again until Esc; while it is up, the message's own help
// identifier is current, and the one before comes back afterwards.
TEST_F(UserMessages, ShowSwapsInTheMessagesHelp) {
  const std::string file = make("m.dbt", {"5:44:with help", "6:0:no help"});
  cwinSetHook(recordWindow);
  helpCtxSet("before", 9);
  struct Case {
    int32_t number;
    int32_t help;
    const char* line;
  };
  // Message 5 brings its own identifier 44. Message 6 is stored with 0 and message 8 does not
  // exist; for both the message number serves as the identifier.
  const Case cases[] = {{5, 44, "with help"}, {6, 6, "no help"}, {8, 8, "Сообщение N 8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    shown.clear();
    answers = 0;
    EXPECT_EQ(userMsgShow(file.c_str(), c.number), 27);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(utf8(shown[1].title.c_str()), "Сообщение " + std::to_string(c.number));
    EXPECT_EQ(utf8(shown[1].status.c_str()), " ~F1~ Помощь  ~ESC~ Продолжить");
    EXPECT_EQ(utf8(shown[1].line.c_str()), c.line);
    EXPECT_EQ(shown[1].helpId, c.help);
    int32_t help = 0;
    EXPECT_STREQ(helpCtxGet(&help), "before");
    EXPECT_EQ(help, 9);
  }
}

TEST_F(UserMessages, FormatAndAskUseTypedArguments) {
  const std::string file = make("m.dbt", {"3:0:Счёт %s: %d", "4:0:bad %n"});
  cwinSetHook(recordWindow);
  const UserMsgArg args[] = {UserMsgArg::of("40817"), UserMsgArg::of(int64_t{12})};
  shown.clear();
  answers = 1;
  userMsgFormat(file.c_str(), 3, 0, args, 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(utf8(shown[0].line.c_str()), "Счёт 40817: 12");
  shown.clear();
  answers = 1;
  // %n is no accepted conversion, so the format is shown as it stands and the argument is not
  // used.
  userMsgAsk(file.c_str(), 4, 1, args, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].line, "bad %n");
}

// Without a message there is no pick list.
TEST_F(UserMessages, NoPickListWithoutAMessage) {
  uiSetSilent(1);
  EXPECT_EQ(userMsgPick(dir.file("absent.dbt").c_str(), 9, nullptr), 27);
}

TEST(ToolsMsgFileName, DatabaseFolderElseTheCurrentOne) {
  struct Case {
    const char* database;
    const char* current;
    std::size_t size;
    const char* name;
    int answer;
  };
  // /opt/db/tools.msg has 17 characters and needs 18 bytes with its zero: size 17 fails with -1
  // and an empty name, size 18 just fits. A slash already at the end of the folder is not doubled,
  // and with both folders empty the bare name is left.
  const Case cases[] = {
      {"/opt/db", "/opt/tools", 260, "/opt/db/tools.msg", 0},
      {"/opt/db/", "/opt/tools", 260, "/opt/db/tools.msg", 0},
      {"", "/opt/tools", 260, "/opt/tools/tools.msg", 0},
      {"", "", 260, "tools.msg", 0},
      {"/opt/db", "", 17, "", -1},
      {"/opt/db", "", 18, "/opt/db/tools.msg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    toolsSetFolder(ToolsFolder::database, c.database);
    toolsSetFolder(ToolsFolder::current, c.current);
    char out[260] = "junk";
    EXPECT_EQ(toolsMsgFileName(out, c.size), c.answer);
    EXPECT_STREQ(out, c.name);
  }
  toolsSetFolder(ToolsFolder::database, "");
  toolsSetFolder(ToolsFolder::current, "");
}

TEST(UserMsgFormat, OnlyMatchingTypedConversions) {
  struct Case {
    const char* format;
    std::vector<UserMsgArg> args;
    const char* out;
    bool formatted;
  };
  const auto i = [](int64_t v) { return UserMsgArg::of(v); };
  const auto s = [](const char* v) { return UserMsgArg::of(v); };
  const std::string wide(255, ' ');
  // Formatting is all or nothing: one conversion that is refused, or a count or type of arguments
  // that does not match, gives false and the format unchanged. Refused are stars, length letters,
  // positions, huge widths and precisions, and flags that do not suit the conversion, such as #
  // with d. A null out marks the %255d case, whose result is too long to write here: 254 blanks
  // and a 1.
  const Case cases[] = {
      {"plain", {}, "plain", true},
      {"100%%", {}, "100%", true},
      {"%d|%i|%u|%x|%X|%c", {i(-5), i(7), i(8), i(255), i(255), i('A')}, "-5|7|8|ff|FF|A", true},
      {"%05d|%-4d|%+d|% d|%#x", {i(42), i(7), i(3), i(3), i(26)}, "00042|7   |+3| 3|0x1a", true},
      {"%.3s|%-5s|%3s", {s("abcdef"), s("ab"), s("x")}, "abc|ab   |  x", true},
      {"%s", {s(nullptr)}, "", true},
      {"%255d", {i(1)}, nullptr, true},
      {"a%nb", {i(1)}, "a%nb", false},
      {"%s", {}, "%s", false},
      {"%d %d", {i(1)}, "%d %d", false},
      {"%d", {i(1), i(2)}, "%d", false},
      {"%d", {s("x")}, "%d", false},
      {"%s", {i(1)}, "%s", false},
      {"%99999d", {i(1)}, "%99999d", false},
      {"%.99999d", {i(1)}, "%.99999d", false},
      {"%*d", {i(5), i(1)}, "%*d", false},
      {"%ld", {i(1)}, "%ld", false},
      {"%p", {i(1)}, "%p", false},
      {"%f", {i(1)}, "%f", false},
      {"%#s", {s("x")}, "%#s", false},
      {"%05s", {s("x")}, "%05s", false},
      {"%#d", {i(1)}, "%#d", false},
      {"trailing %", {}, "trailing %", false},
      {"%1$d", {i(1)}, "%1$d", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string out;
    EXPECT_EQ(userMsgFormatText(c.format, c.args.data(), c.args.size(), out), c.formatted);
    EXPECT_EQ(out, c.out ? std::string(c.out) : wide.substr(1) + "1");
  }
}

TEST(StrCollapseBlanks, LeadingGoRunsShorten) {
  struct Case {
    const char* in;
    const char* out;
    std::size_t removed;
  };
  // Blanks at the start go entirely and a later run keeps one, also at the end: "a   " loses 2 of
  // its 3. The answer counts the characters taken out, so "a   b  c" gives 2 + 1 = 3. A tab is no
  // blank and stops the leading run.
  const Case cases[] = {
      {"", "", 0},         {"abc", "abc", 0}, {"   abc", "abc", 3}, {"a   b  c", "a b c", 3},
      {"a b ", "a b ", 0}, {"a   ", "a ", 2}, {"    ", "", 4},      {"\ta  b", "\ta b", 1},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(strCollapseBlanks(text.data()), c.removed) << c.in;
    EXPECT_STREQ(text.c_str(), c.out);
  }
}

TEST(DebugMode, StartsFromTheEnvironmentAndOnlySwitchesOn) {
  // Worked out before anything is switched: debugModeSet(1) holds for the rest of the process, so
  // from then on the environment no longer tells the state.
  const bool started = std::getenv("KTAPPNAME") && !std::getenv("KTDBGMODE");
  EXPECT_EQ(debugMode(), started);
  debugModeSet(0);
  EXPECT_EQ(debugMode(), started);
  debugModeSet(1);
  EXPECT_TRUE(debugMode());
  debugModeSet(0);
  EXPECT_TRUE(debugMode());
}

}  // namespace
