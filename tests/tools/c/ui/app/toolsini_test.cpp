// The tools settings read from real "kttools.ini" files, the print part
// compared field by field, and the editor entries' answers without a
// screen, in server mode and with a graphical editor put in the seam.
#include "ui/tools/toolsini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "edit/front/conedit.h"
#include "kttest.h"
#include "ui/app/editoropen.h"
#include "ui/app/printsettings.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

// Checks the settings reader and the editor entries by giving them prepared state and reading the
// results. Settings cases write an ini file, load it and compare the record's fields; print
// settings are changed one at a time and compared with the base. Editor cases swap the console,
// the message box and the host and graphical hooks for fakes, which log into shared lists. Much of
// this state is process-wide, so it has to be put back when a test ends.
struct SettingsFile : testing::Test {
  ToolsSettings read(const std::string& text) {
    const std::string name = dir.file("kttools.ini");
    kttest::writeFile(name, text);
    // Cleared first, because the record is shared by the whole process and a value from the
    // previous case would otherwise pass for one read from this text.
    toolsSettings() = ToolsSettings{};
    toolsSettingsInit(name.c_str());
    return toolsSettings();
  }
  void TearDown() override {
    toolsSettings() = ToolsSettings{};
    // Loading RESDIR and HELPDIR also sets these two folders, so resetting the record alone would
    // leave them behind.
    toolsSetResDir("");
    toolsSetHelpDir("");
  }
  kttest::TempDir dir;
};

