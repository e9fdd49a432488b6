// condemo's editor-binding commands as a user runs them: the library found
// only through KTEXEDIR, the calls it prints, the wait loop of a remote
// editor on the headless console (ended by a confirmed Ctrl-Break), and
// the form designer started from PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

class CondemoSed : public testing::Test {
 protected:
  int condemo(std::vector<std::string> args, const std::string& keys = "") {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    out_.clear();
    return kttest::runProgram(args, &out_, dir_.path());
  }
  std::string dump() const { return kttest::readFile(dir_.file("dump")); }

  kttest::TempDir dir_;
  std::string out_;
  const std::string created_ =
      "KTSed_LoadEditor\nKTSed_InitInstance\nKTSed_LoadMenu ktextt.lbr RUNKTL <runktl>\n"
      "KTSed_EnableMenuItem 201 0\nKTSed_EnableMenuItem 202 0\nKTSed_SetCommandProc 0\n"
      "KTSed_SetUpdateStateProc 0\nKTSed_SetNotifyProc 0\n";
  const std::string freed_ = "KTSed_ExitInstance\nKTSed_UnloadEditor\n";
};

TEST_F(CondemoSed, CreateFindsTheLibraryOnlyThroughItsFolder) {
  {
    // A library in the current folder is never taken.
    kttest::ScopedEnv none("KTEXEDIR", nullptr);
    const std::string lib = std::string(KT_SED_FAKE_DIR) + "/libtextdesk.so";
    kttest::writeFile(dir_.file("libtextdesk.so"), kttest::readFile(lib));
    EXPECT_EQ(condemo({"sed-create"}), 1);
    EXPECT_EQ(out_, "the editor library libtextdesk.so is absent\n");
  }
  kttest::ScopedEnv exeDir("KTEXEDIR", KT_SED_FAKE_DIR);
  EXPECT_EQ(condemo({"sed-create"}), 0);
  EXPECT_EQ(out_, created_ + freed_);
  {
    kttest::ScopedEnv omit("KTSED_FAKE_OMIT", "KTSed_FreeTagLine");
    EXPECT_EQ(condemo({"sed-create"}), 0);
  }
  {
    kttest::ScopedEnv omit("KTSED_FAKE_OMIT", "KTSed_AddError");
    EXPECT_EQ(condemo({"sed-create"}), 1);
    EXPECT_EQ(out_, "the editor library lacks KTSed_AddError\n");
  }
}

TEST_F(CondemoSed, OperationsAndBodies) {
  kttest::ScopedEnv exeDir("KTEXEDIR", KT_SED_FAKE_DIR);
  EXPECT_EQ(condemo({"sed-op", "9", "0x30007", "a.mac", "'E7 нет END'"}), 0);
  EXPECT_EQ(out_,
            created_ + "KTSed_AddError a.mac 3 7 " + kttest::iconvFromUtf8("CP866", "E7 нет END") +
                "\nKTSed_EnableMenuItem 201 1\nKTSed_EnableMenuItem 202 1\nanswer 1\n" + freed_);
  EXPECT_EQ(condemo({"sed-op", "7", "0", ""}), 0);
  EXPECT_EQ(out_, created_ + "KTSed_CurrentFileName\nanswer 0\n" + freed_);
  EXPECT_EQ(condemo({"sed-encode", "9", "0x30007", "2", "a.mac", "E7 x"}), 0);
  // op, argument, handle, the file, the message.
  EXPECT_EQ(out_,
            "09"
            "07000300"
            "02000000"
            "612e6d616300"
            "4537207800"
            "\n");
  EXPECT_EQ(condemo({"sed-encode", "4", "1", "258", "'ф'"}), 0);
  EXPECT_EQ(out_,
            "04"
            "01000000"
            "02010000"
            "e400"
            "\n");
}

// The wait loop runs while the library shows the file; a confirmed
// Ctrl-Break ends it, a refused one does not.
TEST_F(CondemoSed, WaitLoop) {
  kttest::ScopedEnv exeDir("KTEXEDIR", KT_SED_FAKE_DIR);
  const std::string f = dir_.file("f.mac");
  kttest::writeFile(f, "x\r\n");
  const std::string created = created_.substr(0, created_.find("KTSed_EnableMenuItem 201")) +
                              "KTSed_EnableMenuItem 103 0\n" +
                              created_.substr(created_.find("KTSed_EnableMenuItem 201"));
  EXPECT_EQ(condemo({"sed-edit", f}, "Break Tick(500) \"д\""), 0) << dump();
  EXPECT_EQ(out_, created + "KTSed_DisableAllFrames\nKTSed_LoadFile " + f +
                      " 0\nKTSed_EnableAllFrames\n" + freed_ + "result 0\n");
  EXPECT_EQ(condemo({"sed-edit", f}, "\"x\" Enter Break Tick(500) \"н\""), 97);
  EXPECT_NE(dump().find("│ Выполняется программа │"), std::string::npos) << dump();
  EXPECT_NE(dump().find(" Ctrl-Break - Прервать"), std::string::npos) << dump();
  // Nothing to show: no wait.
  EXPECT_EQ(condemo({"sed-edit", dir_.file("absent.mac")}), 0);
  EXPECT_EQ(out_,
            created + "KTSed_DisableAllFrames\nKTSed_EnableAllFrames\n" + freed_ + "result -1\n");
  // Errors without a file are sent, then shown.
  EXPECT_EQ(condemo({"sed-edit", "--errors"}, "Break Tick(500) \"д\""), 0) << dump();
  EXPECT_EQ(out_, created +
                      "KTSed_DisableAllFrames\n"
                      "KTSed_AddError a.mac 3 7  missing END\n"
                      "KTSed_EnableMenuItem 201 1\nKTSed_EnableMenuItem 202 1\n"
                      "KTSed_AddError b.mac 10 1  unknown name\n"
                      "KTSed_EnableMenuItem 201 1\nKTSed_EnableMenuItem 202 1\n"
                      "KTSed_ViewOutput\nKTSed_GotoError 0\nKTSed_EnableAllFrames\n" +
                      freed_ + "result 0\n");
}

// "Formwright.exe" is started along PATH with the designer handle; there is
// no window to give a text to.
TEST_F(CondemoSed, DesignerStartedFromPath) {
  const std::string bin = dir_.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  kttest::ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  EXPECT_EQ(condemo({"designer"}), 1);
  EXPECT_EQ(out_, "no designer\n");
  const std::string program = bin + "/Formwright.exe";
  kttest::writeFile(program, "#!/bin/sh\necho \"$@\" > \"$0.args\"\nexit 4\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  EXPECT_EQ(condemo({"designer"}), 0);
  EXPECT_EQ(out_, "designer 4\n");
  EXPECT_EQ(kttest::readFile(program + ".args"), "/ed:0\n");
  EXPECT_EQ(condemo({"designer", "--send", "{{DESIGNER_INFO}}"}), 0);
  EXPECT_EQ(out_, "designer (not reached) 4\n");
}

}  // namespace
