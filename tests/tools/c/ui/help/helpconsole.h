// A headless console for the help tests: a key script, the beeps, and the
// message boxes' texts (as UTF-8) taken from the runtime's box hook, each
// box answered with Esc.  HelpRequests adds the record manager and a tools
// folder without help data files, so requests go to the registry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "console/msgbox.h"
#include "files/fssysname.h"
#include "helpdata.h"
#include "kttest.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/help/helplibs.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/toolsdirs.h"

class HelpConsole : public testing::Test {
 protected:
  void TearDown() override { close(); }
  void open(const std::string& keys = "") {
    std::deque<ConScriptItem> script;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(keys, script, bad)) << bad;
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                     std::move(script));
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
    boxes().clear();
    msgSetBoxHook(takeBox);
  }
  void close() {
    if (!backend_) return;
    msgSetBoxHook(nullptr);
    conClose();
    backend_ = nullptr;
  }
  static std::vector<std::string>& boxes() {
    static std::vector<std::string> texts;
    return texts;
  }
  int beeps() const { return backend_->beeps(); }

  HeadlessConsole* backend_ = nullptr;

 private:
  static int takeBox(int flags, const char* text) {
    boxes().push_back(std::to_string(flags) + ":" + fsCpToUtf8(text, cpKtOem));
    return 27;
  }
};

class HelpRequests : public HelpConsole {
 protected:
  static void SetUpTestSuite() { helpDataTakeRecordManager(); }
  static void TearDownTestSuite() { helpDataDropRecordManager(); }
  void SetUp() override {
    ASSERT_EQ(toolsSetFolder(ToolsFolder::tool, dir.path().c_str()), 0);
    toolsDirSetTool();
    helpCtxSet(nullptr, 0);
  }
  void TearDown() override {
    HelpConsole::TearDown();
    helpRemoveLibraries();
    helpCtxSet(nullptr, 0);
    toolsDirRestore();
  }

  kttest::TempDir dir;
};
