/*
 * Lays out the list-and-search dialog and reacts to its buttons. askRunDialog builds the dialog
 * from the template and runs it modally with a handler, which fills the controls at the start and
 * turns each button into a search or an end code. The handler keeps its own copy of the list's
 * lines in the order of the rows, so one index serves both the search and the list control.
 */
#include "askdialog.h"

#include "asklist.h"

namespace {

// The ids of these two buttons are also the end codes, which d_DlgRun hands on to its caller;
// renumbering them would change the library's answers.
constexpr int kIdNext = 1;
constexpr int kIdCancel = 2;
constexpr int kIdList = 1000;
constexpr int kIdSearch = 1001;
constexpr int kIdSearchLabel = 1002;
constexpr int kIdMessage = 1003;
constexpr int kIdDescription = 1004;
constexpr int kIdNextItem = 1005;
constexpr int kIdPrevItem = 1006;

DlgTemplate dialog101() {
  return {"Dialog",
          403,
          253,
          {
              {kIdNext, DlgKind::button, "&Next >", 290, 232, 50, 14, kDlgDefault | kDlgRight},
              {kIdCancel, DlgKind::button, "Cancel", 346, 232, 50, 14, kDlgRight},
              {kIdList, DlgKind::listBox, "", 7, 97, 389, 130,
               kDlgVScroll | kDlgShrinkX | kDlgShrinkY, 3},
              {kIdSearch, DlgKind::comboBox, "", 7, 82, 127, 54,
               kDlgSorted | kDlgVScroll | kDlgMakeRoom},
              {kIdSearchLabel, DlgKind::staticText, "Search string", 7, 71, 117, 8},
              {kIdMessage, DlgKind::staticText, "Message", 7, 57, 389, 8, kDlgShrinkX},
              {kIdDescription, DlgKind::staticText, "Description", 7, 7, 389, 39,
               kDlgShrinkX | kDlgShrinkY},
              {kIdPrevItem, DlgKind::button, "< Prev item", 143, 81, 50, 14},
              {kIdNextItem, DlgKind::button, "Next item >", 198, 81, 50, 14},
          }};
}

class AskHandler : public DlgHandler {
 public:
  AskHandler(const AskTexts& texts, bool& cancelled) : texts_(texts), cancelled_(cancelled) {}

  void onInit(Dialog& dialog) override {
    dialog.setCaption(texts_.title);
    dialog.setText(kIdDescription, texts_.description);
    dialog.setText(kIdMessage, texts_.message);
    // Without a readable list file the search box gets no entries either.
    if (!askReadList(texts_.listFile, lines_)) return;
    for (const std::string& line : lines_) dialog.addLine(kIdList, line);
    if (!lines_.empty()) {
      dialog.select(kIdList, static_cast<int>(lines_.size()) - 1);
      // The start row is selected after the last one, so it is the one that stays selected: with
      // 40 lines and the marker at index 12, first 39, then 12.
      dialog.select(kIdList, askStartLine(lines_));
    }
    for (std::string& piece : askSplitSearch(texts_.searchStrings))
      dialog.addLine(kIdSearch, std::move(piece));
  }

  void onCommand(Dialog& dialog, int id) override {
    switch (id) {
      case kIdNextItem:
        search(dialog, true);
        break;
      case kIdPrevItem:
        search(dialog, false);
        break;
      case kIdNext:
        // With the focus in the search box this button searches forward; it ends the dialog only
        // when the focus is elsewhere.
        if (dialog.focusId() == kIdSearch)
          search(dialog, true);
        else
          dialog.end(kIdNext);
        break;
      case kIdCancel:
        cancelled_ = true;
        dialog.end(kIdCancel);
        break;
      default:
        break;
    }
  }

 private:
  void search(Dialog& dialog, bool forward) {
    const int from = dialog.selected(kIdList);
    const int to = askSearch(lines_, from, dialog.editText(kIdSearch), forward);
    // An unchanged index means no match or no selection, and the list is left alone.
    if (to != from) dialog.select(kIdList, to);
  }

  // Both references belong to the caller and must outlive the handler.
  const AskTexts& texts_;
  bool& cancelled_;
  std::vector<std::string> lines_;
};

}  // namespace

int askRunDialog(DlgScreen& screen, const AskTexts& texts, bool& cancelled,
                 std::atomic<Dialog*>& open) {
  Dialog dialog(screen.console(), dialog101());
  AskHandler handler(texts, cancelled);
  open = &dialog;
  const int code = dialog.runModal(handler);
  // Cleared before the local dialog is destroyed, so that open does not go on naming a dead
  // object.
  open = nullptr;
  return code;
}
