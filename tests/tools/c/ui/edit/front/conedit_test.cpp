// The console editor: condemo editor runs in a folder holding "ktedit.ini"
// on the headless console, and the files it leaves (the edited file, the
// tags file) are checked; the run protocol in-process, with a handler of
// the message registry.
#include "edit/front/conedit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "con/conopen.h"
#include "con/constate.h"
#include "console/conselect.h"
#include "kttest.h"
#include "ui/con/keyqueue.h"
#include "ui/hostseam.h"
#include "ui/menu/operparm.h"
#include "ui/msg/msghandler.h"

namespace {

class ConEditor : public testing::Test {
 protected:
  // condemo editor in the test folder; the exit code.
  int editor(std::vector<std::string> args, const std::string& keys) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    kttest::ScopedEnv home("HOME", dir_.path().c_str());
    args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir_.path(),
                               kttest::testBinDir() + "/condemo", "editor"});
    out_.clear();
    return kttest::runProgram(args, &out_);
  }
  std::string file(const char* name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    kttest::writeFile(path, bytes);
    return path;
  }
  std::string dump() const { return kttest::readFile(dir_.file("dump")); }
  kttest::TempDir dir_;
  std::string out_;
};

// TABSIZE per run (a key in any case; no number or below 1 keeps 7),
// TABTOSPACE and INDENT only switching on.
TEST_F(ConEditor, SettingsFile) {
  struct Case {
    const char* ini;
    const char* keys;
    const char* saved;
  };
  const Case cases[] = {
      {"TABSIZE=4\nTABTOSPACE=y\n", "Tab \"x\" C-S", "    x"},
      {"tabsize=4\ntabtospace=Yes\n", "Tab \"x\" C-S", "    x"},
      {"TABSIZE=0\nTABTOSPACE=y\n", "Tab \"x\" C-S", "       x"},
      {"TABSIZE=abc\nTABTOSPACE=y\n", "Tab \"x\" C-S", "       x"},
      {"TABSIZE=3\nTABTOSPACE=n\n", "Tab \"x\" C-S", "\tx"},
      {"; a comment\nTABSIZE=2\nTABTOSPACE=y\nINDENT=y\n", "Tab \"x\" Enter \"y\" C-S",
       "  x\r\n  y"},
      {"INDENT=n\n", "\" x\" Enter \"y\" C-S", " x\r\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    file("ktedit.ini", c.ini);
    const std::string e = file("e", "");
    EXPECT_EQ(editor({"e"}, std::string(c.keys) + " Esc \"д\""), 0) << dump() << out_;
    EXPECT_EQ(out_, "result 27\n");
    EXPECT_EQ(kttest::readFile(e), c.saved);
  }
}

// The tags file after a save: the saved file's tags first, then every
// other file's lines, whole, also one whose name only starts with the
// saved one's; saving twice keeps them; without an extractor the old
// lines stay and the status says so.
TEST_F(ConEditor, TagsRebuiltAfterASave) {
  const std::string d = dir_.path();
  const std::string longLine = "long|" + d + "/b.mac|" + std::string(600, 'z') + "\n";
  const std::string others =
      "x|" + d + "/a.macro|macro x\n" + longLine + "old|" + d + "/a.mac|macro old\n";
  file("ktedit.ini", "TAGS=tags\n");
  file("tags", others);
  file("a.mac", "macro m1\r\nmacro m2\r\n");
  EXPECT_EQ(editor({"--fake-host", "a.mac"}, "End \" \" C-S"), 97);
  EXPECT_NE(dump().find("Файл записан, тэги обновлены"), std::string::npos) << dump();
  const std::string mine = "m1|" + d + "/a.mac|macro m1 \n" + "m2|" + d + "/a.mac|macro m2\n";
  EXPECT_EQ(kttest::readFile(dir_.file("tags")), mine + "x|" + d + "/a.macro|macro x\n" + longLine);
  EXPECT_EQ(access(dir_.file("tags.bak").c_str(), F_OK), -1);
  EXPECT_EQ(editor({"--fake-host", "a.mac"}, "End \" \" C-S"), 97);
  EXPECT_EQ(kttest::readFile(dir_.file("tags")), "m1|" + d + "/a.mac|macro m1  \n" + "m2|" + d +
                                                     "/a.mac|macro m2\n" + "x|" + d +
                                                     "/a.macro|macro x\n" + longLine);
  // No extractor: nothing new, every old line kept.
  file("tags", others);
  EXPECT_EQ(editor({"a.mac"}, "End \" \" C-S"), 97);
  EXPECT_NE(dump().find("Ошибка обновления тэгов"), std::string::npos) << dump();
  EXPECT_EQ(kttest::readFile(dir_.file("tags")), others);
  // A file that is no script makes no tags; BUILDTAGS=n makes none.
  file("t.txt", "macro q\r\n");
  EXPECT_EQ(editor({"--fake-host", "t.txt"}, "End \" \" C-S"), 97);
  EXPECT_EQ(kttest::readFile(dir_.file("tags")), others);
  file("ktedit.ini", "TAGS=tags\nBUILDTAGS=n\n");
  EXPECT_EQ(editor({"--fake-host", "a.mac"}, "End \" \" C-S"), 97);
  EXPECT_EQ(kttest::readFile(dir_.file("tags")), others);
}

// Alt+Right opens the document again in a right pane and makes it current;
// Ctrl+F12 closes the other one; Esc asks "Завершить работу с редактором?"
// in the editor only.
TEST_F(ConEditor, PanesAndLeaving) {
  const std::string f = file("f", "abc\r\n");
  EXPECT_EQ(editor({"f"}, "A-Right \"Z\""), 97);
  std::string screen = dump();
  EXPECT_NE(screen.find("│Zabc" + std::string(16, ' ') + "│Zabc"), std::string::npos) << screen;
  EXPECT_EQ(editor({"f"}, "A-Right C-F12 \"Z\""), 97);
  screen = dump();
  EXPECT_NE(screen.find("│Zabc" + std::string(74, ' ') + "│"), std::string::npos) << screen;
  EXPECT_EQ(editor({"f"}, "Esc"), 97);
  EXPECT_NE(dump().find("Завершить работу с редактором?"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "Esc \"д\""), 0);
  EXPECT_EQ(editor({"--view", "f"}, "Esc"), 0);  // the viewer never asks
  EXPECT_EQ(editor({"f"}, "\"Q\" Esc \"д\" \"н\""), 0);
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");
  EXPECT_EQ(editor({"f"}, "\"Q\" Esc \"д\" \"д\""), 0);
  EXPECT_EQ(kttest::readFile(f), "Qabc\r\n");
}

// A file that is missing opens only with --create; else the message box.
TEST_F(ConEditor, AMissingFile) {
  EXPECT_EQ(editor({"none"}, ""), 97);
  EXPECT_NE(dump().find("Не могу открыть файл none"), std::string::npos) << dump();
  EXPECT_EQ(editor({"--create", "new"}, "\"n\" C-S Esc \"д\""), 0);
  EXPECT_EQ(kttest::readFile(dir_.file("new")), "n");
}

// The history and the bookmarks are loaded by a run and stored when it
// ends: the next run starts where the last one left the file, and a
// bookmark set by Alt+3 is found again by Alt+J "3".
TEST_F(ConEditor, PositionsBetweenRuns) {
  file("ktedit.ini", "HISTORY=hist\nBOOKMARK=bm\n");
  file("f", "l1\r\nl2\r\nl3\r\nl4\r\n");
  EXPECT_EQ(editor({"f"}, "Down Down Right A-3 Esc \"д\""), 0) << dump();
  EXPECT_EQ(editor({"f"}, ""), 97);
  EXPECT_NE(dump().find("═══     3 :2    /  53% Редактор"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "Up Up A-J \"3\" Enter"), 97);
  EXPECT_NE(dump().find("═══     3 :2    /  53% Редактор"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-J \"9\" Enter"), 97);
  EXPECT_NE(dump().find("Закладка не найдена"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "S-F4"), 97);
  EXPECT_NE(dump().find("Позиция добавлена в стек"), std::string::npos) << dump();
  // A damaged history is no history: the run starts at the top.
  file("hist", "not a history");
  EXPECT_EQ(editor({"f"}, ""), 97);
  EXPECT_NE(dump().find("═══     1 :1    /   0% Редактор"), std::string::npos) << dump();
}

// The menu bar on the top row: its commands act as their keys, "Удалить
// ст~р~оку" with its Alt; "~В~ыход" leaves; in view mode the items that
// change the text cannot be chosen.
TEST_F(ConEditor, MenuBar) {
  const std::string f = file("f", "abc\r\nline2\r\n");
  EXPECT_EQ(editor({"f"}, "F10"), 97);
  EXPECT_EQ(dump().find("  Файл  Редактирование  Поиск  Печать  Выполнение  Разное"), 0u) << dump();
  EXPECT_EQ(editor({"f"}, "F10 \"р\" \"р\" C-S Esc \"д\""), 0) << dump();
  EXPECT_EQ(kttest::readFile(f), "line2\r\n");
  EXPECT_EQ(editor({"f"}, "F10 \"ф\" \"в\" \"д\""), 0) << dump();
  EXPECT_EQ(editor({"f"}, "F10 \"ф\" \"а\" C-Y \"" + dir_.file("g") + "\" Enter"), 97);
  EXPECT_EQ(kttest::readFile(dir_.file("g")), "line2\r\n");
  // View mode: Ctrl+N through the menu is refused, the menu stays open.
  EXPECT_EQ(editor({"--view", "f"}, "F10 \"ф\" \"н\""), 97);
  EXPECT_NE(dump().find("│ Новый файл "), std::string::npos) << dump();
  EXPECT_EQ(editor({"--view", "f"}, "F10 \"р\" \"р\" Esc Esc"), 0) << dump();
  EXPECT_EQ(kttest::readFile(f), "line2\r\n");
}

// Without an errors list the compile and run keys are the commands of
// disabled menu items and do nothing; with one, and nothing run yet, the
// walk and the output say so.
TEST_F(ConEditor, CompileAndRunWithoutAHost) {
  file("f", "abc\r\n");
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"A-F5", "KTL файл еще не исполнялся"},
      {"A-F6", "KTL файл еще не исполнялся"},
      {"A-F4", "Больше нет ошибок"},
      {"A-F3", "Больше нет ошибок"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(editor({"f"}, c.keys), 97);
    EXPECT_EQ(dump().find(c.shown), std::string::npos) << dump();
    EXPECT_EQ(editor({"--fake-host", "f"}, c.keys), 97);
    EXPECT_NE(dump().find(c.shown), std::string::npos) << dump();
  }
  EXPECT_EQ(editor({"f"}, "C-F10"), 97);
  EXPECT_EQ(dump().find("Генерация PCode"), std::string::npos) << dump();
}

