// The browser on the terminal back end in a real terminal: tmux runs
// condemo browse, the keys go in through tmux (navigation, a delete and
// its question), and the bytes the program wrote are read back through
// pyte's terminal emulation.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

const char kPyteScreen[] = R"(
import sys, pyte
screen = pyte.Screen(80, 25)
pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())
for line in screen.display:
    print(line.rstrip())
)";

class BrowseTerminal : public testing::Test {
 protected:
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
  kttest::TmuxServers tmux_{"kt-browse"};
};

TEST_F(BrowseTerminal, CtrlPgDnShowsTheEndAndEscLeaves) {
  const std::string condemo = kttest::testBinDir() + "/condemo", d = dir_.path();
  std::string out;
  ASSERT_EQ(kttest::runProgram({condemo, "mkdemo", d + "/t", "100"}, &out), 0) << out;
  // The program starts on the first line typed, once the pane's output is
  // piped to the stream file.
  const std::string script = "read go; " + condemo + " browse " + d + "/t/demo.dbt 2>" + d +
                             "/err; echo KT-DONE; exec cat";
  tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux_.run({"pipe-pane", "-o", "cat > " + d + "/stream"});
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("0018")) << tmux_.screen();
  tmux_.run({"send-keys", "C-PageDown"});
  ASSERT_TRUE(tmux_.waitScreen("0100")) << tmux_.screen();
  tmux_.run({"pipe-pane"});
  kttest::writeFile(d + "/screen.py", kPyteScreen);
  std::string shown;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", d + "/screen.py", d + "/stream"}, &shown), 0)
      << shown;
  EXPECT_NE(shown.find("0100  Client"), std::string::npos) << shown;
  EXPECT_NE(shown.find("0083  Client"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("0001  Client"), std::string::npos) << shown;
  EXPECT_NE(shown.find("╓─────┬"), std::string::npos) << shown;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
  // The loop's result once the terminal is given back.
  EXPECT_NE(tmux_.screen().find("-27\nKT-DONE"), std::string::npos)
      << tmux_.screen() << kttest::readFile(d + "/err");
}

TEST_F(BrowseTerminal, F8AsksThenDeletesTheRecord) {
  const std::string condemo = kttest::testBinDir() + "/condemo", d = dir_.path();
  std::string out;
  ASSERT_EQ(kttest::runProgram({condemo, "mkdemo", d + "/t", "30"}, &out), 0) << out;
  const std::string script = "read go; " + condemo + " browse " + d + "/t/demo.dbt 2>" + d +
                             "/err; echo KT-DONE; exec cat";
  tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux_.run({"pipe-pane", "-o", "cat > " + d + "/stream"});
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("0018")) << tmux_.screen();
  tmux_.run({"send-keys", "F8"});
  ASSERT_TRUE(tmux_.waitScreen("Вы действительно хотите удалить?")) << tmux_.screen();
  tmux_.run({"send-keys", "Right", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("0019")) << tmux_.screen();
  tmux_.run({"pipe-pane"});
  kttest::writeFile(d + "/screen.py", kPyteScreen);
  std::string shown;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", d + "/screen.py", d + "/stream"}, &shown), 0)
      << shown;
  EXPECT_EQ(shown.find("0001  Client"), std::string::npos) << shown;
  EXPECT_NE(shown.find("0002  Client"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("удалить?"), std::string::npos) << shown;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
  ASSERT_EQ(kttest::runProgram({condemo, "count", d + "/t/demo.dbt"}, &out), 0);
  EXPECT_EQ(out, "29\n");
}

}  // namespace
