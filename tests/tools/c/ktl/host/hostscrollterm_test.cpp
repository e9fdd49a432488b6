// A script scroll on the terminal back end in a real terminal: tmux runs
// ktlrun --host over condemo's demo file, the keys go in through tmux, and
// the bytes the program wrote are read back through pyte's emulation.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

TEST(HostScrollTerminal, TheRowPickedByEnterOnTheTerminal) {
  kttest::TempDir dir;
  kttest::ScopedEnv exeDir("KTEXEDIR", kttest::binDir().c_str());
  kttest::ScopedEnv console("KTCON", nullptr);
  kttest::TmuxServers tmux("kt-hostscroll");
  const std::string d = dir.path(), bin = kttest::testBinDir();
  std::string out;
  ASSERT_EQ(kttest::runProgram({bin + "/condemo", "mkdemo", d + "/t", "5"}, &out), 0) << out;
  kttest::writeFile(
      d + "/s.mac",
      "VAR cols = TArray();\n"
      "cols(0) = \"KEY\"; cols(1) = \"Key\"; cols(2) = 6; cols(3) = 2;\n"
      "cols(6) = \"NAME\"; cols(7) = \"Name\"; cols(8) = 20; cols(9) = 2;\n"
      "VAR picked = \"\";\n"
      "MACRO P(rec, ev, fld, key, user)\n"
      "  VAR v;\n"
      "  IF ((ev == DLG_KEY) AND (key == 13)) GetScrollFieldValue(1, v); picked = v; END;\n"
      "  RETURN CM_DEFAULT;\nEND;\n"
      "VAR ok = RunScroll(TArray(), 2, cols, \"P\", \"Clients\");\n"
      "PrintLn(\"picked \", ok, \" \", picked);\n");
  const std::string script = "read go; cd " + d + " && " + bin + "/ktlrun --host --out " + d +
                             "/out.txt --scroll-file " + d + "/t/demo.dbt " + d + "/s.mac 2>" + d +
                             "/err; echo KT-DONE; exec cat";
  tmux.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux.run({"pipe-pane", "-o", "cat > " + d + "/stream"});
  tmux.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux.waitScreen("Client 1")) << tmux.screen();
  tmux.run({"send-keys", "Down"});
  tmux.run({"pipe-pane"});
  std::string screen;
  ASSERT_TRUE(kttest::pyteScreen(d + "/stream", &screen)) << screen;
  EXPECT_NE(screen.find("Clients"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│Name"), std::string::npos) << screen;
  EXPECT_NE(screen.find("0002   Client 0"), std::string::npos) << screen;
  tmux.run({"send-keys", "Enter"});
  // The host then shows its files: Esc closes them.
  for (int i = 0; i < 3 && !tmux.waitScreen("KT-DONE", true, 300); ++i)
    tmux.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux.waitScreen("KT-DONE")) << tmux.screen() << kttest::readFile(d + "/err");
  EXPECT_NE(kttest::readFile(d + "/out.txt").find("picked True Client 0"), std::string::npos)
      << kttest::readFile(d + "/out.txt") << kttest::readFile(d + "/err");
}

}  // namespace