// A file for an editor run in this process, on a new headless console
// whose key script is keys; its path.
std::string inProcess(const kttest::TempDir& dir, const char* name, const char* bytes,
                      const char* keys) {
  const std::string path = dir.file(name);
  kttest::writeFile(path, bytes);
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  kttest::ScopedEnv dump("KTCON_DUMP", nullptr);
  conInstallBackend(conBackendFromEnvironment());
  conOpen(-1);
  return path;
}

// With an errors list but no host, P-code generation is off: Ctrl+F10
// says so and compiles nothing.
TEST(ConEditorRun, CompileWithoutPcode) {
  kttest::TempDir dir;
  const std::string f = inProcess(dir, "f.mac", "ERR\r\n", "C-F10 Esc Esc \"д\"");
  TKTLErrorsList errors;
  {
    TKTLConEditor editor;
    editor.setErrors(&errors);
    EXPECT_EQ(editor.run(f.c_str(), f.c_str(), 0, kEditorModeEditable), 27);
  }
  EXPECT_TRUE(errors.empty());
  conClose();
}

// Ctrl+O asks for a file name and opens it in the current pane; a file a
// pane shows makes that pane current; the viewer opens nothing.
TEST_F(ConEditor, OpeningAFile) {
  file("f", "abc\r\n");
  const std::string g = file("g", "other\r\n");
  EXPECT_EQ(editor({"f"}, "C-O \"g\" Enter \"Z\" C-S"), 97);
  EXPECT_EQ(kttest::readFile(g), "Zother\r\n");
  EXPECT_NE(dump().find("/g ═"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-Right A-E \"g\" Enter A-Left A-E \"" + g + "\" Enter \"Q\" C-S"), 97);
  EXPECT_EQ(kttest::readFile(g), "QZother\r\n");
  EXPECT_EQ(editor({"--view", "f"}, "C-O"), 97);
  EXPECT_EQ(dump().find("Файл для редактирования"), std::string::npos) << dump();
}

