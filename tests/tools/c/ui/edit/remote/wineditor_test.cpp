// The remote editor objects: over a recording terminal channel (the
// request bodies against hand-built bytes, short and failed replies), in
// direct-call mode over the test library (the library's commands reaching
// the bound object), and the key filter of the wait loop.
#include "edit/remote/wineditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "edit/remote/sedlib.h"
#include "kttest.h"
#include "os/osmodule.h"
#include "remotelink.h"
#include "ui/con/coninput.h"
#include "ui/hostseam.h"
#include "ui/menu/operparm.h"

namespace {

using namespace std::string_literals;

std::string body202(int op, int32_t argument, uint32_t handle, const std::string& texts) {
  return std::string(1, static_cast<char>(op)) + le32(static_cast<uint32_t>(argument)) +
         le32(handle) + texts;
}

const char* errorText(int32_t code) { return code == 7 ? "E7" : "E?"; }

// The seams a test changes, put back after it.
class Seams {
 public:
  ~Seams() {
    termDirectCallMode = direct_;
    hostErrorText = errorText_;
    hostRunModule = run_;
    hostPcodeMode = pcode_;
  }

 private:
  bool (*direct_)() = termDirectCallMode;
  const char* (*errorText_)(int32_t) = hostErrorText;
  int (*run_)(const char*, const char*, int, void*) = hostRunModule;
  int (*pcode_)() = hostPcodeMode;
};

std::string ranModule;
int32_t ranFlag = -1;

// A run that takes the module's name and leaves one error.
int runWithError(const char* module, const char*, int runFlag, void* errors) {
  ranModule = module;
  ranFlag = runFlag;
  static_cast<TKTLErrorsList*>(errors)->add({7, 2, 1, module, "bad", true});
  return 0;
}

TEST(RemoteEditor, NotCreatedWithoutATerminal) {
  std::unique_ptr<TKTLRemoteEditor> editor(remoteEditorNew());
  EXPECT_EQ(editor, nullptr);
  EXPECT_EQ(sedBindingCount(), 0);
  EXPECT_FALSE(remoteOp(0, kSedOpShow, 0, nullptr, nullptr, nullptr));
}

TEST(RemoteEditor, RequestsToTheTerminal) {
  RemoteLink link;
  auto editor = std::make_unique<TKTLRemoteEditor>();
  ASSERT_TRUE(editor->created());
  EXPECT_EQ(editor->binding(), 5);
  EXPECT_EQ(link.tables.count("EXTEDIT_ASYNC_TABLE"), 1u);
  // P-code mode 0: the compile item off; a terminal is attached.
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].module, "KTEXTT");
  EXPECT_EQ(link.sent[0].body, body202(0, 1, 0xFFFFFFFF, "\0"s));
  EXPECT_TRUE(editor->loadFile("/w/a.mac", 1));
  EXPECT_TRUE(editor->beginModal());
  EXPECT_TRUE(editor->saveAll());
  EXPECT_TRUE(editor->reloadAll());
  EXPECT_TRUE(editor->removeErrors());
  EXPECT_TRUE(editor->endModal());
  ASSERT_EQ(link.sent.size(), 7u);
  EXPECT_EQ(link.sent[1].body, body202(4, 1, 5, "/w/a.mac\0"s));
  EXPECT_EQ(link.ops(), "\x00\x04\x02\x05\x06\x08\x03"s);
  // The current file comes from the reply, unless the caller named it.
  link.answer = [](const SentRequest&) { return le32(0) + "/w/b.mac\0"s; };
  EXPECT_STREQ(editor->currentFileName(), "/w/b.mac");
  editor->setCurrentName("/w/c.mac");
  EXPECT_STREQ(editor->currentFileName(), "/w/c.mac");
  editor->setCurrentName(nullptr);
  // Short and failed replies fail the operation.
  for (const std::string& reply : {"\0\0\0"s, le32(1), ""s}) {
    link.answer = [reply](const SentRequest&) { return reply; };
    EXPECT_FALSE(editor->saveAll()) << testing::PrintToString(reply);
    EXPECT_EQ(editor->currentFileName(), nullptr);
  }
  link.answer = [](const SentRequest&) { return std::nullopt; };
  EXPECT_FALSE(editor->saveAll());
  // Leaving sends operation 1 and removes the table with the last editor.
  link.sent.clear();
  editor.reset();
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].body, body202(1, 0, 5, "\0"s));
  EXPECT_EQ(link.tables.count("EXTEDIT_ASYNC_TABLE"), 0u);
}

TEST(RemoteEditor, FailedCreationLeavesTheList) {
  RemoteLink link;
  link.answer = [](const SentRequest&) { return le32(0) + "\x05"s; };  // handle cut short
  TKTLRemoteEditor editor;
  EXPECT_FALSE(editor.created());
  EXPECT_EQ(link.tables.count("EXTEDIT_ASYNC_TABLE"), 0u);
  EXPECT_EQ(editor.editLoop(), -1);
  link.sent.clear();
}

