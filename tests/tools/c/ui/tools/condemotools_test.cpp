// condemo's commands of the registries, the tools and the panel data
// model, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs the condemo program as a child process on a headless console and compares its exit status
// and output with fixed text. The console is chosen through environment variables, which must be
// set before the child starts and stay set until it ends. Most commands are checked by one table;
// the panel command is run twice so that its screen dump can be examined with the panel open and
// after it has closed.
struct DemoRun {
  int status;
  std::string out;
};

// Takes the arguments by value because the program's path is put in front of them. The environment
// objects live until the return, so they cover the whole run.
DemoRun condemo(const char* ktcon, std::vector<std::string> args) {
  kttest::ScopedEnv console("KTCON", ktcon);
  kttest::ScopedEnv keys("KTCON_KEYS", nullptr);
  kttest::ScopedEnv dump("KTCON_DUMP", nullptr);
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  DemoRun run;
  run.status = kttest::runProgram(args, &run.out);
  return run;
}

TEST(CondemoTools, CommandsPrintWhatTheToolsAnswer) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  // A timer restarts from the moment it fires: with interval 300 and steps of 200 it fires at 400,
  // is next due at 700 and so fires at 800, and 1100 is past the end. Interval 0 fires on all ten
  // steps. The long directory has 251 characters; with a slash and "accts.dbt" that makes 261,
  // over the limit of 260. In the kind and type lines a leading 1 marks an entry that was not
  // found.
  const Case cases[] = {
      {{"terminfo"}, "1 0 0 0\n"},
      {{"reskind", "0", "m"}, "0 2 MSG Сообщения\n"},
      {{"reskind", "0", "\"\""}, "0 0  Все\n"},
      {{"reskind", "9", "m"}, "1 9 ??? ???\n"},
      {{"restype", "0", "s"}, "0 9 S SCROL\n"},
      {{"restype", "10", "s"}, "1 10 ? ???\n"},
      {{"timer", "500", "100", "2600"}, "5\n"},
      {{"timer", "0", "100", "1000"}, "10\n"},
      {{"timer", "300", "200", "1000"}, "2\n"},  // at 400 and 800
      {{"helpresolve", ":guide.hlp", "12"}, "guide.hlp 12\n"},
      {{"helpresolve", "SOURCE", "12"}, "1\n"},  // no help data files here
      {{"chmpage", "7", "ctx"}, "T7_CONTEXT_ctx.htm\n"},
      {{"chmpage", "7"}, "T7.htm\n"},
      {{"helpctx", "\\FILE:\\  a.chm , ctx1 "}, "a.chm|ctx1\n"},
      {{"helpctx", " ctx2\t"}, "|ctx2\n"},
      {{"helpctx", "\\file:\\b.chm"}, "b.chm|\n"},
      {{"dbtname", "--tooldir", "/opt/kt", "accts"}, "/opt/kt/accts.dbt\n"},
      {{"dbtname", "--tooldir", "/opt/kt/", "accts.dat"}, "/opt/kt/accts.dat\n"},
      {{"dbtname", "--tooldir", "/" + std::string(250, 'd'), "accts"},
       "the name does not fit in 260 bytes\n"},
      {{"links", "row", "2"}, "0 1 1 1 1\n1 0 0 0 0\n"},
      {{"links", "grid", "2", "2"}, "0 3 1 2 2\n1 0 2 3 3\n2 1 3 0 0\n3 2 0 1 1\n"},
      {{"uicolor", "0x0100", "5", "0x0300"}, "0x20\n"},
      {{"uicolor", "3", "4", "0"}, "0x04\n"},
      {{"colorset", "0", "5"}, "1e 17 1f 1f 20 30 30 4f 0e 17 17 1e 1c 1a 1d 17 1b 19 18\n"},
      {{"colorset", "2", "1"}, "07 87 40 40 20 70 70 57 00 40 20 00 00 00 00 00 00 00 00\n"},
      {{"panelmode", "2", "0"}, "restored\n"},
      {{"panelmode", "1", "2"}, "0x05 0x05 0x05 0x08 0x05 0x08 0x03 0x15 0x18\n"},
  };
  for (const Case& c : cases) {
    // A command may come without arguments, as the first does, so the second word is read only if
    // present.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const DemoRun run = condemo("headless:80x25", c.args);
    // A lookup that finds nothing still exits with 0; the miss shows only in the printed text.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, c.printed);
  }
}

TEST(CondemoTools, APanelOpensOverTheScreenAndClosesOffIt) {
  kttest::TempDir dir;
  const std::string dump = dir.file("dump");
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
  const std::string condemo = kttest::testBinDir() + "/condemo";
  const std::vector<std::string> panel = {
      condemo,       "panel",        "10 5 50 15 0x0200", "F:3:3:4:8:1:7:9: OK ",
      "T:Заголовок", "L:2:1:0:метка"};
  // Reads the dump afresh at each call, since the second run replaces it. Text after the last
  // newline would be dropped.
  auto rows = [&] {
    std::vector<std::string> lines;
    std::string all = kttest::readFile(dump), line;
    for (char c : all) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  };
  std::string out;
  {
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    // With an empty key script the program ends with 97 while the panel is still open, which is
    // what leaves it visible in the dump.
    EXPECT_EQ(kttest::runProgram(panel, &out), 97) << out;  // waiting for the key
  }
  std::vector<std::string> screen = rows();
  // Has to stop the test on failure, as the lines below index into the screen.
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_NE(screen[5].find(" Заголовок "), std::string::npos);
  EXPECT_NE(screen[6].find("│ метка"), std::string::npos);
  EXPECT_NE(screen[10].find("▀▀▀▀▀▀▀▀"), std::string::npos);
  {
    kttest::ScopedEnv keys("KTCON_KEYS", "Esc");
    // The same command with Esc in the script closes normally and prints the key's code.
    EXPECT_EQ(kttest::runProgram(panel, &out), 0) << out;
    EXPECT_EQ(out, "27\n");
  }
  for (const std::string& line : rows()) EXPECT_EQ(line, std::string(80, ' '));  // closed again
}

TEST(CondemoTools, BadArgumentsShowTheUsage) {
  // A step of 0 is refused with status 2 and the usage text instead of a count.
  const DemoRun run = condemo("headless:80x25", {"timer", "500", "0", "100"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("usage: condemo"), std::string::npos);
}

}  // namespace
