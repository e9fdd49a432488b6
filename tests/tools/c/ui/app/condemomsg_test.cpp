// condemo's commands of the tools settings, editor loading, versions, user
// messages and formats, run as a user runs them: settings files in a
// folder of their own, message files made by the record-access layer, the
// screens read from the headless console's dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Each test starts condemo as a child process through run(), then checks its exit status, its
// printed text and, for console commands, the last screen. Files are made in a temporary folder
// that is also the child's working directory and HOME, so relative names such as e.txt resolve
// there. With a key script the child draws on a headless console and leaves its screen in one dump
// file. A later run writes that same file, so dump() has to be read before the next console run.
struct DemoRun {
  int status;
  std::string out;
};

class CondemoMsg : public testing::Test {
 protected:
  // A null keys asks for no headless console and no dump, which suits commands that only print. An
  // empty string is not null: it still selects the 60x12 console, and a window left waiting with
  // no keys left ends the child with 97, the screen dumped as it stood.
  DemoRun run(std::vector<std::string> args, const char* keys = nullptr) {
    kttest::ScopedEnv console("KTCON", keys ? "headless:60x12" : nullptr);
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    kttest::ScopedEnv dump("KTCON_DUMP", keys ? dir.file("dump").c_str() : nullptr);
    kttest::ScopedEnv home("HOME", dir.path().c_str());
    kttest::ScopedEnv tools("KTEXEDIR", kttest::binDir().c_str());
    // The program path goes in front here, so callers pass only the command and its arguments.
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    DemoRun r;
    r.status = kttest::runProgram(args, &r.out, dir.path());
    return r;
  }
  std::string dump() const { return kttest::readFile(dir.file("dump")); }
  kttest::TempDir dir;
};

// The child prints size, count and folder, separated by spaces, so an empty folder leaves a
// trailing space. The size is given in units of 1024: 20 becomes 20480, while 4000 would be
// 4096000 and comes out as 512000. A count of 0 gives 10, and backslashes in the folder turn into
// slashes.
TEST_F(CondemoMsg, TheStartStepReadsKttoolsIni) {
  struct Case {
    const char* ini;
    const char* printed;
  };
  const Case cases[] = {
      {nullptr, "512000 10 \n"},
      {"MAXPICTURESIZE=20\nMAXPICTURECOUNT=0\nRESDIR=/opt/res\n", "20480 10 /opt/res\n"},
      {"MAXPICTURESIZE=4000\nMAXPICTURECOUNT=50\nRESDIR=\\opt\\res\n", "512000 50 /opt/res\n"},
      {"; only a comment\n", "512000 10 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // The cases share one folder, so the file of the case before must go first. When there is
    // none, the failed remove does not matter.
    std::remove(dir.file("kttools.ini").c_str());
    if (c.ini) kttest::writeFile(dir.file("kttools.ini"), c.ini);
    const DemoRun r = run({"toolsini"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed);
  }
}

// With the graphical-editor flag set and no graphical editor, the message
// names the file and the console editor then opens it.
TEST_F(CondemoMsg, NoGraphicalEditorFallsToTheConsoleEditor) {
  kttest::writeFile(dir.file("e.txt"), "hello\n");
  // No key answers the message, so it is still on the screen when the script runs out.
  EXPECT_EQ(run({"editopen", "--graphical", "e.txt"}, "").status, 97);
  EXPECT_NE(dump().find("Невозможно загрузить редактор для"), std::string::npos) << dump();
  EXPECT_NE(dump().find("e.txt"), std::string::npos);
  // Esc closes the message, the editor opens behind it, and the script runs out there. That is why
  // the status is 97 again although a key was given.
  EXPECT_EQ(run({"editopen", "--graphical", "e.txt"}, "Esc").status, 97);
  EXPECT_EQ(dump().find("Невозможно"), std::string::npos) << dump();
  EXPECT_NE(dump().find("│hello"), std::string::npos) << dump();
  EXPECT_EQ(run({"editopen", "e.txt"}, "").status, 97);
  EXPECT_NE(dump().find("│hello"), std::string::npos) << dump();
}

// Parts after the first are padded by position to 2, 3, 2 and 2 digits, and a sixth part is
// dropped. Reading stops at a part that does not start with a digit, so 7.x.3 is 7, but letters
// behind digits are passed over: 7.16abc.2 gives 7.16.002. A first part that cannot be read makes
// the whole version false. Comparison is by number, so 7.2 is below 7.16, and when the shared
// parts are equal the longer version is the greater.
TEST_F(CondemoMsg, VersionsParseFormatAndCompare) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"ver", "7.16.300.0"}, "7.16.300.00\n"},
      {{"ver", "7"}, "7\n"},
      {{"ver", "1.2"}, "1.02\n"},
      {{"ver", "1.2.3.4.5"}, "1.02.003.04.05\n"},
      {{"ver", "1.2.3.4.5.6"}, "1.02.003.04.05\n"},
      {{"ver", "7.x.3"}, "7\n"},
      {{"ver", "7..3"}, "7\n"},
      {{"ver", "7.16abc.2"}, "7.16.002\n"},
      {{"ver", "-3.1"}, "-3.01\n"},
      {{"ver", "abc"}, "false\n"},
      {{"ver", ""}, "false\n"},
      {{"ver", ".5"}, "false\n"},
      {{"ver", "99999999999"}, "false\n"},
      {{"vercmp", "7.16.300.0", "7.16.300"}, "1\n"},
      {{"vercmp", "7.16.300", "7.16.300.0"}, "-1\n"},
      {{"vercmp", "7.16.300.0", "7.16.300.0"}, "0\n"},
      {{"vercmp", "7.2", "7.16"}, "-1\n"},
      {{"vercmp", "8", "7.99.999"}, "1\n"},
      {{"vercmp", "-2", "abc"}, "-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const DemoRun r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed);
  }
}

