// Dialogs 103 (progress) and 104 (protocol viewer), and the message boxes.
// The progress window keeps its screen while it is shown; the viewer and
// the message boxes draw on that screen when there is one and give the
// progress window its picture back after.
#include "progresswin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ansitext.h"
#include "codepage/cpgconvert.h"
#include "codepage/cpgtext.h"
#include "dialog/dialog.h"
#include "dialog/dlgfilelines.h"
#include "dialog/dlgscreen.h"
#include "dialog/dlgtext.h"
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

// A message box: the text wrapped in at most kMessageCols columns and
// kMessageRows lines, so that the window fits the smallest dialog screen,
// and an "OK" button below it.
constexpr int kMessageCols = 52;
constexpr int kMessageRows = 10;
constexpr int kIdText = 1013;

DlgTemplate messageBox(const std::string& caption, const std::string& text) {
  int cols = 24;
  const std::vector<std::string> lines = dlgWrap(text, kMessageCols, kMessageRows);
  for (const std::string& line : lines) cols = std::max(cols, static_cast<int>(line.size()));
  const int rows = std::max(1, static_cast<int>(lines.size()));
  // A static's '&' marks a letter; the text's own stay as they are.
  std::string shown;
  for (const char c : text) shown += c == '&' ? "&&" : std::string(1, c);
  // Dialog units: four to a column, eight to a line.
  return {caption,
          (cols + 4) * 4,
          (rows + 4) * 8,
          {
              {kIdNext, DlgKind::button, "OK", (cols + 4 - 10) / 2 * 4, (rows + 2) * 8, 40, 8,
               kDlgDefault},
              {kIdText, DlgKind::staticText, shown, 8, 8, cols * 4, rows * 8},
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

// "OK", Enter and Esc close a message box.
class MessageBox : public DlgHandler {
 public:
  void onCommand(Dialog& dialog, int id) override { dialog.end(id); }
};

bool progressShown = false;
std::unique_ptr<DlgScreen> progressScreen;
std::unique_ptr<Dialog> progressWindow;

// Runs a modal dialog on the progress window's screen when one is shown,
// else on a screen of its own; the progress window gets its picture back
// afterwards.  False when there is no screen.
bool runModalOnScreen(DlgTemplate resource, DlgHandler& handler) {
  std::unique_ptr<DlgScreen> own;
  DlgScreen* screen = progressScreen.get();
  if (!screen) screen = (own = DlgScreen::open()).get();
  if (!screen) return false;
  Dialog dialog(screen->console(), std::move(resource));
  dialog.runModal(handler);
  if (progressWindow) {
    progressWindow->draw();
    screen->console().flush();
  }
  return true;
}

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
  LogViewer handler(path);
  if (!runModalOnScreen(dialog104(), handler))
    std::fprintf(stderr, "parmsync: no terminal for the protocol viewer; protocol file %s\n",
                 path.c_str());
}

bool ShowMessageWindow(const std::string& caption, const std::string& text) {
  MessageBox handler;
  return runModalOnScreen(messageBox(caption, text), handler);
}
