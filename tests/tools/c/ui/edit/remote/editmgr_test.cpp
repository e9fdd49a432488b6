// The edit manager's nesting and its requests over a recording terminal
// channel, the table the terminal calls back through, and the global
// editor of a server-mode application.
#include "edit/remote/editmgr.h"

#include <gtest/gtest.h>

#include <string>

#include "edit/remote/designer.h"
#include "edit/remote/globaleditor.h"
#include "kttest.h"
#include "remotelink.h"
#include "ui/dialog/cwinex.h"
#include "ui/hostseam.h"
#include "ui/msg/msghandler.h"

namespace {

using namespace std::string_literals;

int serverMode() { return 1; }
const char* macroPath() { return "/m;/n"; }

std::string body201(int kind, int32_t value, const std::string& texts) {
  return std::string(1, static_cast<char>(kind)) + le32(static_cast<uint32_t>(value)) + texts;
}

int32_t asyncCall(TermAsyncFn handler, const std::string& body) {
  unsigned char reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  handler(201, body.data(), body.size(), reply);
  return sedGetI32(reply);
}

TEST(EditManager, NestedStartsAndStopsSendNothingHere) {
  EXPECT_FALSE(edmStart(true));
  EXPECT_FALSE(edmStart(false));
  EXPECT_EQ(edmLevel(), 2);
  edmStop();
  edmStop();
  edmStop();
  EXPECT_EQ(edmLevel(), 0);
}

// Only the first start and the last stop talk to the terminal.
TEST(EditManager, FirstStartAndLastStopTalk) {
  RemoteLink link;
  const std::string name = edmAppName();
  EXPECT_EQ(name, "ui_edit_remote_test");
  EXPECT_TRUE(edmStart(false));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].procedure, 201);
  EXPECT_EQ(link.sent[0].module, "KTEXTT");
  EXPECT_EQ(link.sent[0].body, body201(1, 0, name + "\0"s));
  EXPECT_EQ(link.tables.count("EDITMGR_ASYNC_TABLE"), 1u);
  EXPECT_TRUE(edmStart(true));
  edmStop();
  EXPECT_EQ(link.sent.size(), 1u);
  edmStop();
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].body, body201(2, 0, ""));
  EXPECT_EQ(link.tables.count("EDITMGR_ASYNC_TABLE"), 0u);
  edmStop();
  EXPECT_EQ(link.sent.size(), 2u);
}

TEST(EditManager, StartFlagsAndRefusals) {
  const char* (*keptPath)() = hostMacroPath;
  {
    // No terminal, with the run menu: the request goes out and fails.
    RemoteLink link(false);
    link.answer = nullptr;
    EXPECT_FALSE(edmStart(true));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].body, body201(1, 0x1001, edmAppName() + "\0"s));
    EXPECT_TRUE(link.tables.empty());
    edmStop();
    EXPECT_EQ(link.sent.size(), 1u);
    // Without the run menu and without a terminal nothing is sent.
    EXPECT_FALSE(edmStart(false));
    edmStop();
    EXPECT_EQ(link.sent.size(), 1u);
  }
  {
    RemoteLink link;
    hostMacroPath = macroPath;
    link.answer = [](const SentRequest&) { return le32(3); };  // refused
    EXPECT_FALSE(edmStart(true));
    EXPECT_EQ(link.sent[0].body, body201(1, 5, edmAppName() + "\0/m;/n\0"s));
    EXPECT_TRUE(link.tables.empty());
    edmStop();
    EXPECT_EQ(link.sent.size(), 1u);
  }
  hostMacroPath = keptPath;
}

// The terminal's calls: 'f' sets the designer's process, 'e' asks for the
// global editor (none outside server mode), anything else is refused.
TEST(EditManager, AsynchronousTable) {
  RemoteLink link;
  ASSERT_TRUE(edmStart(false));
  TermAsyncFn handler = link.tables.at("EDITMGR_ASYNC_TABLE");
  EXPECT_EQ(asyncCall(handler, "f"s + le32(4321)), 0);
  EXPECT_EQ(designerProcess(), 4321);
  EXPECT_EQ(asyncCall(handler, "e"s + le32(0)), -1);
  EXPECT_EQ(asyncCall(handler, "d"s + le32(2) + "x\0"s), -1);
  EXPECT_EQ(asyncCall(handler, "z"s + le32(0)), -1);
  EXPECT_EQ(asyncCall(handler, "f\x01"s), -1);
  EXPECT_EQ(designerProcess(), 4321);
  designerSetProcess(0);
  edmStop();
}

TEST(EditManager, DesignerHandleAskedUntilKnown) {
  RemoteLink link;
  link.answer = [](const SentRequest&) { return std::nullopt; };
  EXPECT_EQ(edmDesignerHandle(), 0);
  link.answer = [](const SentRequest&) { return le32(77); };
  EXPECT_EQ(edmDesignerHandle(), 77);
  EXPECT_EQ(edmDesignerHandle(), 77);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].body, body201(3, 0, ""));
}

int runProcCalls = 0;
GlobalRunRecord lastRun{};

int runProc(GlobalRunRecord* record, void* user) {
  ++runProcCalls;
  lastRun = *record;
  record->errors->add({1, 4, 2, record->module, "from the run", true});
  return *static_cast<int*>(user);
}

// A message window about to be shown (cwinex.h).
constexpr int32_t kWindowShown = 5007;
std::string shownLines;

int32_t watchWindows(MsgRecord* message) {
  const auto* request = static_cast<const CwinRequest*>(message->object);
  for (int32_t i = 0; i < request->lineCount; ++i) shownLines += request->lines[i];
  return -1;
}

