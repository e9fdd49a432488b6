// The editor front end in a real terminal: tmux runs condemo frontend on
// the terminal back end, keys go in through tmux, and the bytes the
// program wrote are read back through pyte's terminal emulation.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

class FrontTerminal : public testing::Test {
 protected:
  kttest::TempDir dir_;
  kttest::TmuxServers tmux_{"kt-edfront", {"-u"}};
};

TEST_F(FrontTerminal, StatusRowCodePageAndSave) {
  const std::string condemo = kttest::testBinDir() + "/condemo", d = dir_.path();
  kttest::writeFile(d + "/f", "abc\r\n");
  const std::string script = "read go; KTCON=ansi " + condemo + " frontend " + d + "/f 2>" + d +
                             "/err; echo KT-DONE $?; exec cat";
  tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux_.run({"pipe-pane", "-o", "cat > " + d + "/stream"});
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("KTOEM")) << tmux_.screen();
  tmux_.run({"send-keys", "End", "X", "F8"});
  ASSERT_TRUE(tmux_.waitScreen("KTANSI")) << tmux_.screen();
  tmux_.run({"send-keys", "C-s"});
  ASSERT_TRUE(tmux_.waitScreen("Файл записан")) << tmux_.screen();
  tmux_.run({"pipe-pane"});
  std::string shown;
  ASSERT_TRUE(kttest::pyteScreen(d + "/stream", &shown)) << shown;
  EXPECT_NE(shown.find("│abcX"), std::string::npos) << shown;
  EXPECT_NE(shown.find("     1 :5    /  57% Редактор ══ KTANSI ══"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nФайл записан"), std::string::npos) << shown;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE 0")) << tmux_.screen() << kttest::readFile(d + "/err");
  EXPECT_EQ(kttest::readFile(d + "/f"), "abcX\r\n");
}

}  // namespace

namespace {

// The console editor in a real terminal: a save shows "Файл записан",
// Esc asks whether to leave, and the file is written.
// A server name of its own, so that the first test's server, still
// closing, is never met.
class EditorTerminal : public testing::Test {
 protected:
  kttest::TempDir dir_;
  kttest::TmuxServers tmux_{"kt-conedit", {"-u"}};
};

TEST_F(EditorTerminal, ConsoleEditorSavesAndLeaves) {
  const std::string condemo = kttest::testBinDir() + "/condemo", d = dir_.path();
  kttest::writeFile(d + "/f", "abc\r\n");
  const std::string script = "read go; cd " + d + " && KTCON=ansi " + condemo + " editor " + d +
                             "/f 2>" + d + "/err; echo KT-DONE $?; exec cat";
  tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("Редактор")) << tmux_.screen();
  tmux_.run({"send-keys", "End", "X", "C-s"});
  ASSERT_TRUE(tmux_.waitScreen("Файл записан")) << tmux_.screen();
  EXPECT_NE(tmux_.screen().find("│abcX"), std::string::npos) << tmux_.screen();
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("Завершить работу с редактором?")) << tmux_.screen();
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE 0")) << tmux_.screen() << kttest::readFile(d + "/err");
  EXPECT_EQ(kttest::readFile(d + "/f"), "abcX\r\n");
}

}  // namespace
