// The editor library's binding over the test library (libtextdesk.so in a
// folder of its own, reached through KTEXEDIR): the entries it insists on,
// the tag-line pair, the order of its calls, the operations and the
// library's commands; every failure leaves the library unloaded.
#include "edit/remote/sedlib.h"

#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "os/osmodule.h"

namespace {

class SedBinding : public testing::Test {
 protected:
  void SetUp() override { kttest::writeFile(log_, ""); }
  ~SedBinding() override { sedFree(kSedNoBinding); }
  // The calls logged since the last look.
  std::string calls() {
    const std::string text = kttest::readFile(log_);
    kttest::writeFile(log_, "");
    return text;
  }
  static bool loaded() {
    void* lib = osModuleFindLoaded("textdesk.dll");
    if (lib) osModuleFree(lib);
    return lib != nullptr;
  }
  static int command(int32_t binding, int32_t code, bool foreign = false) {
    auto fn = reinterpret_cast<int (*)(int32_t, int)>(
        osModuleSymbol(sedBinding(binding)->library, "KTSedFake_Command"));
    return fn(code, foreign ? 1 : 0);
  }
  static int updateState(int32_t binding, int32_t code) {
    auto fn = reinterpret_cast<int (*)(int32_t)>(
        osModuleSymbol(sedBinding(binding)->library, "KTSedFake_UpdateState"));
    return fn(code);
  }

  kttest::TempDir dir_;
  std::string log_ = dir_.file("log");
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_SED_FAKE_DIR};
  kttest::ScopedEnv logEnv_{"KTSED_FAKE_LOG", log_.c_str()};
};

TEST_F(SedBinding, AbsentLibrary) {
  kttest::ScopedEnv nowhere("KTEXEDIR", dir_.path().c_str());
  EXPECT_EQ(sedCreate(0), kSedNoBinding);
  EXPECT_EQ(sedError(), "the editor library libtextdesk.so is absent");
  EXPECT_EQ(sedBindingCount(), 0);
}

// A library without any one of the required entries is unloaded before any
// of them is called.
TEST_F(SedBinding, EveryRequiredEntryInsistedOn) {
  for (int e = 0; e < kSedRequiredEntries; ++e) {
    SCOPED_TRACE(sedEntryName(e));
    kttest::ScopedEnv omit("KTSED_FAKE_OMIT", sedEntryName(e));
    EXPECT_EQ(sedCreate(0), kSedNoBinding);
    EXPECT_EQ(sedError(), std::string("the editor library lacks ") + sedEntryName(e));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(sedBindingCount(), 0);
    EXPECT_FALSE(loaded());
  }
}

// The tag-line entries are taken only together; without them command 302
// reads no line.
TEST_F(SedBinding, TagLineEntriesOnlyAsAPair) {
  kttest::ScopedEnv line("KTSED_FAKE_TAGLINE", "{{DESIGNER_INFO form=1}}");
  struct Case {
    const char* omit;
    bool pair;
  };
  const Case cases[] = {{"", true},
                        {"KTSed_FreeTagLine", false},
                        {"KTSed_GetTagLineFromFile", false},
                        {"KTSed_GetTagLineFromFile KTSed_FreeTagLine", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.omit);
    kttest::ScopedEnv omit("KTSED_FAKE_OMIT", c.omit);
    const int32_t h = sedCreate(0);
    ASSERT_NE(h, kSedNoBinding);
    EXPECT_EQ(sedBinding(h)->entries[kSedGetTagLineFromFile] != nullptr, c.pair);
    EXPECT_EQ(sedBinding(h)->entries[kSedFreeTagLine] != nullptr, c.pair);
    calls();
    EXPECT_EQ(command(h, 302), 1);
    if (c.pair)
      EXPECT_EQ(calls(),
                "KTSed_GetTagLineFromFile {{DESIGNER_INFO\nKTSed_SaveAllFiles\n"
                "KTSed_DisableAllFrames\nKTSed_EnableAllFrames\nKTSed_FreeTagLine\n");
    else
      EXPECT_EQ(calls(), "");
    sedFree(h);
  }
}

