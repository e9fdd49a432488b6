// The tools application's settings folders, its debug-modes dialog by
// headless keys and the commands that switch the script debugging.
#include "ktl/host/toolsapp.h"

#include <gtest/gtest.h>

#include <string>

#include "hostconsole.h"
#include "ktl/host/ktlmainhost.h"
#include "kttest.h"

// The console's seam (ui/hostseam.h clashes with the interpreter's names).
extern int (*hostCommand)(int command, intptr_t a, intptr_t b);

namespace {

const char* const kRequired[] = {"EXECDIR", "TOOLDIR", "TEXTDIR", "WORKDIR", "DATABASEDIR"};

std::string settings(const std::string& left, const std::string& empty = "") {
  std::string out = "MACRODIR=/m1;/m2\nDICNAME=\nLBRNAME=lib\n";
  for (const char* key : kRequired) {
    if (key == left) continue;
    out += std::string(key) + "=" + (key == empty ? "" : "/d/" + std::string(key)) + "\n";
  }
  return out;
}

TEST(ToolsDirs, EveryRequiredFolderMustBeThere) {
  kttest::TempDir dir;
  const std::string file = dir.file("prog.ini");
  kttest::writeFile(file, settings(""));
  ASSERT_EQ(toolsReadDirs(file.c_str()), 0);
  EXPECT_EQ(toolsDirsOf().macroDir, "/m1;/m2");
  EXPECT_EQ(toolsDirsOf().textDir, "/d/TEXTDIR");
  toolsDeriveNames("prog");
  const ToolsDirs& d = toolsDirsOf();
  EXPECT_EQ(d.groupFile, "/d/DATABASEDIR/group.ini");
  EXPECT_EQ(d.toolsMsg, "/d/DATABASEDIR/tools.msg");
  EXPECT_EQ(d.programMsg, "/d/DATABASEDIR/prog.msg");
  EXPECT_EQ(d.dictionary, "/d/DATABASEDIR/prog.def");
  EXPECT_EQ(d.toolsLbr, "/d/EXECDIR/tools.lbr");
  EXPECT_EQ(d.programLbr, "/d/EXECDIR/prog.lbr");
  EXPECT_EQ(d.helpFile, "/d/EXECDIR/prog.hlp");
  for (const char* key : kRequired) {
    SCOPED_TRACE(key);
    kttest::writeFile(file, settings(key));
    EXPECT_EQ(toolsReadDirs(file.c_str()), 1) << "missing";
    kttest::writeFile(file, settings("", key));
    EXPECT_EQ(toolsReadDirs(file.c_str()), 1) << "empty";
  }
  // The optional ones may be missing; a value too long is never cut.
  kttest::writeFile(file, settings("").substr(settings("").find("LBRNAME")));
  EXPECT_EQ(toolsReadDirs(file.c_str()), 0);
  kttest::writeFile(file, settings("") + "BTRMAC=" + std::string(260, 'b') + "\n");
  EXPECT_EQ(toolsReadDirs(file.c_str()), 1);
  kttest::writeFile(file, settings("") + "MACRODIR=" + std::string(1023, 'm') + "\n");
  EXPECT_EQ(toolsReadDirs(file.c_str()), 0);
  EXPECT_EQ(toolsReadDirs(dir.file("none.ini").c_str()), 1);
  // The group: at most three characters.
  kttest::writeFile(file, "GROUP=AB\n");
  char group[4] = {};
  EXPECT_EQ(toolsReadGroup(file.c_str(), group, sizeof group), 0);
  EXPECT_STREQ(group, "AB");
  kttest::writeFile(file, "GROUP=ABCD\n");
  EXPECT_EQ(toolsReadGroup(file.c_str(), group, sizeof group), 1);
  kttest::writeFile(file, "OTHER=1\n");
  EXPECT_EQ(toolsReadGroup(file.c_str(), group, sizeof group), 1);
}

class DebugModes : public HostConsole {
 protected:
  // The host's seams lead the DebugBreak switch to the host record.
  void SetUp() override { hostInstallSeams(); }
  void TearDown() override {
    close();
    hostSetRunViaEditor(0);
    mainHost().debugBreakMode = 0;
  }
};

TEST_F(DebugModes, TheDialogSwitchesOneModeAtATime) {
  struct Case {
    int standard, debugBreak;  // before
    const char* keys;
    int answer, standardAfter, breakAfter;
  } cases[] = {
      {0, 0, "Space Enter", 13, 1, 0},
      {0, 0, "Down Space Enter", 13, 0, 1},
      {0, 0, "Space Down Enter", 13, 1, 0},        // the second is off the focus
      {0, 0, "Space Down Space Enter", 13, 0, 0},  // so Space meets the first again
      {0, 0, "Down Space Up Space Enter", 13, 1, 0},
      {1, 0, "Space Enter", 13, 0, 0},
      {1, 0, "Space Down Space Enter", 13, 0, 1},
      {0, 1, "Down Space Enter", 13, 0, 0},
      {0, 1, "Space Esc", 27, 0, 1},
      {1, 1, "Enter", 13, 1, 0},  // the DebugBreak mode is off while the other is on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    hostSetRunViaEditor(c.standard);
    mainHost().debugBreakMode = c.debugBreak;
    open(c.keys);
    EXPECT_EQ(debugModesDialog(), c.answer);
    EXPECT_EQ(hostRunViaEditor(), c.standardAfter);
    EXPECT_EQ(hostDebugBreakMode(), c.breakAfter);
    close();
  }
}

TEST_F(DebugModes, CommandsSwitchTheModesAndSayIt) {
  struct Case {
    int command;
    int standard, debugBreak;  // before
    const char* keys;
    int answer, standardAfter, breakAfter;
  } cases[] = {
      {-10101, 0, 0, "Esc", -10101, 1, 0},
      {-10102, 1, 0, "Esc", -10102, 0, 0},
      {-10103, 0, 0, "Esc", -10103, 0, 1},
      {-10104, 0, 1, "Esc", -10104, 0, 0},
      {9996, 0, 0, "Esc", 9996, 1, 0},
      {9996, 1, 0, "Esc", 9996, 0, 0},
      {10100, 0, 0, "Esc", 10100, 0, 1},
      {10100, 0, 1, "Esc", 10100, 0, 0},
      {10100, 1, 0, "Esc", 10100, 1, 0},  // refused while the standard mode is on
      {9999, 0, 0, "Enter", 9999, 0, 0},
      {9999, 0, 0, "Right Enter", 27, 0, 0},
      {27, 0, 0, "Right Enter", 27, 0, 0},
      {12345, 0, 0, "", 12345, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    hostSetRunViaEditor(c.standard);
    mainHost().debugBreakMode = c.debugBreak;
    open(c.keys);
    EXPECT_EQ(toolsAppCommand(c.command, nullptr), c.answer);
    EXPECT_EQ(hostRunViaEditor(), c.standardAfter);
    EXPECT_EQ(hostDebugBreakMode(), c.breakAfter);
    close();
  }
  // With the debug menu on, 9996 opens the dialog.
  EXPECT_FALSE(toolsSetDebugMenu(true));
  open("Space Enter");
  EXPECT_EQ(toolsAppCommand(9996, nullptr), 9996);
  EXPECT_EQ(hostRunViaEditor(), 1);
  close();
  EXPECT_TRUE(toolsSetDebugMenu(false));
  // The frame's debug hot keys reach the commands through the host.
  open("Esc Esc");
  EXPECT_EQ(hostCommand(-10101, 0, 0), -10101);
  EXPECT_EQ(hostRunViaEditor(), 1);
  EXPECT_EQ(hostCommand(-10103, 0, 0), -10103);
  EXPECT_EQ(hostDebugBreakMode(), 1);
  close();
}

}  // namespace
