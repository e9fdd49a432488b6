// The trace hot keys without the trace library, the custom switch and the
// script host's key commands.
#include "ui/app/tracehotkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/con/coninput.h"
#include "ui/hostseam.h"

namespace {

// Presses hot keys by calling traceHotKey directly, with the modifier flags set beforehand, and
// checks the return value, the consumed flag, the boxes and the script commands. The fixture's
// hooks write boxes and commands into the two lists here; the hooks are plain functions, so the
// lists live outside the fixture.
std::vector<std::string> shown;
std::vector<int> commands;

class TraceHotKeys : public testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    commands.clear();
    box_ = msgSetBoxHook([](int, const char* text) {
      shown.push_back(text);
      return 27;
    });
    command_ = hostCommand;
    hostCommand = [](int command, intptr_t, intptr_t) {
      commands.push_back(command);
      return 0;
    };
    // Reading the flag also clears it, so this drops a key left consumed by an earlier test.
    hotKeyConsumed();
  }
  void TearDown() override {
    msgSetBoxHook(box_);
    hostCommand = command_;
    traceSetSwitchProc(nullptr);
    keyCommandsEnable(false);
    conSetModFlags(0);
  }

 private:
  MsgBoxFn box_ = nullptr;
  int (*command_)(int, intptr_t, intptr_t) = nullptr;
};

TEST_F(TraceHotKeys, WithoutTheLibraryTracingIsNotAvailableAndTheKeyIsConsumed) {
  const std::string unavailable = cp866Lit("Трассировка не доступна").data();
  const std::string alreadyOff = cp866Lit("Трассировка уже выключена").data();
  conSetModFlags(kConModCtrl | kConModAlt);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(traceHotKey(276), 0);
    EXPECT_TRUE(hotKeyConsumed());
    EXPECT_FALSE(hotKeyConsumed());
  }
  EXPECT_EQ(traceHotKey(277), 0);
  EXPECT_TRUE(hotKeyConsumed());
  EXPECT_EQ(shown, (std::vector<std::string>{unavailable, unavailable, alreadyOff}));
}

TEST_F(TraceHotKeys, WithoutCtrlTheKeysAreNotHotKeys) {
  conSetModFlags(kConModAlt);
  traceHotKey(276);
  traceHotKey(277);
  EXPECT_FALSE(hotKeyConsumed());
  EXPECT_TRUE(shown.empty());
}

TEST_F(TraceHotKeys, ACustomSwitchReplacesTheBuiltInOne) {
  traceSetSwitchProc([](int key) { return key + 1; });
  conSetModFlags(kConModCtrl);
  EXPECT_EQ(traceHotKey(276), 277);
  EXPECT_TRUE(hotKeyConsumed());
  // Key 277 answers 0 and not the 278 the custom switch would return, so only 276 gets its result
  // from it.
  EXPECT_EQ(traceHotKey(277), 0);
  EXPECT_TRUE(hotKeyConsumed());
  EXPECT_TRUE(shown.empty());
}

TEST_F(TraceHotKeys, BracketKeysBecomeScriptCommandsOnlyWhenEnabled) {
  conSetModFlags(kConModAlt);
  traceHotKey(282);
  EXPECT_TRUE(commands.empty());
  keyCommandsEnable(true);
  traceHotKey(282);
  traceHotKey(283);
  // Each key has two commands: with Alt alone 282 gives -10103 and 283 gives -10104, and adding
  // Ctrl turns them into -10101 and -10102.
  conSetModFlags(kConModAlt | kConModCtrl);
  traceHotKey(282);
  traceHotKey(283);
  EXPECT_EQ(commands, (std::vector<int>{-10103, -10104, -10101, -10102}));
  EXPECT_FALSE(hotKeyConsumed());
}

}  // namespace
