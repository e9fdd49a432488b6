/*
 * Splits and quotes command lines, searches PATH, and runs children whose output goes to
 * descriptors, text files and the console. The first two tests work on text alone, with the
 * splitter used to check the quoting. The others share a fixture that gives each a temporary tree
 * and its own PATH; PATH and the working directory belong to the whole process, so they are saved
 * before a test and restored after it. Results are read back from exit codes, captured standard
 * output and the files written.
 */
#include "process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kttest.h"
#include "textfile/unifileapi.h"

namespace {

// Backslashes count only before a quote: two give one backslash and the quote still delimits, one
// makes the quote literal, and those in c:\dir\file stay as they are. A doubled quote inside
// quotes gives one quote. An empty line has no arguments, but a pair of quotes is one empty
// argument.
TEST(ProcSplitArgs, WindowsCommandLineRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a\tb  c ", {"a", "b", "c"}},
      {"\"two words\" x", {"two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\\\\\"quoted\\\\\"", {"\\quoted\\"}},
      {"a\\\"b", {"a\"b"}},
      {"c:\\dir\\file", {"c:\\dir\\file"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(procSplitArgs(c.line), c.args) << c.line;
}

// Any text quoted comes back from the splitter as that one argument.
TEST(ProcQuoteArg, SplitsBackWhole) {
  const char* texts[] = {"",          "plain",          "two words",     "say \"hi\"",
                         "trail\\",   "\\\\\"x\\\\",     "a\\b\\c",        "$(rm -rf x); `id`",
                         "\"",        "\\",             "tab\tand\nline", "\" \"\" \""};
  for (const char* text : texts) {
    const std::string quoted = procQuoteArg(text);
    EXPECT_EQ(procSplitArgs(quoted), std::vector<std::string>{text}) << quoted;
    // A second word shows that the quoted text really ends: a trailing backslash that escaped a
    // closing quote would swallow the blank and the next word.
    EXPECT_EQ(procSplitArgs(quoted + " next"), (std::vector<std::string>{text, "next"}));
  }
}

// A temporary directory tree and a PATH of two directories in it.
class ProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    mkdir(tmp.file("bin1").c_str(), 0700);
    mkdir(tmp.file("bin2").c_str(), 0700);
    // bin1 comes before bin2, and the system directories stay at the end so that sh, cat and true
    // are still found.
    setenv("PATH", (tmp.file("bin1") + ":" + tmp.file("bin2") + ":/usr/bin:/bin").c_str(), 1);
    char cwd[4096];
    savedCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  // Runs before tmp is destroyed, so the process has already left the temporary tree by then.
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(chdir(savedCwd.c_str()), 0);
  }
  // The interpreter line and the execute permission are both needed for the file to start as a
  // program.
  void makeScript(const std::string& path, const std::string& body) {
    kttest::writeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0700);
  }
  kttest::TempDir tmp;
  std::string savedPath, savedCwd;
  char buffer[procPathMax];
};

// The answer is written to the caller's buffer. A relative name with a directory is tried from the
// current directory first, as bin2/only2 shows, and then under each PATH entry, where nodir/only2
// turns up in bin1. A name that is not found comes back unchanged.
TEST_F(ProcTest, FindInPath) {
  makeScript(tmp.file("bin2/only2"), "exit 0");
  makeScript(tmp.file("here"), "exit 0");
  std::string cwd = tmp.path();
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"only2", tmp.file("bin2/only2")},
      {"/no/such/prog", "/no/such/prog"},
      {"bin2/only2", "bin2/only2"},
      {"nodir/only2", tmp.file("bin1/nodir/only2")},
      // Found from the current directory only with a directory part.
      {"here", "here"},
      {"./here", "./here"},
      {"missing", "missing"},
  };
  mkdir(tmp.file("bin1/nodir").c_str(), 0700);
  makeScript(tmp.file("bin1/nodir/only2"), "exit 0");
  for (const Case& c : cases) {
    ASSERT_EQ(procFindInPath(buffer, c.name), buffer) << c.name;
    EXPECT_EQ(buffer, c.expected) << c.name;
  }
  // The search gives "here" back just like a missing name, so only a run tells them apart: the
  // bare name does not start although the script is in the current directory.
  EXPECT_EQ(procRunPiped("here", "", -1, -1, false, nullptr), -1);
  EXPECT_EQ(procRunPiped("./here", "", -1, -1, false, nullptr), 0);
  // A path of 301 characters is answered with null instead of being cut.
  EXPECT_EQ(procFindInPath(buffer, ("/" + std::string(300, 'x')).c_str()), nullptr);
}

