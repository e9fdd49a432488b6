// Dialogs 103 (progress) and 104 (protocol viewer).  The progress window
// keeps its screen while it is shown; the viewer draws on that screen when
// there is one and gives the progress window its picture back after.
#include "progresswin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ansitext.h"
#include "codepage/cpgconvert.h"
#include "codepage/cpgtext.h"
#include "dialog/dialog.h"
#include "dialog/dlgfilelines.h"
#include "dialog/dlgscreen.h"
#include "texttrim.h"

namespace {

constexpr int kIdStage = 1010;
constexpr int kIdNext = 1;
constexpr int kIdLogFile = 1011;
constexpr int kIdLogList = 1012;
constexpr std::size_t kLogPieceLimit = 499;

DlgTemplate dialog103() {
  return {"", 185, 23, {{kIdStage, DlgKind::staticText, "", 7, 7, 171, 9, kDlgCentre}}};
}

DlgTemplate dialog104() {
  return {AnsiText("Протокол обновления настроек банка"),
          439,
          271,
          {
              {kIdNext, DlgKind::button, "&Next", 382, 250, 50, 14, kDlgDefault | kDlgRight},
              {kIdLogFile, DlgKind::staticText, "", 7, 7, 425, 8, kDlgShrinkX},
              {kIdLogList, DlgKind::listBox, "", 7, 20, 425, 225,
               kDlgHScroll | kDlgVScroll | kDlgShrinkX | kDlgShrinkY, 3},
          }};
}

class NoCommands : public DlgHandler {
 public:
  void onCommand(Dialog&, int) override {}
};

class LogViewer : public DlgHandler {
 public:
  explicit LogViewer(std::string path) : path_(std::move(path)) {}

  void onInit(Dialog& dialog) override {
    dialog.setText(kIdLogFile, AnsiText("Файл протокола " + path_));
    std::vector<std::string> pieces;
    if (!dlgReadPieces(path_, kLogPieceLimit, pieces)) return;
    for (std::string& piece : pieces) {
      piece.resize(std::strlen(TrimText(piece.data())));
      if (piece.starts_with(';')) piece.clear();
      dialog.addLine(kIdLogList, std::move(piece));
    }
    dialog.select(kIdLogList, 0);
  }

  // Only "&Next" (and Enter) closes the viewer; Esc does not.
  void onCommand(Dialog& dialog, int id) override {
    if (id == kIdNext) dialog.end(kIdNext);
  }

 private:
  std::string path_;
};

bool progressShown = false;
std::unique_ptr<DlgScreen> progressScreen;
std::unique_ptr<Dialog> progressWindow;

}  // namespace

void ShowProgress(const char* stage) {
  if (progressShown) return;
  progressShown = true;
  const std::string text = stage ? stage : "";
  progressScreen = DlgScreen::open();
  if (!progressScreen) {
    std::fprintf(stderr, "%s\n", cpgRecode(text, 1251, CPG_CP_UTF8).c_str());
    return;
  }
  progressWindow = std::make_unique<Dialog>(progressScreen->console(), dialog103());
  // The window grows or shrinks with the text, by as much as the text is
  // wider or narrower than the static's place.
  const DlgLayout& layout = progressWindow->layout();
  const int client = layout.window.cols - 2;
  const DlgRect place = layout.items[0];
  const int textCols = static_cast<int>(text.size());
  const int wanted =
      std::clamp(client + textCols - place.cols, 1, progressScreen->console().size().cols - 2);
  progressWindow->setClientCols(wanted);
  progressWindow->setItemCols(kIdStage,
                              std::clamp(textCols, 1, wanted - (place.x - layout.window.x - 1)));
  progressWindow->setText(kIdStage, text);
  NoCommands none;
  progressWindow->show(none);
}

void HideProgress() {
  progressWindow.reset();
  progressScreen.reset();
  progressShown = false;
}

void ShowLogViewer(const char* protocolPath) {
  const std::string path = protocolPath ? protocolPath : "";
  std::unique_ptr<DlgScreen> own;
  DlgScreen* screen = progressScreen.get();
  if (!screen) screen = (own = DlgScreen::open()).get();
  if (!screen) {
    std::fprintf(stderr, "parmsync: no terminal for the protocol viewer; protocol file %s\n",
                 path.c_str());
    return;
  }
  Dialog viewer(screen->console(), dialog104());
  LogViewer handler(path);
  viewer.runModal(handler);
  if (progressWindow) {
    progressWindow->draw();
    screen->console().flush();
  }
}