class GlobalEditor : public testing::Test {
 protected:
  void SetUp() override { appServerMode = serverMode; }
  void TearDown() override {
    globalEditorFree();
    globalEditorSetRunProc(nullptr, nullptr);
    appServerMode = server_;
  }
  int (*server_)() = appServerMode;
};

TEST_F(GlobalEditor, OnlyInServerMode) {
  RemoteLink link;
  appServerMode = server_;
  EXPECT_EQ(globalEditorGet(), nullptr);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(globalEditorCommand(2, nullptr, 0), -1);
  appServerMode = serverMode;
  // No terminal to make it: the failure is said (in server mode, to the
  // handler of message windows).
  link.answer = nullptr;
  msgHandlerInit();
  ASSERT_TRUE(msgHandlerAdd(watchWindows, kWindowShown));
  shownLines.clear();
  EXPECT_EQ(globalEditorGet(), nullptr);
  EXPECT_EQ(shownLines, kttest::iconvFromUtf8("CP866", "Ошибка при загрузке редактора"));
  msgHandlerRemove(watchWindows, kWindowShown);
  msgHandlerDone();
}

TEST_F(GlobalEditor, ShowCommandsAndClose) {
  RemoteLink link;
  TKTLGlobalEditor* editor = globalEditorGet();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(globalEditorGet(), editor);
  EXPECT_EQ(link.ops(), "\x00"s);
  link.sent.clear();
  // A file is loaded; the edit manager starts once for the editor.
  EXPECT_TRUE(globalEditorShow("/w/a.mac", nullptr));
  EXPECT_EQ(link.ops(), "\x04"s);
  EXPECT_EQ(link.sent.back().procedure, 201);
  EXPECT_EQ(edmLevel(), 1);
  // The terminal asks for it by the edit manager's table.
  EXPECT_EQ(asyncCall(link.tables.at("EDITMGR_ASYNC_TABLE"), "e"s + le32(0)), 5);
  EXPECT_TRUE(globalEditorShow(nullptr, nullptr));
  EXPECT_EQ(edmLevel(), 1);
  // Errors replace the editor's, the old ones removed first.
  TKTLErrorsList errors;
  errors.add({7, 3, 1, "/w/a.mac", "one", true});
  link.sent.clear();
  EXPECT_TRUE(globalEditorShow(nullptr, &errors));
  EXPECT_EQ(link.ops(), "\x09\x0a"s);
  link.sent.clear();
  EXPECT_TRUE(globalEditorShow(nullptr, &errors));
  EXPECT_EQ(link.ops(), "\x08\x09\x0a"s);
  EXPECT_EQ(editor->errors().size(), 1u);
  // A load that fails shows the editor instead.
  link.answer = [](const SentRequest& r) -> std::optional<std::string> {
    return le32(r.body[0] == kSedOpLoadFile ? 1 : 0);
  };
  link.sent.clear();
  EXPECT_TRUE(globalEditorShow("/w/b.mac", nullptr));
  EXPECT_EQ(link.ops(), "\x04\x0b"s);
  // The operator menu's commands.
  link.sent.clear();
  EXPECT_EQ(globalEditorCommand(1, "/w/c.mac", 1), 0);
  EXPECT_EQ(globalEditorCommand(2, nullptr, 0), 0);
  EXPECT_EQ(globalEditorCommand(3, nullptr, 0), 0);
  EXPECT_EQ(link.ops(), "\x04\x05\x06"s);
  EXPECT_EQ(link.sent[0].body, "\x04"s + le32(0) + le32(5) + "/w/c.mac\0"s);
  // The library closed the last frame: the edit manager stops, and the
  // editor stays to be shown again.
  link.sent.clear();
  editor->markClosed();
  EXPECT_EQ(edmLevel(), 0);
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].body, "\x02"s + le32(0));
  EXPECT_EQ(globalEditorFind(), editor);
  link.sent.clear();
  globalEditorFree();
  EXPECT_EQ(link.ops(), "\x01"s);
  EXPECT_EQ(globalEditorFind(), nullptr);
}

// A run procedure answering 0 does the run and its errors are sent; else
// the kind runs as a graphical editor's would.
TEST_F(GlobalEditor, RunsThroughTheRunProcedure) {
  RemoteLink link;
  int answer = 0;
  globalEditorSetRunProc(runProc, &answer);
  TKTLGlobalEditor* editor = globalEditorGet();
  ASSERT_NE(editor, nullptr);
  editor->setCurrentName("/w/g.mac");
  editor->setOutput("/w/out.txt");
  runProcCalls = 0;
  link.sent.clear();
  EXPECT_EQ(editor->editRun(1), 0);
  EXPECT_EQ(runProcCalls, 1);
  EXPECT_EQ(lastRun.kind, 4);
  EXPECT_EQ(lastRun.module, "/w/g.mac");
  EXPECT_EQ(lastRun.instance, "Default");
  EXPECT_EQ(lastRun.output, "/w/out.txt");
  EXPECT_EQ(link.ops(), "\x09\x0a"s);
  EXPECT_EQ(editor->stepRun(), 0);
  EXPECT_EQ(lastRun.kind, 2);
  // Answering otherwise: a compile at P-code mode 0 does nothing; an
  // unknown kind answers kind - 1.
  answer = 1;
  link.sent.clear();
  EXPECT_EQ(editor->compileRun(), 0);
  EXPECT_EQ(lastRun.kind, 3);
  EXPECT_EQ(link.ops(), "");
  EXPECT_EQ(editor->globalRun(7), 6);
  // A procedure installed later reaches the editor already made.
  globalEditorSetRunProc(nullptr, nullptr);
  runProcCalls = 0;
  editor->globalRun(9);
  EXPECT_EQ(runProcCalls, 0);
}

}  // namespace