// Without a program the arguments are a command for the shell, which is why "exit 7" works there.
// A child killed by a signal answers 128 plus its number, 137 for signal 9, and a failed start
// answers -1.
TEST_F(ProcTest, ExitCodesAndStartFailures) {
  struct Case {
    const char* program;
    const char* args;
    int expected;
  } cases[] = {
      {"true", "", 0},
      {nullptr, "exit 7", 7},
      {"sh", "-c \"exit 9\"", 9},
      {nullptr, "kill -9 $$", 128 + 9},
      {"/no/such/program", "", -1},
      {"no-such-program-anywhere", "", -1},
  };
  int devNull = open("/dev/null", O_WRONLY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(procRunPiped(c.program, c.args, -1, -1, false, nullptr), c.expected);
    // The same run with an output descriptor must give the same code, since output is then handled
    // on another path.
    EXPECT_EQ(procRunPiped(c.program, c.args, devNull, -1, false, nullptr), c.expected);
  }
  close(devNull);
}

TEST_F(ProcTest, PipedOutputReachesDescriptorFileAndEcho) {
  std::string outName = tmp.file("out.txt"), uniName = tmp.file("uni.txt");
  kttest::writeFile(tmp.file("in.txt"), "from the input file\n");
  int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open(tmp.file("in.txt").c_str(), O_RDONLY);
  TUniFile* uni = uniFileOpen(uniName.c_str(), ufWrite, teKtOem, cpKtOem, false);
  ASSERT_NE(uni, nullptr);
  testing::internal::CaptureStdout();
  // One run feeds three receivers at once: the descriptor, the console echo and the text file.
  EXPECT_EQ(procRunPiped("cat", "", out, in, true, uni), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "from the input file\n");
  // The two blanks inside the quotes must survive, which shows that "a  b" reached echo as one
  // argument.
  EXPECT_EQ(procRunPiped("/bin/echo", "\"a  b\" c", out, -1, false, nullptr), 0);
  // The caller's descriptors stay open.
  EXPECT_NE(fcntl(out, F_GETFD), -1);
  EXPECT_NE(fcntl(in, F_GETFD), -1);
  close(out);
  close(in);
  ASSERT_TRUE(uniFileClose(uni));
  EXPECT_EQ(kttest::readFile(outName), "from the input file\na  b c\n");
  // The text file writes its own line ends.
  EXPECT_EQ(kttest::readFile(uniName), "from the input file\r\n");
  // Without an input the child reads the null device.
  out = open(outName.c_str(), O_WRONLY | O_TRUNC);
  EXPECT_EQ(procRunPiped("cat", "", out, -1, false, nullptr), 0);
  close(out);
  EXPECT_EQ(kttest::readFile(outName), "");
}

// The program and its arguments are passed apart from the command text. That text supplies the
// redirections, and its part before them is printed as a heading: "echo first > log.txt" shows
// "echo first ", while ">>log.txt" has nothing to show.
TEST_F(ProcTest, CommandTextRedirections) {
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  // Longer than the new output, so a file that was not truncated would keep a visible tail.
  kttest::writeFile(tmp.file("log.txt"), "old contents that must go\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(procRunCommandPlain("/bin/echo", "first", "echo first > log.txt", nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "echo first \nfirst\n");
  EXPECT_EQ(kttest::readFile(tmp.file("log.txt")), "first\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(procRunCommandPlain("echo", "second", ">>log.txt", nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "second\n");
  EXPECT_EQ(kttest::readFile(tmp.file("log.txt")), "first\nsecond\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(procRunCommandPlain("cat", "", "cat < log.txt > copy.txt", nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(kttest::readFile(tmp.file("copy.txt")), "first\nsecond\n");

  // A descriptor of the caller wins over the redirection in the text.
  int out = open(tmp.file("fd.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  testing::internal::CaptureStdout();
  EXPECT_EQ(procRunCommandOut(nullptr, "echo via fd", ">ignored.txt", nullptr, nullptr, out), 0);
  testing::internal::GetCapturedStdout();
  close(out);
  EXPECT_EQ(kttest::readFile(tmp.file("fd.txt")), "via fd\n");
  // The losing redirection must not even create its file.
  EXPECT_NE(access(tmp.file("ignored.txt").c_str(), F_OK), 0);

  // With a footer the run waits for Esc on a terminal: give it none.
  int savedIn = dup(STDIN_FILENO);
  int devNull = open("/dev/null", O_RDONLY);
  dup2(devNull, STDIN_FILENO);
  testing::internal::CaptureStdout();
  // Heading and footer are printed even when the program cannot start, and the result is still -1.
  EXPECT_EQ(procRunCommandPlain("no-such-program-anywhere", "", "run > x.txt", "done", nullptr),
            -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "run \ndone\n");
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(devNull);
}

}  // namespace