TEST_F(SedBinding, CreateCallsInOrder) {
  const std::string start =
      "KTSed_LoadEditor\nKTSed_InitInstance\nKTSed_LoadMenu ktextt.lbr RUNKTL <runktl>\n";
  const std::string rest =
      "KTSed_EnableMenuItem 201 0\nKTSed_EnableMenuItem 202 0\n"
      "KTSed_SetCommandProc 0\nKTSed_SetUpdateStateProc 0\nKTSed_SetNotifyProc 0\n";
  int32_t h = sedCreate(0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(calls(), start + rest);
  sedFree(h);
  EXPECT_EQ(calls(), "KTSed_ExitInstance\nKTSed_UnloadEditor\n");
  EXPECT_FALSE(loaded());
  // The compile item goes off with the flag.
  h = sedCreate(1);
  EXPECT_EQ(calls(), start + "KTSed_EnableMenuItem 103 0\n" + rest);
  // Handles are table slots: a second binding takes the next, a freed slot
  // is taken again.
  EXPECT_EQ(sedCreate(0), 1);
  sedFree(0);
  EXPECT_EQ(sedBinding(0), nullptr);
  EXPECT_FALSE(sedOp(0, kSedOpSaveAll, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(sedCreate(0), 0);
  EXPECT_EQ(sedBindingCount(), 2);
  calls();
  sedFree(kSedNoBinding);
  EXPECT_EQ(sedBindingCount(), 0);
  EXPECT_EQ(calls(),
            "KTSed_ExitInstance\nKTSed_UnloadEditor\nKTSed_ExitInstance\nKTSed_UnloadEditor\n");
  EXPECT_FALSE(loaded());
}

// An entry answering false ends the binding with what it made undone.
TEST_F(SedBinding, FalseAnswersUndone) {
  struct Case {
    const char* entry;
    const char* error;
    const char* calls;
  };
  const Case cases[] = {
      {"KTSed_LoadEditor", "KTSed_LoadEditor answered false", "KTSed_LoadEditor\n"},
      {"KTSed_InitInstance", "KTSed_InitInstance answered false",
       "KTSed_LoadEditor\nKTSed_InitInstance\nKTSed_UnloadEditor\n"},
      // No menu, and no windows-mode runtime loaded to take it from.
      {"KTSed_LoadMenu", "the editor library gave no run menu",
       "KTSed_LoadEditor\nKTSed_InitInstance\nKTSed_LoadMenu ktextt.lbr RUNKTL <runktl>\n"
       "KTSed_ExitInstance\nKTSed_UnloadEditor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    kttest::ScopedEnv no("KTSED_FAKE_FALSE", c.entry);
    EXPECT_EQ(sedCreate(0), kSedNoBinding);
    EXPECT_EQ(sedError(), c.error);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(sedBindingCount(), 0);
    EXPECT_FALSE(loaded());
  }
}

TEST_F(SedBinding, Operations) {
  const int32_t h = sedCreate(0);
  ASSERT_NE(h, kSedNoBinding);
  calls();
  struct Case {
    int op;
    int32_t argument;
    const char* text;
    const char* text2;
    bool done;
    const char* calls;
    const char* answer;
  };
  const Case cases[] = {
      {kSedOpShow, 0, "", "", true, "KTSed_GetFrameCount\nKTSed_NewFrame\n", ""},
      {kSedOpCurrentFile, 0, "", "", false, "KTSed_CurrentFileName\n", ""},
      {kSedOpBeginModal, 0, "", "", true, "KTSed_DisableAllFrames\n", ""},
      {kSedOpLoadFile, 1, "/w/a.mac", "", true, "KTSed_LoadFile /w/a.mac 1\n", ""},
      {kSedOpCurrentFile, 0, "", "", true, "KTSed_CurrentFileName\n", "/w/a.mac"},
      {kSedOpShow, 0, "", "", true, "KTSed_GetFrameCount\nKTSed_BringToFront\n", ""},
      {kSedOpSaveAll, 0, "", "", true, "KTSed_SaveAllFiles\n", ""},
      {kSedOpReloadAll, 0, "", "", true, "KTSed_ReloadAllFiles\n", ""},
      {kSedOpAddError, 3 << 16 | 7, "/w/a.mac", "E7 missing END", true,
       "KTSed_AddError /w/a.mac 3 7 E7 missing END\n"
       "KTSed_EnableMenuItem 201 1\nKTSed_EnableMenuItem 202 1\n",
       ""},
      {kSedOpShowErrors, 0, "", "", true, "KTSed_ViewOutput\nKTSed_GotoError 0\n", ""},
      {kSedOpRemoveErrors, 0, "", "", true,
       "KTSed_RemoveAllErrors\nKTSed_EnableMenuItem 201 0\nKTSed_EnableMenuItem 202 0\n", ""},
      {kSedOpEndModal, 0, "", "", true, "KTSed_EnableAllFrames\n", ""},
      {12, 0, "", "", false, "", ""},
      {-1, 0, "", "", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    SedAnswer answer;
    EXPECT_EQ(sedOp(h, c.op, c.argument, c.text, c.text2, &answer), c.done);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(answer.text, c.answer);
    if (c.op == kSedOpBeginModal || c.op == kSedOpEndModal) {
      EXPECT_EQ(sedBinding(h)->modal, c.op == kSedOpBeginModal);
    }
  }
  {
    kttest::ScopedEnv no("KTSED_FAKE_FALSE", "KTSed_LoadFile KTSed_SaveAllFiles");
    EXPECT_FALSE(sedOp(h, kSedOpLoadFile, 0, "b", nullptr, nullptr));
    EXPECT_FALSE(sedOp(h, kSedOpSaveAll, 0, nullptr, nullptr, nullptr));
  }
  // A name the program keeps in OEM reaches the library in ANSI.
  calls();
  EXPECT_TRUE(sedOp(h, kSedOpLoadFile, 0, kttest::iconvFromUtf8("CP866", "/w/счёт").c_str(),
                    nullptr, nullptr));
  EXPECT_EQ(calls(), "KTSed_LoadFile " + kttest::iconvFromUtf8("CP1251", "/w/счёт") + " 0\n");
  // Operation 0 makes another binding, operation 1 frees one.
  SedAnswer made;
  EXPECT_TRUE(sedOp(kSedNoBinding, kSedOpCreate, kSedCompileOff, nullptr, nullptr, &made));
  EXPECT_EQ(made.handle, 1);
  EXPECT_NE(calls().find("KTSed_EnableMenuItem 103 0\n"), std::string::npos);
  EXPECT_TRUE(sedOp(made.handle, kSedOpFree, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(sedBinding(made.handle), nullptr);
  EXPECT_FALSE(sedOp(made.handle, kSedOpFree, 0, nullptr, nullptr, nullptr));
}

// The library's commands: only those of its own run menu are taken; with
// no editor object bound the runs and the designer do nothing between the
// library's own steps.
TEST_F(SedBinding, CommandsOfTheRunMenu) {
  const int32_t h = sedCreate(0);
  ASSERT_NE(h, kSedNoBinding);
  calls();
  EXPECT_EQ(command(h, 101, true), 0);
  EXPECT_EQ(command(h, 999), 0);
  EXPECT_EQ(calls(), "");
  EXPECT_EQ(command(h, 103), 1);
  EXPECT_EQ(calls(),
            "KTSed_SaveAllFiles\nKTSed_RemoveAllErrors\nKTSed_EnableMenuItem 201 0\n"
            "KTSed_EnableMenuItem 202 0\nKTSed_DisableAllFrames\nKTSed_CurrentFileName\n"
            "KTSed_EnableAllFrames\n");
  EXPECT_EQ(command(h, 301), 1);
  EXPECT_EQ(calls(), "KTSed_SaveAllFiles\nKTSed_DisableAllFrames\nKTSed_EnableAllFrames\n");
  // No tag line in the file: nothing else happens.
  EXPECT_EQ(command(h, 302), 1);
  EXPECT_EQ(calls(), "KTSed_GetTagLineFromFile {{DESIGNER_INFO\n");
  for (int32_t code : {101, 102, 103, 104, 201, 202}) EXPECT_EQ(updateState(h, code), 1) << code;
  for (int32_t code : {100, 105, 203, 301, 302}) EXPECT_EQ(updateState(h, code), 0) << code;
}

}  // namespace
