// The image viewer on the headless console, in process: the screen as it
// stands at each wait for a key (the window's place and frame, title, menu
// bar and status line), the keys that leave and save, what the screen is
// after the run, the entry's refusals and the editor run protocol.
#include "ktl/media/ktimgview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "con/conopen.h"
#include "con/conoutput.h"
#include "con/constate.h"
#include "console/conselect.h"
#include "edit/front/conedit.h"
#include "files/fssysname.h"
#include "ktl/media/ktlmedia.h"
#include "kttest.h"
#include "ui/app/appexit.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/msg/msghandler.h"

namespace viewertest {

// The screen's rows (UTF-8) at each wait for a key.
std::vector<std::vector<std::string>> waits;

std::vector<std::string> screenRows() {
  std::vector<std::string> rows;
  std::vector<ConCell> cells(static_cast<size_t>(conState().cols));
  for (int y = 0; y < conState().rows; ++y) {
    conReadRun(0, y, conState().cols, cells.data());
    std::string row;
    for (const ConCell& c : cells) row += static_cast<char>(c.ch);
    rows.push_back(row);
  }
  return rows;
}

std::string utf8(const std::string& oem) { return fsCpToUtf8(oem, cpKtOem); }

int32_t keepScreen(MsgRecord* m) {
  if (m->object && std::strcmp(static_cast<const char*>(m->object), "R") == 0)
    waits.push_back(screenRows());
  return -1;
}

// Message 5011 answered: the record it carried and the result given back.
EditorRunRecord seenRun{};
std::string seenFile, seenTitle;
int32_t standIn = -1;

int32_t answerRun(MsgRecord* m) {
  const auto* r = static_cast<const EditorRunRecord*>(m->object);
  seenRun = *r;
  seenFile = r->file ? r->file : "";
  seenTitle = r->secondName ? r->secondName : "";
  if (standIn < 0) return -1;
  *reinterpret_cast<int32_t*>(m->data) = standIn;
  return 1;
}

int32_t doneResult = -1;
int32_t watchDone(MsgRecord* m) {
  doneResult = *reinterpret_cast<int32_t*>(m->data);
  return -1;
}

int serverMode() { return 1; }

class Viewer : public testing::Test {
 protected:
  Viewer() {
    kttest::writeFile(dir_.file("pic.bmp"), "hello");
    path_ = dir_.file("pic.bmp");
  }
  ~Viewer() override {
    close();
    appUiMode = keptMode_;
  }
  // The headless console of the size, reading the key script.
  void open(const std::string& keys, const char* size = "headless:80x25") {
    close();
    console_.emplace("KTCON", size);
    keys_.emplace("KTCON_KEYS", keys.c_str());
    conInstallBackend(conBackendFromEnvironment());
    conOpen(-1);
    msgHandlerInit();
    msgHandlerAdd(keepScreen, kMsgKeyWait);
    waits.clear();
    opened_ = true;
  }
  void close() {
    if (!opened_) return;
    msgHandlerRemove(keepScreen, kMsgKeyWait);
    msgHandlerDone();
    conClose();
    opened_ = false;
  }
  // A picture loaded from the test file.
  CKTImage* picture() {
    picture_.emplace();
    EXPECT_EQ(picture_->loadFromFile(path_.c_str()), 0);
    return &*picture_;
  }
  // True when some wait showed the text.
  static bool shownAtAWait(const std::string& text) {
    for (const auto& screen : waits)
      for (const std::string& row : screen)
        if (utf8(row).find(text) != std::string::npos) return true;
    return false;
  }
  static std::string lastScreen() {
    std::string all;
    if (!waits.empty())
      for (const std::string& row : waits.back()) all += utf8(row) + "\n";
    return all;
  }

