// The library's exports and its process-wide state: the result word and
// the dialog that is open, if any.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "askdialog.h"
#include "askpanel.h"
#include "console/contermsignals.h"

namespace {

constexpr std::size_t kTitleBuffer = 260;
constexpr std::size_t kTextBuffer = 500;
constexpr std::size_t kSearchBuffer = 260;

std::mutex oneDialog;
std::atomic<int> resultWord{0};
std::atomic<Dialog*> openDialog{nullptr};

// A shown text as its buffer holds it: cut to the buffer, terminator
// included; a null text is empty.
std::string shownText(const char* text, std::size_t buffer) {
  if (!text) return {};
  return std::string(text, strnlen(text, buffer - 1));
}

// The library going away (its host exiting) with the dialog open: the
// dialog ends as "&Next >" and the terminal is given back.
struct OpenDialogAtUnload {
  ~OpenDialogAtUnload() {
    if (Dialog* dialog = openDialog.load()) {
      dialog->requestEnd(1);
      conTermEmergencyRestore();
    }
  }
} atUnload;

}  // namespace

extern "C" __attribute__((visibility("default"))) int d_DlgRun(const char* title,
                                                               const char* description,
                                                               const char* message,
                                                               const char* listFile,
                                                               const char* searchStrings) {
  std::lock_guard guard(oneDialog);
  resultWord = 0;
  const AskTexts texts{shownText(title, kTitleBuffer), shownText(description, kTextBuffer),
                       shownText(message, kTextBuffer), listFile ? listFile : "",
                       shownText(searchStrings, kSearchBuffer)};
  const std::unique_ptr<DlgScreen> screen = DlgScreen::open();
  if (!screen) {
    std::fputs("askpanel: no terminal for the dialog; answered as Cancel\n", stderr);
    resultWord = 1;
    return 2;
  }
  bool cancelled = false;
  const int code = askRunDialog(*screen, texts, cancelled, openDialog);
  if (cancelled) resultWord = 1;
  return code;
}

extern "C" __attribute__((visibility("default"))) int d_DlgResult() { return resultWord; }