// Alt+B picks a file of the history, Alt+V a bookmark, into the current
// pane; Esc picks nothing.
TEST_F(ConEditor, PickLists) {
  file("ktedit.ini", "HISTORY=hist\nBOOKMARK=bm\n");
  file("f", "abc\r\n");
  file("g", "one\r\ntwo\r\n");
  EXPECT_EQ(editor({"g"}, "Down A-5 Esc \"д\""), 0);
  EXPECT_EQ(editor({"f"}, "A-B"), 97);
  EXPECT_NE(dump().find("Последние файлы"), std::string::npos) << dump();
  EXPECT_NE(dump().find("│" + dir_.file("g") + " "), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-B Enter"), 97);
  EXPECT_NE(dump().find("/g ═"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-B Esc"), 97);
  EXPECT_NE(dump().find("/f ═"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-V"), 97);
  EXPECT_NE(dump().find("│5 (2)           " + dir_.file("g")), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "A-V Enter"), 97);
  EXPECT_NE(dump().find("═══     2 :1 "), std::string::npos) << dump();
  EXPECT_NE(dump().find("/g ═"), std::string::npos) << dump();
}

// With the fake host: Ctrl+F10 saves, compiles and goes to the first
// error; Alt+F4 and Alt+F3 walk the errors; F5 and Ctrl+F5 run and show
// the output in view mode.
TEST_F(ConEditor, CompileRunAndTheErrorWalk) {
  const std::string m = file("m.mac", "ok\r\nERR one\r\nfine\r\nERR two\r\n");
  struct Case {
    const char* keys;
    const char* status;  // the status row's start
    const char* bottom;  // the status line
  };
  const Case cases[] = {
      {"C-F10", "═══     2 :1 ", " ERR one"},
      {"C-F10 A-F4", "═══     4 :1 ", " ERR two"},
      {"C-F10 A-F4 A-F4", "═══     4 :1 ", "Больше нет ошибок"},
      {"C-F10 A-F4 A-F4 A-F3", "═══     2 :1 ", " ERR one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(editor({"--fake-host", "m.mac"}, c.keys), 97);
    const std::string screen = dump();
    EXPECT_NE(screen.find(c.status), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n" + std::string(c.bottom)), std::string::npos) << screen;
  }
  // The compile saves first.
  EXPECT_EQ(editor({"--fake-host", "m.mac"}, "End \"!\" C-F10"), 97);
  EXPECT_EQ(kttest::readFile(m), "ok!\r\nERR one\r\nfine\r\nERR two\r\n");

  const std::string r = file("r.mac", "ok\r\n");
  EXPECT_EQ(editor({"--fake-host", "r.mac"}, "F5"), 97);
  EXPECT_NE(dump().find("│ran " + r + " with 0"), std::string::npos) << dump();
  EXPECT_NE(dump().find("Просмотр"), std::string::npos) << dump();
  EXPECT_EQ(editor({"--fake-host", "r.mac"}, "C-F5"), 97);
  EXPECT_NE(dump().find("│ran " + r + " with 1"), std::string::npos) << dump();
  // The main file set from the menu is run instead of the current file.
  const std::string main = file("main.mac", "ok\r\n");
  EXPECT_EQ(editor({"--fake-host", "r.mac"}, "F10 \"в\" \"г\" C-Y \"" + main + "\" Enter F5"), 97);
  EXPECT_NE(dump().find("│ran " + main + " with 0"), std::string::npos) << dump();
  // Esc leaves the output's viewer; Alt+F5 shows it again.
  EXPECT_EQ(editor({"--fake-host", "r.mac"}, "F5 Esc A-F5"), 97);
  EXPECT_NE(dump().find("│ran " + r + " with 0"), std::string::npos) << dump();
}

int32_t takeTheRun(MsgRecord* message) {
  *reinterpret_cast<int32_t*>(message->data) = 7;
  return 1;
}

std::vector<int32_t> seen;
int32_t watch(MsgRecord* message) {
  seen.push_back(message->code);
  return -1;
}

// A handler of 5011 answering 1 stands for the run: its result is the
// answer and nothing is shown or read.
TEST(ConEditorRun, AHandlerOfTheRunMessageTakesIt) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", nullptr);
  conOpen(-1);
  msgHandlerInit();
  ASSERT_TRUE(msgHandlerAdd(takeTheRun, kMsgEditorRun));
  ASSERT_TRUE(msgHandlerAdd(watch, kMsgEditorDone));
  {
    TKTLConEditor editor;
    EXPECT_EQ(editor.run("no such file", nullptr, 0, kEditorModeEditable), 7);
  }
  EXPECT_TRUE(seen.empty());
  msgHandlerRemove(takeTheRun, kMsgEditorRun);
  msgHandlerRemove(watch, kMsgEditorDone);
  msgHandlerDone();
  conClose();
}

int32_t replaceResult(MsgRecord* message) {
  seen.push_back(message->firstCode);
  if (message->code == kMsgEditorDone) *reinterpret_cast<int32_t*>(message->data) = 9;
  return message->code == kMsgEditorDone ? 1 : -1;
}

// Without a taker the editor runs with the panel messages (5000-9999)
// dropped, and a handler of 5012 answering 1 replaces the result.
TEST(ConEditorRun, PanelMessagesAreDroppedAndTheDoneMessageMayReplaceTheResult) {
  kttest::TempDir dir;
  const std::string f = inProcess(dir, "f", "abc\r\n", "Esc \"д\"");
  msgHandlerInit();
  seen.clear();
  ASSERT_TRUE(msgHandlerAdd(replaceResult, kMsgCatchAll));
  ASSERT_TRUE(msgHandlerAdd(replaceResult, kMsgEditorDone));
  {
    TKTLConEditor editor;
    EXPECT_EQ(editor.run(f.c_str(), f.c_str(), 0, kEditorModeEditable), 9);
  }
  for (const int32_t code : seen)
    EXPECT_FALSE(code >= 5000 && code <= 9999 && code != kMsgEditorDone && code != kMsgEditorRun)
        << code;
  EXPECT_NE(std::find(seen.begin(), seen.end(), kMsgEditorDone), seen.end());
  msgHandlerRemove(replaceResult, kMsgEveryCode);
  msgHandlerDone();
  conClose();
}

}  // namespace

namespace {

// Shift+F1: neither help program exists here, so the language help shows
// the page-load error, then the built-in viewer; the editor goes on after.
TEST_F(ConEditor, LanguageHelp) {
  const std::string f = file("f", "print x\r\n");
  EXPECT_EQ(editor({"f"}, "S-F1"), 97);
  EXPECT_NE(dump().find("Ошибка загрузки страницы помощи"), std::string::npos) << dump();
  EXPECT_EQ(editor({"f"}, "S-F1 Enter Esc \"Z\" C-S"), 97);
  EXPECT_EQ(dump().find("Ошибка загрузки"), std::string::npos) << dump();
  EXPECT_EQ(kttest::readFile(f), "Zprint x\r\n");
  // The menu item does the same.
  EXPECT_EQ(editor({"f"}, "F10 \"а\" \"п\""), 97);
  EXPECT_NE(dump().find("Ошибка загрузки страницы помощи"), std::string::npos) << dump();
}

}  // namespace

namespace {

// Ctrl+W signs and Alt+W verifies the current file: the text is saved
// first and read again after, so the next save keeps what the procedure
// wrote.  Without a procedure both keys do nothing.
TEST_F(ConEditor, Signing) {
  struct Case {
    const char* keys;
    const char* after;
  };
  const Case cases[] = {
      {"\"Z\" C-W \"Q\" C-S", "ZQabc\r\nsigned\r\n"},
      {"\"Z\" A-W \"Q\" C-S", "ZQabc\r\nverified\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string f = file("f", "abc\r\n");
    EXPECT_EQ(editor({"--sign", "f"}, c.keys), 97) << dump();
    EXPECT_EQ(kttest::readFile(f), c.after);
  }
  for (const char* keys : {"\"Z\" C-W", "\"Z\" A-W"}) {
    SCOPED_TRACE(keys);
    const std::string f = file("f", "abc\r\n");
    EXPECT_EQ(editor({"f"}, keys), 97) << dump();
    EXPECT_EQ(kttest::readFile(f), "abc\r\n");
  }
}

}  // namespace

namespace {

// The operator command the key reader supplies at its read number `at`.
struct OperatorKey {
  int at = 0, flags = 0, reads = 0;
  std::string rewrite, bytes;  // a file written just before it
} operatorKey;

int32_t supplyOperatorKey(MsgRecord* message) {
  if (++operatorKey.reads != operatorKey.at) return -1;
  if (!operatorKey.rewrite.empty()) kttest::writeFile(operatorKey.rewrite, operatorKey.bytes);
  auto* key = static_cast<KeyMsg*>(message->object);
  key->key = 770;
  key->flags = operatorKey.flags;
  return 1;
}

// Key 770 from the operator menu: its modifier flags 1 open the operator
// parameter's file in the current pane, 2 save every document, 3 read the
// changed ones again; other flags do nothing.
TEST(ConEditorRun, OperatorCommands) {
  struct Case {
    const char* keys;
    int at, flags;
    bool rewrite;
    const char* f;
    const char* g;
  };
  const Case cases[] = {
      {"\"Z\" C-S Esc \"д\"", 1, 1, false, "abc\r\n", "Zother\r\n"},
      {"\"Z\" Esc \"д\"", 2, 2, false, "Zabc\r\n", "other\r\n"},
      {"\"Q\" C-S Esc \"д\"", 1, 3, true, "Qnew\r\n", "other\r\n"},
      {"\"Q\" C-S Esc \"д\"", 1, 9, false, "Qabc\r\n", "other\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    kttest::TempDir dir;
    const std::string g = dir.file("g");
    kttest::writeFile(g, "other\r\n");
    const std::string f = inProcess(dir, "f", "abc\r\n", c.keys);
    operSetParm(0, g.c_str());
    operatorKey = OperatorKey{c.at, c.flags, 0, c.rewrite ? f : "", "new\r\n"};
    msgHandlerInit();
    ASSERT_TRUE(msgHandlerAdd(supplyOperatorKey, kMsgKeyRead));
    {
      TKTLConEditor editor;
      EXPECT_EQ(editor.run(f.c_str(), f.c_str(), 0, kEditorModeEditable), 27);
    }
    msgHandlerRemove(supplyOperatorKey, kMsgKeyRead);
    msgHandlerDone();
    conClose();
    EXPECT_EQ(kttest::readFile(f), c.f);
    EXPECT_EQ(kttest::readFile(g), c.g);
  }
  operSetParm(0, nullptr);
}

}  // namespace

namespace {

// The menu items carry their keys' names at the right, one column per
// menu; items of no key have none.
TEST_F(ConEditor, MenuKeyNames) {
  file("f", "abc\r\n");
  struct Case {
    const char* keys;
    std::vector<const char*> rows;
  };
  const Case cases[] = {
      {"F10 Enter",
       {"│ Новый файл           Ctrl-N │", "│ Второе окно          Alt-←→ │",
        "│ Подписать файл       Ctrl-W │", "│ Выход                       │"}},
      {"F10 Right Right Enter", {"│ Найти               F4 │", "│ Тэг под курсором Alt-T │"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(editor({"f"}, c.keys), 97);
    for (const char* row : c.rows) EXPECT_NE(dump().find(row), std::string::npos) << row << dump();
  }
}

}  // namespace

namespace {

int32_t runMode = -1;
int32_t watchTheMode(MsgRecord* message) {
  runMode = static_cast<EditorRunRecord*>(message->object)->mode;
  return -1;
}

// editorViewFile runs the console editor over the file in view mode: the
// run is announced with mode 0, a typed letter (its notice closed by Esc)
// and a save change nothing, and Esc
// ends it without asking.
TEST(ConEditorRun, ViewingAFile) {
  kttest::TempDir dir;
  const std::string f = inProcess(dir, "f", "abc\r\n", "\"Z\" Esc C-S Esc");
  msgHandlerInit();
  ASSERT_TRUE(msgHandlerAdd(watchTheMode, kMsgEditorRun));
  EXPECT_EQ(editorViewFile(f.c_str(), 0), 27);
  EXPECT_EQ(runMode, 0);
  msgHandlerRemove(watchTheMode, kMsgEditorRun);
  msgHandlerDone();
  conClose();
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");
}

}  // namespace

namespace {

// A script host of one instance "Inst" whose run records what it saw.
struct FakeInstance {
  bool active = false;
  int32_t uiCtx[2] = {0, 3};
  int breakMode = 0, stepMode = 0;
  int breakSeen = -1, stepSeen = -1, wordSeen = -1;
  std::string output;
  int answer = 5;
} host;

bool instanceActive(const char* name) { return host.active && std::string(name) == "Inst"; }
int32_t* instanceUiCtx(const char*) { return host.uiCtx; }
int setBreak(int value) { return std::exchange(host.breakMode, value); }
int setStep(int value) { return std::exchange(host.stepMode, value); }
int recordRun(const char*, const char* output, int, void*) {
  host.breakSeen = host.breakMode;
  host.stepSeen = host.stepMode;
  host.wordSeen = host.uiCtx[1];
  host.output = output;
  host.uiCtx[1] = 4;
  return host.answer;
}

class WithHost : public testing::Test {
 protected:
  void SetUp() override {
    host = FakeInstance{};
    hostInstanceActive = instanceActive;
    hostInstanceUiCtx = instanceUiCtx;
    hostSetDebugBreakMode = setBreak;
    hostSetDebugStepMode = setStep;
    hostRunModule = recordRun;
    hostCompileModule = [](const char* m, const char* o, void* e) { return recordRun(m, o, 0, e); };
  }
  void TearDown() override {
    hostInstanceActive = [](const char*) { return false; };
    hostInstanceUiCtx = [](const char*) -> int32_t* { return nullptr; };
    hostSetDebugBreakMode = hostSetDebugStepMode = [](int) { return 0; };
    hostRunModule = [](const char*, const char*, int, void*) { return 0; };
    hostCompileModule = [](const char*, const char*, void*) { return 0; };
  }
};

struct Probe : TKTLConEditor {
  void setMain(const std::string& name) { mainFile_ = name; }
};

// The answer of a compile or run: an active instance's result word as the
// call left it (cleared for the call, put back after), else the word of
// the object's context record, else the host's answer; a run has the
// debug-break switch on only with run flag 0.
TEST_F(WithHost, TheResultWordOfACompileOrRun) {
  struct Case {
    bool active, context;
    int runFlag;
    int answer, wordSeen, breakSeen;
  };
  const Case cases[] = {
      {false, false, 0, 5, 3, 1},
      {false, true, 1, 9, 3, 0},
      {true, false, 0, 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    host = FakeInstance{};
    host.active = c.active;
    int32_t context[2] = {0, 9};
    Probe editor;
    editor.setMain("m.mac");
    editor.setHostContext("Inst", nullptr, nullptr, c.context ? context : nullptr, nullptr);
    EXPECT_EQ(editor.execute(c.runFlag), c.answer);
    EXPECT_EQ(host.wordSeen, c.wordSeen);
    EXPECT_EQ(host.breakSeen, c.breakSeen);
    EXPECT_EQ(host.breakMode, 0) << "the switch is put back";
    EXPECT_EQ(host.uiCtx[1], c.active ? 3 : 4) << "an active instance's word is put back";
  }
}

int32_t seenBreak = -1;
const char* seenOutput = nullptr;
int32_t takeAndLook(MsgRecord* message) {
  seenBreak = host.breakMode;
  seenOutput = static_cast<EditorRunRecord*>(message->object)->output;
  *reinterpret_cast<int32_t*>(message->data) = 7;
  return 1;
}

// runEx announces the output given and has the debug-break switch on for
// the run, off again after; its compiles and runs write to that output.
TEST_F(WithHost, RunExAnnouncesItsOutputWithTheBreakSwitchOn) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", nullptr);
  conOpen(-1);
  msgHandlerInit();
  ASSERT_TRUE(msgHandlerAdd(takeAndLook, kMsgEditorRun));
  {
    Probe editor;
    EXPECT_EQ(editor.runEx("f.mac", nullptr, "out.txt", nullptr, nullptr, nullptr, nullptr, 0,
                           kEditorModeEditable, 0, nullptr),
              7);
    editor.setMain("m.mac");
    EXPECT_EQ(editor.execute(0), 5);
    EXPECT_EQ(host.output, "out.txt");
  }
  EXPECT_EQ(seenBreak, 1);
  EXPECT_STREQ(seenOutput, "out.txt");
  EXPECT_EQ(host.breakMode, 0);
  msgHandlerRemove(takeAndLook, kMsgEditorRun);
  msgHandlerDone();
  conClose();
}

// F11 runs with the debugger set to stop at the first statement, and sets
// it back after; F5 leaves it.
TEST_F(WithHost, F11StopsAtTheFirstStatement) {
  for (const char* key : {"F11", "F5"}) {
    SCOPED_TRACE(key);
    host = FakeInstance{};
    host.answer = 2;  // nothing to show
    kttest::TempDir dir;
    const std::string f =
        inProcess(dir, "f.mac", "abc\r\n", (std::string(key) + " Esc \"д\"").c_str());
    TKTLErrorsList errors;
    {
      TKTLConEditor editor;
      editor.setErrors(&errors);
      EXPECT_EQ(editor.run(f.c_str(), f.c_str(), 0, kEditorModeEditable), 27);
    }
    conClose();
    EXPECT_EQ(host.stepSeen, std::string(key) == "F11" ? 2 : 0);
    EXPECT_EQ(host.stepMode, 0);
  }
}

}  // namespace

namespace {

// "Запустить Formwright" saves every document, then starts the form
// designer from PATH with its handle; Alt+F11 gives it the script's
// "{{DESIGNER_INFO" line, which starts it too (no window takes the text).
TEST_F(ConEditor, FormDesigner) {
  const std::string bin = dir_.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  const std::string program = bin + "/Formwright.exe";
  kttest::writeFile(program, "#!/bin/sh\necho \"$@\" >> \"$0.args\"\nexit 4\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  kttest::ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  const std::string f = file("f.mac", "abc\r\n{{DESIGNER_INFO form=1}}\r\n");
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    bool started;
  };
  const Case cases[] = {
      {{"--fake-host", "--designer", "f.mac"}, "\"Z\" F10 \"в\" \"з\" Esc \"д\"", true},
      // Without an errors list the menu item is off.
      {{"--designer", "f.mac"}, "F10 \"в\" \"з\" Esc Esc \"д\"", false},
      {{"--designer", "f.mac"}, "A-F11 Esc \"д\"", true},
      {{"--designer", "plain.txt"}, "A-F11 Esc \"д\"", false},
      {{"--designer", "none.mac"}, "A-F11 Esc \"д\"", false},
  };
  file("plain.txt", "{{DESIGNER_INFO form=1}}\r\n");
  file("none.mac", "abc\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SCOPED_TRACE(c.args.back());
    unlink((program + ".args").c_str());
    EXPECT_EQ(editor(c.args, c.keys), 0) << dump() << out_;
    EXPECT_EQ(out_, c.started ? "result 27\ndesigner 4\n" : "result 27\n") << dump();
    EXPECT_EQ(access((program + ".args").c_str(), F_OK) == 0, c.started);
    if (c.started) {
      EXPECT_EQ(kttest::readFile(program + ".args"), "/ed:0\n");
    }
  }
  // The changed document was saved before the designer started.
  EXPECT_EQ(kttest::readFile(f), "Zabc\r\n{{DESIGNER_INFO form=1}}\r\n");
}

}  // namespace
