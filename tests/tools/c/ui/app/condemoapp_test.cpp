// The application core as a user of condemo and of dictport meets it:
// exit orders, bodies that throw, ends by level, and dictport's exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

int condemo(std::vector<std::string> args, std::string* out, const char* keys = "Esc",
            const char* screen = "headless:80x25", const char* dump = nullptr) {
  kttest::ScopedEnv console("KTCON", screen);
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  kttest::ScopedEnv text("KTCON_DUMP", dump);
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  return kttest::runProgram(args, out);
}

TEST(CondemoApp, ExitOrderByLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"exitorder"}, "D B A C\n"},
      {{"exitorder", "3"}, "D C\n"},
      {{"exitorder", "-1"}, "C\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(condemo(c.args, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(CondemoApp, ABodyThatThrowsShowsItsMessageAndExits255) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {{"throw", "int", "5"}, "Integer Handler\n5\n"},
      {{"throw", "str", "lost"}, "String Handler\nlost\n"},
      {{"throw", "null"}, "String Handler\nNULL-pointer\n"},
      {{"throw", "std", "bad"}, "STD Exception Handler\nbad\n"},
      {{"throw", "kt", "closed"}, "KTException Handler\nclosed\n"},
      {{"throw", "num", "big"}, "Numeric: big\n"},
      {{"throw", "other"}, "Unknown Exception Handler\nc\\conmain, line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string out;
    EXPECT_EQ(condemo(c.args, &out), 255);
    EXPECT_EQ(out.rfind(c.shown, 0), 0u) << out;
  }
}

TEST(CondemoApp, AnAbnormalEndKeepsItsBufferedOutputAndExitsThree) {
  struct Case {
    const char* level;
    const char* code;
    int status;
    const char* printed;
  };
  const Case cases[] = {
      {"-1", "7", 3, "ending\nnegative\n"},
      {"0", "7", 7, "ending\nzero\nnegative\n"},
      {"9999", "0", 0, "ending\nzero\nnegative\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::string out;
    EXPECT_EQ(condemo({"abort", c.level, c.code}, &out), c.status);
    EXPECT_EQ(out, c.printed);
  }
}

const char kPressAnyKey[] = "Нажмите любую клавишу для завершения программы...";

TEST(CondemoFrame, AScreenBelow80x25IsRefusedAfterAKey) {
  for (const char* screen : {"headless:79x25", "headless:80x24"}) {
    SCOPED_TRACE(screen);
    std::string out;
    EXPECT_EQ(condemo({"app"}, &out, "\"x\"", screen), 255);
    EXPECT_EQ(
        out, std::string("\nМинимальный размер экрана должен быть 80х25!\n") + kPressAnyKey + "\n");
  }
}

TEST(CondemoFrame, TheVersionSwitchPrintsTheVersionAfterAKey) {
  std::string out;
  EXPECT_EQ(condemo({"app", "/?"}, &out, "\"x\""), 255);
  EXPECT_EQ(out, std::string("\n\nДемо\nВерсия: 1.02.003.4 \n\n ") + kPressAnyKey + "\n");
}

TEST(CondemoFrame, TheStartScreenShowsTheTitleAndTheVersionCentred) {
  kttest::TempDir dir;
  const std::string dump = dir.file("dump");
  std::string out;
  EXPECT_EQ(condemo({"app"}, &out, "", "headless:80x25", dump.c_str()), 97);  // dumped waiting
  std::vector<std::string> rows;
  std::string row;
  for (char c : kttest::readFile(dump)) {
    if (c != '\n') {
      row += c;
    } else {
      rows.push_back(row);
      row.clear();
    }
  }
  ASSERT_EQ(rows.size(), 25u);
  std::string fill;
  for (int i = 0; i < 38; ++i) fill += "░";
  EXPECT_EQ(rows[11], fill + "Демо" + fill);
  EXPECT_EQ(rows[13].find("Версия: 1.02.003.4 ░"), 30 * std::string("░").size());
  EXPECT_EQ(rows[0].substr(0, 3), "░");
}

TEST(CondemoFrame, EscEndsCleanlyAndTheControlEventsEndOrInterrupt) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    int status;
  };
  const Case cases[] = {
      {{"app"}, "Esc", 0},
      {{"app", "/M", "/b"}, "\"x\" Esc", 0},
      {{"app"}, "Close", 3},
      {{"app"}, "\"x\" Close Esc", 3},
      // The break question shows on the console: Esc (allowed) and "н" say
      // no, and the next Esc ends; "д" confirms.
      {{"app", "--work"}, "Break Tick(500) Esc Esc", 0},
      {{"app", "--work"}, "Break Tick(500) \"н\" Esc", 0},
      {{"app", "--work"}, "Break Tick(500) \"д\"", 203},
      {{"app", "--work"}, "Close", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string out;
    EXPECT_EQ(condemo(c.args, &out, c.keys), c.status) << out;
  }
}

TEST(CondemoRun, ProgramsAndTheirResults) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"run", "/bin/sh", "-c \"exit 7\""}, "7\n"},
      {{"run", "--type", "2", "/bin/sh", "-c", "\"exit 9\""}, "9\n"},
      {{"run", "--timeout", "0", "--type", "0", "/bin/sleep", "30"}, "259\n"},
      {{"run", "/no/such/program"}, "-1\n"},
      {{"runwait", "/bin/true"}, "0\n"},
      {{"runwait", "/bin/sh", "-c \"exit 1\""}, "-1\n"},
      {{"runwait", "/bin/sh", "-c \"exit 0\""}, "0\n"},
      {{"runwait", "missing-program"}, "-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string out;
    EXPECT_EQ(condemo(c.args, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(DictportExports, TheFiveExitProcedureFunctionsAndNoMore) {
  const std::string command =
      "nm -D --defined-only " + kttest::binDir() + "/dictport | awk '$2==\"T\"{print $3}' | sort";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string names;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) names += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names,
            "KtlAddExitProc\nKtlAddExitProcEx\nKtlDelExitProc\nKtlRunExitProc\nKtlRunExitProcEx\n");
}

}  // namespace