// Every error as operation 9 (line << 16 | column, file, error text and
// message joined by one blank), then operation 10; an empty list sends
// only operation 10.
TEST(RemoteEditor, SendErrors) {
  Seams seams;
  hostErrorText = errorText;
  RemoteLink link;
  TKTLRemoteEditor editor;
  TKTLErrorsList errors;
  editor.setErrors(&errors);
  link.sent.clear();
  EXPECT_TRUE(editor.sendErrors());
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].body, body202(10, 0, 5, "\0"s));
  errors.add({7, 3, 12, "/w/a.mac", "missing END", true});
  errors.add({9, 70000, 2, "/w/b.mac", std::string(600, 'm'), true});
  link.sent.clear();
  EXPECT_TRUE(editor.sendErrors());
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[0].body, body202(9, 3 << 16 | 12, 5, "/w/a.mac\0E7 missing END\0"s));
  EXPECT_EQ(link.sent[1].body, body202(9, static_cast<int32_t>(70000u << 16 | 2), 5,
                                       "/w/b.mac\0E? "s + std::string(600, 'm') + "\0"s));
  EXPECT_EQ(link.sent[2].body, body202(10, 0, 5, "\0"s));
  // The list is walked from its start again next time.
  const ErrorEntry* first = errors.next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->line, 3);
}

// Key 770 from the operator menu: 1 loads the parameter's file (the
// inverted bit 0 of its number the flag), 2 saves all, 3 reloads all.
TEST(RemoteEditor, OperatorMenuKeys) {
  RemoteLink link;
  TKTLRemoteEditor editor;
  struct Case {
    int modifiers;
    int32_t number;
    const char* text;
    std::string request;
  };
  const Case cases[] = {
      {1, 0, "/w/p.mac", body202(4, 1, 5, "/w/p.mac\0"s)},
      {1, 1, "/w/q.mac", body202(4, 0, 5, "/w/q.mac\0"s)},
      {1, 0, "", ""},
      {2, 0, "", body202(5, 0, 5, "\0"s)},
      {3, 0, "", body202(6, 0, 5, "\0"s)},
      {4, 0, "/w/p.mac", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifiers);
    operSetParm(c.number, c.text);
    conSetModFlags(c.modifiers);
    link.sent.clear();
    EXPECT_EQ(editor.keyFilter(770), 0);
    EXPECT_EQ(link.sent.empty() ? "" : link.sent[0].body, c.request);
  }
  operSetParm(0, "");
  conSetModFlags(0);
  link.sent.clear();
  EXPECT_EQ(editor.keyFilter('x'), 'x');
  EXPECT_EQ(editor.keyFilter(kEdBreakKey), kEdBreakKey);
  EXPECT_TRUE(link.sent.empty());
}

class DirectCalls : public testing::Test {
 protected:
  static bool direct() { return true; }
  void SetUp() override {
    kttest::writeFile(log_, "");
    termDirectCallMode = direct;
  }
  ~DirectCalls() override { sedFree(kSedNoBinding); }
  std::string calls() {
    const std::string text = kttest::readFile(log_);
    kttest::writeFile(log_, "");
    return text;
  }
  static int command(int32_t binding, int32_t code) {
    auto fn = reinterpret_cast<int (*)(int32_t, int)>(
        osModuleSymbol(sedBinding(binding)->library, "KTSedFake_Command"));
    return fn(code, 0);
  }
  static void notify(int32_t binding, int32_t code) {
    auto fn = reinterpret_cast<void (*)(int32_t)>(
        osModuleSymbol(sedBinding(binding)->library, "KTSedFake_Notify"));
    fn(code);
  }

  Seams seams_;
  kttest::TempDir dir_;
  std::string log_ = dir_.file("log");
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_SED_FAKE_DIR};
  kttest::ScopedEnv logEnv_{"KTSED_FAKE_LOG", log_.c_str()};
};

// Requests from the terminal reach the object of their binding, the text
// made ANSI.
TEST(RemoteEditor, AsynchronousRequests) {
  Seams seams;
  hostRunModule = runWithError;
  RemoteLink link;
  TKTLRemoteEditor editor;
  TKTLErrorsList errors;
  editor.setErrors(&errors);
  TermAsyncFn handler = link.tables.at("EXTEDIT_ASYNC_TABLE");
  unsigned char reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  const auto send = [&](const std::string& body) {
    handler(202, body.data(), body.size(), reply);
    return sedGetI32(reply);
  };
  ranModule.clear();
  EXPECT_EQ(send(body202(99, 0, 5, "\0"s)), -1);
  EXPECT_EQ(send(body202(kEdOpEditRun, 0, 6, "/w/a.mac\0"s)), -1);  // nothing bound to 6
  EXPECT_EQ(send(body202(kEdOpEditRun, 0, 5, "/w/a.mac"s)), -1);    // damaged
  EXPECT_EQ(ranModule, "");
  link.sent.clear();
  const std::string oem = kttest::iconvFromUtf8("CP866", "/w/счёт.mac");
  EXPECT_EQ(send(body202(kEdOpEditRun, 0, 5, oem + "\0"s)), 0);
  EXPECT_EQ(ranModule, kttest::iconvFromUtf8("CP1251", "/w/счёт.mac"));
  EXPECT_EQ(ranFlag, 0);
  // The run's error went back to the terminal.
  EXPECT_EQ(link.ops(), "\x09\x0a"s);
}

