// The application core as a user of condemo and of dictport meets it:
// exit orders, bodies that throw, ends by level, and dictport's exports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kttest.h"

namespace {

int condemo(std::vector<std::string> args, std::string* out, const char* keys = "Esc",
            const char* screen = "headless:80x25", const char* dump = nullptr,
            const std::string& cwd = "") {
  kttest::ScopedEnv console("KTCON", screen);
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  kttest::ScopedEnv text("KTCON_DUMP", dump);
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  return kttest::runProgram(args, out, cwd);
}

// The rows of a screen dump.
std::vector<std::string> dumpRows(const std::string& path) {
  std::vector<std::string> rows;
  std::string row;
  for (char c : kttest::readFile(path)) {
    if (c != '\n') {
      row += c;
    } else {
      rows.push_back(row);
      row.clear();
    }
  }
  return rows;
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

// What a program leaves open is closed at the process exit, the console
// first (its screen written out) while the registries it may reach still
// stand, then the registries.
TEST(CondemoApp, TheProcessExitClosesWhatWasLeftOpen) {
  kttest::TempDir dir;
  const std::string lib = dir.file("h.hlb");
  ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/reslib", "create", "--help", lib}), 0);
  const std::string dump = dir.file("dump");
  std::string out;
  EXPECT_EQ(condemo({"exitopen", lib}, &out, "", "headless:80x25", dump.c_str()), 0);
  EXPECT_EQ(out, "0\n");  // the library was open
  const std::vector<std::string> rows = dumpRows(dump);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "left open" + std::string(71, ' '));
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
  const std::vector<std::string> rows = dumpRows(dump);
  ASSERT_EQ(rows.size(), 25u);
  std::string fill;
  for (int i = 0; i < 38; ++i) fill += "░";
  EXPECT_EQ(rows[11], fill + "Демо" + fill);
  EXPECT_EQ(rows[13].find("Версия: 1.02.003.4 ░"), 30 * std::string("░").size());
  EXPECT_EQ(rows[0].substr(0, 3), "░");
}

// With a layout-switch key in the key map the top right cell tells the
// layout and follows the switch; without one, or with no start screen
// asked for, nothing is drawn there.
TEST(CondemoFrame, TheLayoutIndicatorAndTheNoBannerSwitch) {
  struct Case {
    std::vector<std::string> args;
    bool keyMap;
    const char* keys;
    const char* topRight;
  };
  const Case cases[] = {
      {{"app"}, true, "", "E"},
      {{"app"}, true, "C-Space", "R"},
      {{"app"}, true, "C-Space C-Space", "E"},
      {{"app"}, false, "C-Space", "░"},
      {{"app", "--nobanner"}, true, "", " "},
      {{"app", "--nobanner"}, true, "C-Space", "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.keys);
    kttest::TempDir dir;
    if (c.keyMap) kttest::writeFile(dir.file("fs32.ini"), "MASK=4\nVIRTKEY=32\nSHIFT=4\n");
    const std::string dump = dir.file("dump");
    std::string out;
    EXPECT_EQ(condemo(c.args, &out, c.keys, "headless:80x25", dump.c_str(), dir.path()), 97);
    const std::vector<std::string> rows = dumpRows(dump);
    ASSERT_EQ(rows.size(), 25u);
    const std::size_t width = std::string(c.topRight).size();
    EXPECT_EQ(rows[0].substr(rows[0].size() - width), c.topRight);
    if (std::string(c.args.back()) == "--nobanner") {
      EXPECT_EQ(rows[11], std::string(80, ' '));
    }
  }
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

// True once the process blocks sig in its main thread (the console has
// handed its signals to the signal thread) and that thread sleeps (it has
// reached the key script's Sleep).
bool blocksSignalAsleep(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool blocked = false, asleep = false;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0)
      blocked = (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    if (line.rfind("State:", 0) == 0) asleep = line.find("S (sleeping)") != std::string::npos;
  }
  return blocked && asleep;
}

// condemo app under the headless console, sent sig once it takes signals;
// its exit status (128 + signal when the signal killed it).  A signal
// that comes before the Sleep only makes the run as long as the Sleep.
int appSignalled(int sig, const char* keys) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  const std::string program = kttest::testBinDir() + "/condemo";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "app", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (!blocksSignalAsleep(pid, sig)) {
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;  // ended before it took signals
    std::this_thread::yield();
  }
  kill(pid, sig);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A signal wakes a headless Sleep as it wakes a terminal's wait: SIGHUP and
// SIGTERM end the program through its close (3), SIGINT is a Ctrl-Break,
// which ends nothing.  The Sleep is long, so only the signal can end it.
TEST(CondemoFrame, SignalsCloseOrInterruptAHeadlessRun) {
  struct Case {
    int sig;
    const char* keys;
    int status;
  };
  const Case cases[] = {
      {SIGHUP, "Sleep(60000)", 3},
      {SIGTERM, "Sleep(60000)", 3},
      {SIGINT, "Sleep(60000) Esc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    EXPECT_EQ(appSignalled(c.sig, c.keys), c.status);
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
