/*
 * Runs a separate probe program and searches its output, because the message box behaves
 * differently with and without a terminal. One test captures plain output; the other gives the
 * probe a pseudo-terminal and types an answer.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kttest.h"

namespace {

const std::string probe() { return kttest::testBinDir() + "/msgboxprobe"; }

TEST(SysMessageBox, WithoutTerminalShowsTextAndAnswersNo) {
  for (const char* mode : {"ask", "ok"}) {
    std::string out;
    ASSERT_EQ(kttest::runProgram({probe(), mode}, &out), 0);
    EXPECT_NE(out.find("Внимание: Файл a.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("\nno\n"), std::string::npos) << out;
  }
}

// Runs the probe on a pseudo-terminal, types the answer and returns what the
// terminal showed.
std::string askOnTerminal(const std::string& answer) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::string path = probe();
    execl(path.c_str(), path.c_str(), "ask", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  // The line end completes the input line; the terminal keeps it until the probe reads.
  std::string typed = answer + "\n";
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string shown;
  char buf[256];
  // On Linux, reading the master fails once the child's side is closed, so an error ends the loop
  // just as end of file does.
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return shown;
}

TEST(SysMessageBox, OnTerminalReadsTheAnswer) {
  struct Case {
    const char* typed;
    const char* answer;
  } cases[] = {{"y", "yes"}, {"Yes", "yes"}, {"да", "yes"}, {"Д", "yes"},
               {"n", "no"},  {"", "no"},     {"x", "no"}};
  for (const auto& c : cases) {
    std::string shown = askOnTerminal(c.typed);
    // The terminal turns line ends into CR LF, so only the line feed before the answer is
    // compared.
    EXPECT_NE(shown.find(std::string("\n") + c.answer), std::string::npos)
        << c.typed << ": " << shown;
    EXPECT_NE(shown.find("[y/n]"), std::string::npos) << shown;
  }
}

}  // namespace