// A message shown on the console: its number in the title, the status
// line, shown until Esc; a number not in the file shows its stand-in text.
TEST_F(CondemoMsg, UserMessageWindows) {
  const std::string file = dir.file("m.dbt");
  // The middle field, 44, is the number usertext prints before the text below. Everything after
  // this needs the file, hence the assertion.
  ASSERT_EQ(run({"mkusermsg", file, "7:44:Второе сообщение"}).status, 0);
  EXPECT_EQ(run({"usermsg", file, "7"}, "").status, 97);
  EXPECT_NE(dump().find("Сообщение 7"), std::string::npos) << dump();
  EXPECT_NE(dump().find("Второе сообщение"), std::string::npos);
  EXPECT_NE(dump().find(" F1 Помощь  ESC Продолжить"), std::string::npos);
  // Enter must not close the window: the printed 27 is the code of Esc, the key that did.
  const DemoRun shownOnce = run({"usermsg", file, "7"}, "Enter Esc");
  EXPECT_EQ(shownOnce.status, 0);
  EXPECT_EQ(shownOnce.out, "27\n");
  EXPECT_EQ(run({"usermsg", file, "3"}, "").status, 97);
  EXPECT_NE(dump().find("Сообщение N 3"), std::string::npos) << dump();
  const DemoRun texts = run({"usertext", file, "7", file, "3"});
  EXPECT_EQ(texts.out, "44 Второе сообщение\n0 Сообщение N 3\n");
}

// The messages of a file as a pick list of the tools library's browser.
TEST_F(CondemoMsg, BrowsingAMessageFile) {
  const std::string file = dir.file("m.dbt");
  ASSERT_EQ(run({"mkusermsg", file, "3:0:третье", "12:5:двенадцатое", "40:0:сороковое"}).status, 0);
  EXPECT_EQ(run({"usermsgbrowse", file}, "").status, 97);
  EXPECT_NE(dump().find("Сообщения"), std::string::npos) << dump();
  EXPECT_NE(dump().find("двенадцатое"), std::string::npos) << dump();
  // The list opens on message 3, so one Down reaches 12. The answer is the number of the message,
  // not its row.
  EXPECT_EQ(run({"usermsgbrowse", file}, "Down Enter").out, "12\n");
  // Leaving without a choice answers 0, which differs from the -1 of a file that is not there.
  EXPECT_EQ(run({"usermsgbrowse", file}, "Esc").out, "0\n");
  EXPECT_EQ(run({"usermsgbrowse", dir.file("absent.dbt")}, "Esc").out, "-1\n");
}

// A format that cannot be filled comes back unchanged: %n, a %s without an argument, or a width of
// 99999. For msgdefault the low digit selects the set of answers and the 0x100 and 0x200 bits move
// the default along it: 4 gives 6 and 0x104 gives 7. With 0x4000 added the answer is 0, so 0x4004
// no longer gives 6.
TEST_F(CondemoMsg, FormatsAndMessageBoxDefaults) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"fmtcheck", "a%nb", "i:1"}, "a%nb\n"},
      {{"fmtcheck", "%s"}, "%s\n"},
      {{"fmtcheck", "%99999d", "i:1"}, "%99999d\n"},
      {{"fmtcheck", "Счёт %s на %d", "s:40817", "i:5"}, "Счёт 40817 на 5\n"},
      {{"msgdefault", "0x104"}, "7\n"},
      {{"msgdefault", "4"}, "6\n"},
      {{"msgdefault", "0x4000"}, "0\n"},
      {{"msgdefault", "0x4004"}, "0\n"},
      {{"msgdefault", "0"}, "1\n"},
      {{"msgdefault", "0x101"}, "2\n"},
      {{"msgdefault", "0x202"}, "5\n"},
      {{"msgdefault", "0x203"}, "2\n"},
      {{"msgdefault", "0x206"}, "11\n"},
      {{"msgdefault", "7"}, "0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const DemoRun r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed);
  }
}

}  // namespace
