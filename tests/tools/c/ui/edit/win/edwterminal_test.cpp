// An editor window on the terminal back end in a real terminal: tmux runs
// condemo win, and the bytes the program wrote are read back through
// pyte's terminal emulation, with the colours of each cell and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

// Prints the rows, then for each (row, column) asked its character and
// colours, then the cursor.
const char kPyteScreen[] = R"(
import sys, pyte
screen = pyte.Screen(40, 8)
pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())
for line in screen.display:
    print(line.rstrip())
for spot in sys.argv[2:]:
    y, x = map(int, spot.split(','))
    c = screen.buffer[y][x]
    print('cell %d,%d %s %s %s %s' % (y, x, c.data, c.fg, c.bg, c.bold))
print('cursor %d,%d %s' % (screen.cursor.y, screen.cursor.x, screen.cursor.hidden))
)";

class EditTerminal : public testing::Test {
 protected:
  kttest::TempDir dir_;
  kttest::TmuxServers tmux_{"kt-edwin"};
};

TEST_F(EditTerminal, ColoursAndTheCursorReachTheTerminal) {
  const std::string condemo = kttest::testBinDir() + "/condemo", d = dir_.path();
  kttest::writeFile(d + "/t.c", "int a;\nif (a != 12) {\n  return;\n}\n");
  const std::string script = "read go; " + condemo + " win --colours " + d +
                             "/t.c 'goto 2 4' wait 2>" + d + "/err; echo KT-DONE; exec cat";
  tmux_.run({"new-session", "-d", "-x", "40", "-y", "8", "sh", "-c", script});
  tmux_.run({"pipe-pane", "-o", "cat > " + d + "/stream"});
  tmux_.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("return;")) << tmux_.screen();
  tmux_.run({"pipe-pane"});
  kttest::writeFile(d + "/screen.py", kPyteScreen);
  std::string shown;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", d + "/screen.py", d + "/stream", "1,0", "1,6",
                                "1,9", "2,2", "2,8", "3,0", "0,4"},
                               &shown),
            0)
      << shown;
  EXPECT_NE(shown.find("if (a != 12) {\n  return;\n}\n"), std::string::npos) << shown;
  // Keywords bright yellow, operators bright red, numbers bright cyan,
  // plain text grey; all on black.  pyte shows a bright colour (90-97) as
  // its base colour in bold, and keeps bold until a reset.
  EXPECT_NE(shown.find("cell 1,0 i brown black True"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cell 1,6 ! red black True"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cell 1,9 1 cyan black True"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cell 2,2 r brown black"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cell 2,8 ; red black"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cell 0,4 a white black"), std::string::npos) << shown;
  // The cursor on line 2, column 4, shown.
  EXPECT_NE(shown.find("cursor 2,4 False"), std::string::npos) << shown;
  tmux_.run({"send-keys", "Escape"});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen() << kttest::readFile(d + "/err");
}

}  // namespace
