// The default question on a real terminal: the probe runs in a tmux pane,
// the keys are typed into it, and tmux's wait channel says when it ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

const char kTmux[] = "/usr/bin/tmux";

class TerminalQuestion : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << kTmux << " is not installed";
    // A session of its own keeps the server up between the questions.
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "keep", "cat"}), 0);
  }
  void TearDown() override { tmux({"kill-server"}); }

  int tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {kTmux, "-L", socket_});
    return kttest::runProgram(args);
  }

  // Runs the probe in a new pane, types the keys and answers its exit code.
  // Each question has a session of its own: the one before may still be
  // closing after it signalled its end, and a new session of the same name
  // would then fail and leave the wait below without a signal.
  int ask(const std::string& options, const std::vector<std::string>& keys) {
    const std::string session = "q" + std::to_string(++questions_);
    const std::string result = dir_.file("result" + session);
    const std::string command = "'" + kttest::testBinDir() + "/msgaskprobe' " + options +
                                "; echo $? > '" + result + "'; tmux -L " + socket_ +
                                " wait-for -S done";
    EXPECT_EQ(tmux({"new-session", "-d", "-s", session, "-x", "80", "-y", "24", command}), 0);
    for (const auto& key : keys) EXPECT_EQ(tmux({"send-keys", "-t", session, key}), 0);
    EXPECT_EQ(tmux({"wait-for", "done"}), 0);
    return std::stoi(kttest::readFile(result));
  }

  kttest::TempDir dir_;
  std::string socket_ = "ktq" + std::to_string(getpid());
  int questions_ = 0;
};

TEST_F(TerminalQuestion, OneKeyAnswers) {
  struct Case {
    const char* options;
    std::vector<std::string> keys;
    int answer;
  };
  const Case cases[] = {
      {"0", {"y"}, 1},
      {"1", {"n"}, 0},
      {"0", {"Y"}, 1},
      {"0", {"д"}, 1},
      {"1", {"Н"}, 0},
      {"1", {"Enter"}, 1},
      {"0", {"Enter"}, 0},
      {"28", {"Escape"}, 27},
      {"1", {"Escape", "x", "n"}, 0},  // Esc not allowed, other keys ignored
      {"1 hook", {}, 1},               // the key-wait hook's Enter
      {"0 hook", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + (c.keys.empty() ? std::string() : " " + c.keys[0]));
    EXPECT_EQ(ask(c.options, c.keys), c.answer);
  }
}

}  // namespace