  kttest::TempDir dir_;
  kttest::ScopedEnv home_{"HOME", dir_.path().c_str()};
  kttest::ScopedEnv dump_{"KTCON_DUMP", nullptr};
  std::optional<kttest::ScopedEnv> console_, keys_;
  std::optional<CKTImage> picture_;
  std::string path_;
  int keptMode_ = std::exchange(appUiMode, 0);
  bool opened_ = false;
};

// Half the screen wide and high, each truncated, centred; the frame's
// corners there and nowhere else; the menu bar on the top row and the
// status line on the bottom one.
TEST_F(Viewer, TheWindowIsHalfTheScreenCentred) {
  struct Case {
    const char* size;
    int left, top, right, bottom;
  } const cases[] = {
      {"headless:80x25", 20, 6, 60, 18},
      {"headless:81x31", 20, 8, 60, 23},
      {"headless:100x40", 25, 10, 75, 30},
      {"headless:63x23", 16, 6, 47, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    open("Esc", c.size);
    EXPECT_EQ(imageViewerRun(nullptr, path_.c_str(), "T", 32), 27);
    ASSERT_EQ(waits.size(), 1u);
    const std::vector<std::string>& s = waits[0];
    const std::string corners = {s[c.top][c.left], s[c.top][c.right], s[c.bottom][c.left],
                                 s[c.bottom][c.right]};
    EXPECT_EQ(utf8(corners), "┌┐└┘") << lastScreen();
    EXPECT_EQ(utf8(s[c.top + 1].substr(c.left, 1)), "│");
    EXPECT_EQ(utf8(s[c.bottom - 1].substr(c.right, 1)), "│");
    EXPECT_EQ(s[c.top][c.left - 1], ' ');
    EXPECT_EQ(s[c.top - 1][c.left], ' ');
    EXPECT_EQ(utf8(s[c.top + 1].substr(c.left + 1, c.right - c.left - 1)),
              std::string(c.right - c.left - 1, ' '));
    EXPECT_EQ(utf8(s[0]).rfind("  Файл ", 0), 0u) << utf8(s[0]);
    EXPECT_EQ(utf8(s.back()).rfind(" F10 Меню  ESC Выход ", 0), 0u) << utf8(s.back());
  }
}

// The frame carries the title, else the file name: a picture's name.
TEST_F(Viewer, TheFrameCarriesTheTitleOrTheName) {
  struct Case {
    bool held;
    const char* title;
    const char* framed;
  } const cases[] = {
      {false, "Снимок", "────── Снимок ──────"},
      {true, "Снимок", "────── Снимок ──────"},
      {true, nullptr, "────── pic.bmp ──────"},
      {true, "", "────── pic.bmp ──────"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framed);
    open("Esc");
    CKTImage* p = c.held ? picture() : nullptr;
    const char* name = p ? p->name().c_str() : path_.c_str();
    const std::string title = c.title ? kttest::iconvFromUtf8("CP866", c.title) : "";
    EXPECT_EQ(imageViewerRun(p, name, c.title ? title.c_str() : nullptr, 32), 27);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NE(utf8(waits[0][6]).find(c.framed), std::string::npos) << lastScreen();
  }
}

// Esc, or Exit from the File menu, ends the run with 27; other keys, and a
// menu closed without a choice, leave it open.  Every cell the run drew on
// (frame, bar, status line) is given back.
TEST_F(Viewer, EscOrExitLeavesAndGivesTheScreenBack) {
  const char* const cases[] = {
      "Esc",
      "F10 Enter Down Enter",
      "F10 Enter Up Enter",
      "\"x\" Down Enter F10 Esc Esc",
      "F10 Enter Esc Esc Esc",
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    open(keys);
    conFillRect(0, 0, conState().cols - 1, conState().rows - 1, '.', 0x1E);
    const std::vector<std::string> before = screenRows();
    EXPECT_EQ(imageViewerRun(nullptr, path_.c_str(), "T", 32), 27);
    EXPECT_EQ(screenRows(), before);
    EXPECT_FALSE(waits.empty());
  }
}

// Save as, by Alt-O or from the menu: the chooser asks for the target and
// the picture's data is written there; a target without an extension
// takes the picture's name in its folder.  Without a picture held, the
// file is loaded for the save.  The viewer's status line is back after it.
TEST_F(Viewer, SaveAsWritesThePicture) {
  ASSERT_EQ(::mkdir(dir_.file("out").c_str(), 0700), 0);
  struct Case {
    bool held;
    std::string keys;
    std::string written;
  } const cases[] = {
      {true, "A-O \"" + dir_.file("out/a.bmp") + "\" Enter Esc", "out/a.bmp"},
      {true, "F10 Enter Enter \"" + dir_.file("out/b.bmp") + "\" Enter Esc", "out/b.bmp"},
      {false, "A-O \"" + dir_.file("out/c.bmp") + "\" Enter Esc", "out/c.bmp"},
      {true, "A-O \"" + dir_.file("out/noext") + "\" Enter Esc", "out/pic.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(c.keys);
    CKTImage* p = c.held ? picture() : nullptr;
    EXPECT_EQ(imageViewerRun(p, p ? p->name().c_str() : path_.c_str(), nullptr, 32), 27);
    EXPECT_EQ(kttest::readFile(dir_.file(c.written)), "hello");
    EXPECT_TRUE(shownAtAWait("Сохранить изображение как"));
    EXPECT_EQ(utf8(waits.back().back()).rfind(" F10 Меню  ESC Выход ", 0), 0u) << lastScreen();
    ::unlink(dir_.file(c.written).c_str());
  }
}

// Nothing is written when the chooser is left, when the target cannot be
// made (the message says so), or when the file is no picture to load (no
// chooser then).
TEST_F(Viewer, SaveAsWritesNothingElse) {
  kttest::writeFile(dir_.file("empty.bmp"), "");
  struct Case {
    bool held;
    const char* file;
    std::string keys;
    const char* shown;
    bool chooser;
  } const cases[] = {
      {true, "pic.bmp", "A-O Esc Esc", nullptr, true},
      {true, "pic.bmp", "A-O \"" + dir_.file("no/x.bmp") + "\" Enter Esc Esc",
       "Ошибка записи файла", true},
      {false, "empty.bmp", "A-O Esc", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(c.keys);
    CKTImage* p = c.held ? picture() : nullptr;
    const std::string file = dir_.file(c.file);
    EXPECT_EQ(imageViewerRun(p, p ? p->name().c_str() : file.c_str(), nullptr, 32), 27);
    EXPECT_EQ(shownAtAWait("Сохранить изображение как"), c.chooser);
    if (c.shown) {
      EXPECT_TRUE(shownAtAWait(c.shown));
    }
    EXPECT_EQ(kttest::readFile(dir_.file("pic.bmp")), "hello");
    EXPECT_EQ(::access(dir_.file("no").c_str(), F_OK), -1);
  }
}

// A name of no file opens no window: the message says which, and the run
// answers 0.  A picture held opens its window whatever its name names; one
// without a name has nothing to name.
TEST_F(Viewer, WithoutAFileThereIsNoWindow) {
  const std::string missing = dir_.file("none.bmp");
  open("Esc");
  EXPECT_EQ(imageViewerRun(nullptr, missing.c_str(), nullptr, 32), 0);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_TRUE(shownAtAWait("Не могу открыть файл " + missing)) << lastScreen();

  open("Esc");
  CKTImage* p = picture();
  p->setName("none.bmp");
  EXPECT_EQ(imageViewerRun(p, p->name().c_str(), nullptr, 32), 27);
  EXPECT_TRUE(shownAtAWait("────── none.bmp ──────")) << lastScreen();

  open("Esc");
  p->setName("");
  EXPECT_EQ(imageViewerRun(p, p->name().c_str(), nullptr, 32), 0);
  EXPECT_TRUE(shownAtAWait("Не могу открыть файл с ошибкой")) << lastScreen();
}

// Output off answers 0, nothing to show, server mode or another program
// kind -1; none of them draws or waits.
TEST_F(Viewer, TheEntryRefusesWithoutTouchingTheScreen) {
  struct Case {
    int silent, server, uiMode;
    const char* name;
    int answer;
  } const cases[] = {
      {1, 0, 0, "pic.bmp", 0},  {1, 1, 2, nullptr, 0},    {0, 1, 0, "pic.bmp", -1},
      {0, 0, 1, "pic.bmp", -1}, {0, 0, 2, "pic.bmp", -1}, {0, 0, 0, nullptr, -1},
      {0, 0, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.silent << c.server << c.uiMode);
    open("");
    conFillRect(0, 0, conState().cols - 1, conState().rows - 1, '.', 0x1E);
    const std::vector<std::string> before = screenRows();
    const int oldSilent = uiSetSilent(c.silent);
    auto* const oldServer = appServerMode;
    if (c.server) appServerMode = serverMode;
    appUiMode = c.uiMode;
    const std::string name = c.name && *c.name ? dir_.file(c.name) : "";
    EXPECT_EQ(imageViewerRun(nullptr, c.name ? name.c_str() : nullptr, nullptr, 32), c.answer);
    appUiMode = 0;
    appServerMode = oldServer;
    uiSetSilent(oldSilent);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(screenRows(), before);
  }
}

// The session goes through the editor run protocol: message 5011 carries
// the file, the title and the mode, and a handler answering it stands for
// the run; 5012 sees the run's result.
TEST_F(Viewer, TheSessionIsAnEditorRun) {
  msgHandlerInit();
  msgHandlerAdd(answerRun, kMsgEditorRun);
  msgHandlerAdd(watchDone, kMsgEditorDone);
  open("");
  standIn = 42;
  EXPECT_EQ(imageViewerRun(nullptr, path_.c_str(), "T", 32), 42);
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(seenFile, path_);
  EXPECT_EQ(seenTitle, "T");
  EXPECT_EQ(seenRun.mode, 32);
  EXPECT_EQ(seenRun.kind, 1);

  open("Esc");
  standIn = -1;
  doneResult = -1;
  EXPECT_EQ(imageViewerRun(nullptr, path_.c_str(), "T", 32), 27);
  EXPECT_EQ(doneResult, 27);
  close();
  msgHandlerRemove(answerRun, kMsgEditorRun);
  msgHandlerRemove(watchDone, kMsgEditorDone);
  msgHandlerDone();
}

}  // namespace viewertest

namespace viewerruntest {

// Scripts calling ImageViewer through ktlrun on the headless console, in
// a folder of their own that holds "pic.bmp" (the file chooser lists it).
class ViewerRun : public testing::Test {
 protected:
  ViewerRun() { kttest::writeFile(dir_.file("pic.bmp"), "hello"); }
  // "@" in the script stands for the folder; the exit status.
  int run(std::string script, const char* keys,
          std::vector<std::string> options = {"--ui-mode", "0"}) {
    for (size_t at; (at = script.find('@')) != std::string::npos;)
      script.replace(at, 1, dir_.path());
    kttest::writeFile(dir_.file("v.mac"),
                      kttest::iconvFromUtf8("CP866", "IMPORT ktmedia;\n" + script + "\n"));
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script_("KTCON_KEYS", keys);
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    ::unlink(dir_.file("dump").c_str());
    std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun", "--console"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir_.file("v.mac"));
    out_.clear();
    return kttest::runProgram(argv, &out_, dir_.path());
  }
  std::string dump() const { return kttest::readFile(dir_.file("dump")); }
  kttest::TempDir dir_;
  std::string out_;
};

// TRUE exactly when the viewer's entry answered 0: after Esc or Exit it is
// FALSE; a file it could not show (the message closed) is TRUE; what it
// cannot take, and any program kind but 0, FALSE without a window.
TEST_F(ViewerRun, WhatImageViewerAnswers) {
  struct Case {
    const char* script;
    const char* keys;
    const char* printed;
    std::vector<std::string> options = {"--ui-mode", "0"};
  } const cases[] = {
      {"PrintLn(ImageViewer(\"@/pic.bmp\", \"Снимок\"));", "Esc", "False"},
      {"VAR i = TImage(); i.Load(\"@/pic.bmp\"); PrintLn(ImageViewer(i));", "F10 Enter Down Enter",
       "False"},
      {"VAR i = TImage(); i.Load(\"@/pic.bmp\"); PrintLn(ImageViewer(i, 7), \" \", i.Size);", "Esc",
       "False 5"},
      {"PrintLn(ImageViewer(\"@/none.bmp\"));", "Esc", "True"},
      {"PrintLn(ImageViewer(TImage()));", "Esc", "True"},
      {"PrintLn(ImageViewer(5), ImageViewer(\"\"), ImageViewer(TImageList()));", "",
       "FalseFalseFalse"},
      {"PrintLn(ImageViewer(\"@/pic.bmp\"));", "", "False", {}},
      {"PrintLn(ImageViewer(\"@/pic.bmp\"));", "", "False", {"--ui-mode", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(run(c.script, c.keys, c.options), 0) << out_;
    EXPECT_EQ(out_, std::string(c.printed) + "\r\n");
  }
}

// The window as a user meets it: framed with the title over the bar and
// the status line; Alt-O saves the picture under the name typed into the
// chooser, which lists the current folder.
TEST_F(ViewerRun, TheWindowShowsAndSaves) {
  EXPECT_EQ(run("ImageViewer(\"@/pic.bmp\", \"Снимок\");", ""), 97) << out_;
  const std::string screen = dump();
  for (const char* shown :
       {"  Файл ", "┌─────────────── Снимок ────────────────┐", " F10 Меню  ESC Выход "})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;

  EXPECT_EQ(run("VAR i = TImage(); i.Load(\"@/pic.bmp\");\n"
                "PrintLn(ImageViewer(i));",
                "A-O \"copy.bmp\" Enter Esc"),
            0)
      << out_;
  EXPECT_EQ(out_, "False\r\n");
  EXPECT_EQ(kttest::readFile(dir_.file("copy.bmp")), "hello");
}

// A bad --ui-mode is a usage error.
TEST_F(ViewerRun, UiModeTakesAProgramKind) {
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--ui-mode"}, {"--ui-mode", "3"}, {"--ui-mode", "x"}, {"--ui-mode", "-1"}}) {
    EXPECT_EQ(run("PrintLn(1);", "", options), 3) << out_;
    EXPECT_NE(out_.find("--ui-mode takes 0, 1 or 2"), std::string::npos) << out_;
  }
}

}  // namespace viewerruntest
