// The browser on the terminal back end in a real terminal: tmux runs
// condemo browse, the keys go in through tmux (navigation, a delete and
// its question), and the bytes the program wrote are read back through
// pyte's terminal emulation.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

class BrowseTerminal : public testing::Test {
 protected:
  // condemo browse of a demo file of n records in a new tmux session, its
  // output piped to the stream file; the first page shown.
  void start(int n) {
    std::string out;
    ASSERT_EQ(kttest::runProgram({condemo_, "mkdemo", d_ + "/t", std::to_string(n)}, &out), 0)
        << out;
    // The program starts on the first line typed, once the pane's output
    // is piped to the stream file.
    const std::string script = "read go; " + condemo_ + " browse " + d_ + "/t/demo.dbt 2>" + d_ +
                               "/err; echo KT-DONE; exec cat";
    tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
    tmux_.run({"pipe-pane", "-o", "cat > " + d_ + "/stream"});
    tmux_.run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux_.waitScreen("0018")) << tmux_.screen();
  }
  // The screen the stream gives in pyte's emulation, the pipe ended.
  std::string shown() {
    tmux_.run({"pipe-pane"});
    std::string out;
    EXPECT_TRUE(kttest::pyteScreen(d_ + "/stream", &out)) << out;
    return out;
  }
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
  kttest::TmuxServers tmux_{"kt-browse"};
  const std::string condemo_ = kttest::testBinDir() + "/condemo", d_ = dir_.path();
};

TEST_F(BrowseTerminal, CtrlPgDnShowsTheEndAndEscLeaves) {
  start(100);
  tmux_.run({"send-keys", "C-PageDown"});
  ASSERT_TRUE(tmux_.waitScreen("0100")) << tmux_.screen();
  const std::string screen = shown();
  EXPECT_NE(screen.find("0100  Client"), std::string::npos) << screen;
  EXPECT_NE(screen.find("0083  Client"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("0001  Client"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╓─────┬"), std::string::npos) << screen;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
  // The loop's result once the terminal is given back.
  EXPECT_NE(tmux_.screen().find("-27\nKT-DONE"), std::string::npos)
      << tmux_.screen() << kttest::readFile(d_ + "/err");
}

TEST_F(BrowseTerminal, F8AsksThenDeletesTheRecord) {
  start(30);
  tmux_.run({"send-keys", "F8"});
  ASSERT_TRUE(tmux_.waitScreen("Вы действительно хотите удалить?")) << tmux_.screen();
  tmux_.run({"send-keys", "Right", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("0019")) << tmux_.screen();
  const std::string screen = shown();
  EXPECT_EQ(screen.find("0001  Client"), std::string::npos) << screen;
  EXPECT_NE(screen.find("0002  Client"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("удалить?"), std::string::npos) << screen;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
  std::string out;
  ASSERT_EQ(kttest::runProgram({condemo_, "count", d_ + "/t/demo.dbt"}, &out), 0);
  EXPECT_EQ(out, "29\n");
}

}  // namespace