TEST_F(DirectCalls, CommandsReachTheBoundEditor) {
  hostErrorText = errorText;
  hostRunModule = runWithError;
  TKTLErrorsList errors;
  std::unique_ptr<TKTLRemoteEditor> editor(remoteEditorNew());
  ASSERT_NE(editor, nullptr);
  editor->setErrors(&errors);
  // P-code mode 0 and no remote terminal: the compile item goes off.
  EXPECT_NE(calls().find("KTSed_EnableMenuItem 103 0\n"), std::string::npos);
  const int32_t b = editor->binding();
  EXPECT_TRUE(editor->loadFile("/w/m.mac", 0));
  calls();
  struct Case {
    int32_t command;
    int32_t flag;
  };
  for (const Case c : {Case{101, 0}, Case{104, 1}}) {
    SCOPED_TRACE(c.command);
    ranModule.clear();
    EXPECT_EQ(command(b, c.command), 1);
    EXPECT_EQ(ranModule, "/w/m.mac");
    EXPECT_EQ(ranFlag, c.flag);
    EXPECT_EQ(calls(),
              "KTSed_SaveAllFiles\nKTSed_RemoveAllErrors\nKTSed_EnableMenuItem 201 0\n"
              "KTSed_EnableMenuItem 202 0\nKTSed_DisableAllFrames\nKTSed_CurrentFileName\n"
              "KTSed_AddError /w/m.mac 2 1 E7 bad\nKTSed_EnableMenuItem 201 1\n"
              "KTSed_EnableMenuItem 202 1\nKTSed_ViewOutput\nKTSed_GotoError 0\n"
              "KTSed_EnableAllFrames\n");
  }
  // The name given for the call is not kept.
  calls();
  EXPECT_STREQ(editor->currentFileName(), "/w/m.mac");
  EXPECT_EQ(calls(), "KTSed_CurrentFileName\n");
  // P-code mode 0: compiling does nothing between the library's steps.
  ranModule.clear();
  EXPECT_EQ(command(b, 103), 1);
  EXPECT_EQ(ranModule, "");
  // The library's last frame closed: the wait loop's check ends it.
  EXPECT_FALSE(editor->closed());
  notify(b, 17);
  EXPECT_FALSE(editor->closed());
  notify(b, 202);
  EXPECT_TRUE(editor->closed());
  EXPECT_EQ(sedDispatch(b, kEdOpMarkClosed, nullptr), 0);
  EXPECT_EQ(sedDispatch(b, 5, nullptr), -1);
  EXPECT_EQ(sedDispatch(b + 1, kEdOpMarkClosed, nullptr), -1);
  calls();
  editor.reset();
  EXPECT_EQ(calls(), "KTSed_ExitInstance\nKTSed_UnloadEditor\n");
  EXPECT_EQ(sedBindingCount(), 0);
}

}  // namespace

namespace {

// An editor whose run frees its own binding, as leaving the application
// would, while the library's command is still running.
class SelfFreeing : public TKTLRemoteEditor {
 public:
  int editRun(int) override {
    sedFree(binding());
    return 0;
  }
};

bool fakeLoaded() {
  void* lib = osModuleFindLoaded("textdesk.dll");
  if (lib) osModuleFree(lib);
  return lib != nullptr;
}

TEST_F(DirectCalls, BindingFreedInsideTheLibrarysCall) {
  auto editor = std::make_unique<SelfFreeing>();
  ASSERT_TRUE(editor->created());
  const int32_t b = editor->binding();
  auto fn = reinterpret_cast<int (*)(int32_t, int)>(
      osModuleSymbol(sedBinding(b)->library, "KTSedFake_Command"));
  calls();
  // The library's code returns into itself: it must still be there.
  EXPECT_EQ(fn(101, 0), 1);
  EXPECT_EQ(sedBinding(b), nullptr);
  EXPECT_NE(calls().find("KTSed_ExitInstance\nKTSed_UnloadEditor\n"), std::string::npos);
  EXPECT_TRUE(fakeLoaded());
  sedFree(kSedNoBinding);
  EXPECT_FALSE(fakeLoaded());
}

// The graphical editors' command codes reach the runs and the designer;
// every other code passes unchanged.
TEST(RemoteEditor, CommandCodesReachTheirOperations) {
  struct Recording : TKTLRemoteEditor {
    std::string calls;
    int editRun(int flag) override {
      calls += "edit" + std::to_string(flag) + " ";
      return 0;
    }
    int stepRun() override {
      calls += "step ";
      return 0;
    }
    int compileRun() override {
      calls += "compile ";
      return 0;
    }
    bool startDesigner() override {
      calls += "designer ";
      return true;
    }
  } editor;
  for (int code : {301, 302, 303, 401}) EXPECT_EQ(editor.commandFilter(code), 0) << code;
  for (int code : {0, 300, 304, 400, 402, 770}) EXPECT_EQ(editor.commandFilter(code), code);
  EXPECT_EQ(editor.calls, "edit0 step compile designer ");
}

}  // namespace