TEST_F(SettingsFile, PictureLimitsKeepTheDefaultOutOfRange) {
  struct Case {
    const char* text;
    int32_t size, count;
  };
  // The size is given in units of 1024 bytes: 20 becomes 20 * 1024 = 20480 and 3000 becomes
  // 3072000, while 4000 is too big and falls back to 512000. The count takes 1 to 50. Reading
  // stops at the first character that does not belong to a number, so 7x gives 7, and abc gives
  // nothing usable and keeps 10.
  const Case cases[] = {
      {"", 512000, 10},
      {"MAXPICTURESIZE=20\n", 20480, 10},
      {"MAXPICTURESIZE=4000\n", 512000, 10},
      {"MAXPICTURESIZE=3000\n", 3072000, 10},
      {"MAXPICTURESIZE=1\n", 1024, 10},
      {"MAXPICTURESIZE=0\n", 512000, 10},
      {"MAXPICTURESIZE=-20\n", 512000, 10},
      {"MAXPICTURESIZE=99999999999999\n", 512000, 10},
      {"MAXPICTURECOUNT=0\n", 512000, 10},
      {"MAXPICTURECOUNT=1\n", 512000, 1},
      {"MAXPICTURECOUNT=50\n", 512000, 50},
      {"MAXPICTURECOUNT=51\n", 512000, 10},
      {"MAXPICTURECOUNT=7x\n", 512000, 7},
      {"MAXPICTURECOUNT=abc\n", 512000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ToolsSettings s = read(c.text);
    EXPECT_EQ(s.maxPictureSize, c.size);
    EXPECT_EQ(s.maxPictureCount, c.count);
  }
}

TEST_F(SettingsFile, EveryKeyReachesItsField) {
  const ToolsSettings s = read(
      "ADDTOOLSICONINSCROLL=1\nSHOWSTATUSBARWORKMODE=2\nSHOWSTATUSBARTRACEMODE=3\n"
      "SELECTFILEFOLDERDLGMODE=4\nSHOWSTATUSBARNOTIFY=5\nUSENOTIFYHISTORY=6\n"
      "USENOTIFYSILENTMODE=7\nDEFAULTNOTIFYTIMEOUT=-8\nMAXNOTIFYHISTORYSIZE=9\n"
      "USEFILEHISTORY=10\nMAXFILEHISTORYSIZE=11\nUSEHOMEDIRMODE=12\nRESDIR=/opt/res\n"
      "HELPDIR=/opt/help\nUSEDELAYEDTREE=13\nEXTERNALPICTUREVIEWER=/usr/bin/feh\n"
      "EXTERNALPICTUREMODE=14\nUNKNOWNKEY=99\n");
  // Same order as expected below; the file gives each key a different number, so two keys that
  // swapped fields would show up.
  const int32_t numbers[] = {
      s.addToolsIconInScroll,    s.showStatusBarWorkMode, s.showStatusBarTraceMode,
      s.selectFileFolderDlgMode, s.showStatusBarNotify,   s.useNotifyHistory,
      s.useNotifySilentMode,     s.defaultNotifyTimeout,  s.maxNotifyHistorySize,
      s.useFileHistory,          s.maxFileHistorySize,    s.useHomeDirMode,
      s.useDelayedTree,          s.externalPictureMode};
  const int32_t expected[] = {1, 2, 3, 4, 5, 6, 7, -8, 9, 10, 11, 12, 13, 14};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(numbers[i], expected[i]) << i;
  EXPECT_STREQ(s.resDir, "/opt/res");
  EXPECT_STREQ(s.helpDir, "/opt/help");
  EXPECT_STREQ(s.externalPictureViewer, "/usr/bin/feh");
  EXPECT_STREQ(toolsFolder(ToolsFolder::res), "/opt/res");
  EXPECT_STREQ(toolsFolder(ToolsFolder::help), "/opt/help");
}

TEST_F(SettingsFile, LongTextsAreCutTo259) {
  const std::string longText(300, 'v');
  const ToolsSettings s = read("EXTERNALPICTUREVIEWER=" + longText + "\n");
  // The string is built up to the first zero, so equality also shows that the cut text is
  // terminated.
  EXPECT_EQ(std::string(s.externalPictureViewer), longText.substr(0, 259));
}

TEST_F(SettingsFile, AMissingFileLeavesTheDefaults) {
  toolsSettings() = ToolsSettings{};
  // Differs from the default of 0, so it survives only if a missing file does not clear the
  // record.
  toolsSettings().useFileHistory = 3;
  EXPECT_EQ(toolsSettingsInit(dir.file("absent.ini").c_str()), 0);
  EXPECT_EQ(toolsSettings().maxPictureSize, kToolsDefaultPictureSize);
  EXPECT_EQ(toolsSettings().maxPictureCount, kToolsDefaultPictureCount);
  EXPECT_EQ(toolsSettings().useFileHistory, 3);
}

// A record of the caller's own: the process-wide record and the folders
// stay as they were.
TEST_F(SettingsFile, ReadingIntoACallersRecord) {
  const std::string name = dir.file("other.ini");
  kttest::writeFile(name, "USEFILEHISTORY=1\nRESDIR=/elsewhere\nMAXPICTURECOUNT=5\n");
  toolsSettings() = ToolsSettings{};
  ToolsSettings mine{};
  EXPECT_EQ(toolsIniRead(name.c_str(), &mine), 0);
  EXPECT_EQ(mine.useFileHistory, 1);
  EXPECT_EQ(mine.maxPictureCount, 5);
  EXPECT_STREQ(mine.resDir, "/elsewhere");
  EXPECT_EQ(toolsSettings().useFileHistory, 0);
  // RESDIR reached mine only: toolsIniRead fills the record it is given, and passing the folders
  // on is left to toolsSettingsInit.
  EXPECT_STREQ(toolsFolder(ToolsFolder::res), "");
}

// Each field changed once, and a text changed only after its terminating
// zero: every one differs.
TEST(ToolsCfgDiffers, EachFieldCounts) {
  const PrintSettings saved = printSettingsSave();
  PrintSettings base{};
  printSettings() = base;
  EXPECT_EQ(toolsCfgDiffers(base), 0);
  using Change = void (*)(PrintSettings&);
  // The base is all zeros, so its texts are empty. Writing externalEditor[70] or the last byte of
  // device leaves them empty as strings, and only a comparison of the whole arrays notices the
  // change.
  const Change changes[] = {
      [](PrintSettings& s) { s.copiesAcross = 2; },
      [](PrintSettings& s) { s.formFeed = 88; },
      [](PrintSettings& s) { s.device[0] = 'X'; },
      [](PrintSettings& s) { s.device[sizeof s.device - 1] = 'X'; },
      [](PrintSettings& s) { s.initPreset[3] = 'p'; },
      [](PrintSettings& s) { s.initSequence[100] = 'q'; },
      [](PrintSettings& s) { s.externalEditor[0] = 'e'; },
      [](PrintSettings& s) { s.externalEditor[70] = 'e'; },
      [](PrintSettings& s) { s.externalArgument = 65; },
      [](PrintSettings& s) { s.bannerFolder[160] = 'b'; },
      [](PrintSettings& s) { s.bannerName[0] = 'n'; },
      [](PrintSettings& s) { s.bannerName[150] = 'n'; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    PrintSettings other = base;
    changes[i](other);
    EXPECT_EQ(toolsCfgDiffers(other), 1) << "change " << i;
  }
  printSettingsRestore(saved);
}

// The editor entries.
int serverOn() { return 1; }

// Stands in for the graphical editor: editLoop only notes its file name and answers 42, a value
// the test can recognise as coming from here. opened is static because release deletes the object
// before the test looks.
struct FakeGraphical : TKTLEditor {
  int editLoop() override {
    opened = fileName_ ? fileName_ : "";
    return 42;
  }
  const char* currentFileName() override { return fileName_; }
  static inline std::string opened;
};

std::vector<std::string> calls;
TKTLEditor* giveGraphical() { return new FakeGraphical; }
TKTLEditor* noGraphical() { return nullptr; }
void release(TKTLEditor* e) {
  calls.push_back("release");
  delete e;
}
void start(int graphical) { calls.push_back("start " + std::to_string(graphical)); }
void stop() { calls.push_back("stop"); }
std::vector<std::string> boxes;
int keepBox(int, const char* text) {
  boxes.push_back(text);
  return 27;
}
int findModule(const char* name, const char*, char* path, std::size_t size) {
  std::snprintf(path, size, "/macros/%s.mac", name);
  return 1;
}

struct EditorEntries : testing::Test {
  void SetUp() override {
    seams = editorGraphicalSeams;
    editorGraphicalSeams = {giveGraphical, release, start, stop};
    calls.clear();
    boxes.clear();
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
    conOpen(-1);
    oldBox = msgSetBoxHook(keepBox);
  }
  void TearDown() override {
    // editorSetGraphical changes the flag only in server mode, so server mode is faked while the
    // flag is switched off, and the real answer is put back after that. The other order would
    // leave the flag on for later tests.
    appServerMode = serverOn;
    editorSetGraphical(0);
    appServerMode = oldServer;
    hostFindMacro = oldFind;
    editorGraphicalSeams = seams;
    msgSetBoxHook(oldBox);
    uiSetSilent(0);
    conClose();
  }
  int open(const char* name) {
    return editorOpenEx(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0,
                        nullptr);
  }
  EditorGraphicalSeams seams{};
  MsgBoxFn oldBox = nullptr;
  int (*oldServer)() = appServerMode;
  decltype(hostFindMacro) oldFind = hostFindMacro;
};

TEST_F(EditorEntries, TheGraphicalFlagIsOnlyForServerMode) {
  // The answer is the flag's previous value: the first call is ignored outside server mode, the
  // second switches the flag on but still reports 0, and the third reports 1.
  EXPECT_EQ(editorSetGraphical(1), 0);
  appServerMode = serverOn;
  EXPECT_EQ(editorSetGraphical(1), 0);  // it stayed off
  EXPECT_EQ(editorSetGraphical(1), 1);
}

TEST_F(EditorEntries, TheGraphicalEditorRunsTheModuleByItsFullName) {
  appServerMode = serverOn;
  hostFindMacro = findModule;
  editorSetGraphical(1);
  EXPECT_EQ(open("acct"), 42);
  EXPECT_EQ(FakeGraphical::opened, "/macros/acct.mac");
  // The editor is released before stop runs, and the 42 of editLoop has come through unchanged.
  EXPECT_EQ(calls, (std::vector<std::string>{"start 1", "release", "stop"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorEntries, AnswersWithoutAnEditor) {
  // Without a graphical editor in server mode: the message, then -1.
  appServerMode = serverOn;
  editorSetGraphical(1);
  editorGraphicalSeams.get = noGraphical;
  EXPECT_EQ(open("acct.mac"), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("acct.mac"), std::string::npos);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(editorRunFile(0, 0, "acct.mac"), -1);
  // Screen output off: 0 before anything else.
  boxes.clear();
  // The get hook still gives no editor here, so empty boxes show that the silent check comes
  // before the editor is asked for.
  uiSetSilent(1);
  EXPECT_EQ(open("acct.mac"), 0);
  EXPECT_EQ(editorOpenErrors("acct.mac", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(editorRunFile(0, 0, "acct.mac"), 0);
  EXPECT_EQ(editorViewFileMode("acct.mac", 0, 0), 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
