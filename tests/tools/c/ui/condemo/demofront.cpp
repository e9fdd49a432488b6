// condemo's editor front-end command (see demofront.h).
#include "demofront.h"

#include <cstdio>

#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/front/edfront.h"
#include "edit/win/editwin.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/panel/colorset.h"

namespace {

constexpr int kKeyAltLeft = 411, kKeyAltRight = 413;  // the pane-switch keys
constexpr uint32_t kFramePanelFlags = 5 | 2 << 8;     // colour set 5, single frame

// Makes w a pane of f: sets the owner, the notify procedure and the colours. The colours come from
// the flags of the frame's panel, so the panel must exist already.
EditWindow* pane(EditorFrame* f, EditWindow* w) {
  const uint32_t flags = f->panel->flags;
  w->owner = f;
  edwSetNotify(w, edfNotify);
  edwSetColors(w, uiColor(flags, 10, 0), uiColor(flags, 11, 0), uiColor(flags, 10, 0));
  return w;
}

}  // namespace

bool demoFrontCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "frontend") return false;
  bool view = false;
  std::size_t i = 1;
  // Options stand before the files. The loop stops at the first word without two dashes, and i is
  // then the index of FILE.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--view")
      view = true;
    else
      throw DemoUsage("unknown frontend option: " + args[i]);
  }
  if (i + 1 != args.size() && i + 2 != args.size())
    throw DemoUsage("frontend needs one file or two");
  conOpen(-1);
  // The size is known once the console is open, so it is read after conOpen.
  const int cols = conState().cols, rows = conState().rows;
  EditorFrame frame{};
  frame.panel = edfNewPanel(kFramePanelFlags, 0, 1, cols - 1, rows - 2, 339);
  frame.highlight = 1;
  if (!frame.panel || edfInitStatus(&frame, "", rows - 3, view ? 0 : 1) != 0) {
    conClose();
    std::fprintf(stderr, "condemo: no room for the frame\n");
    *status = 1;
    return true;
  }
  const uint32_t mode = view ? kEdwCreateViewer : kEdwCreateEditable;
  EditWindow* w = edwCreate(1, 2, cols - 2, rows - 4, args[i].c_str(), mode);
  // Null both when no second file was named and when it could not be opened; the test below tells
  // the cases apart by the word count. Both panes start with the same rectangle, and edfLayout
  // runs once they are attached.
  EditWindow* second = w && i + 2 == args.size()
                           ? edwCreate(1, 2, cols - 2, rows - 4, args[i + 1].c_str(), mode)
                           : nullptr;
  if (!w || (i + 2 == args.size() && !second)) {
    // If w exists here then the second pane failed, so w is the one window to free.
    if (w) edwFree(w);
    edfDoneStatus(&frame);
    conClose();
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  frame.first = frame.current = pane(&frame, w);
  if (second) frame.second = pane(&frame, second);
  edwActivate(w, true);
  edfLayout(&frame);
  edfKeyHelpRestore();
  // Sent by hand once, before the first key is read, with the first pane as the current one.
  edfNotify(w, kEdwNotePos, nullptr);
  int answer = 0;
  while (answer != 27) {
    const int key = keyRead();
    // With two panes these keys are used up here and do not reach edfStep. With one pane they go
    // to it like other keys.
    if (frame.second && (key == kKeyAltLeft || key == kKeyAltRight)) {
      EditWindow* next = key == kKeyAltRight ? frame.second : frame.first;
      // The key of the pane that is already current does nothing. Otherwise the old pane is
      // deactivated before the new one is activated, and paneFlag is true for the second.
      if (next != frame.current) {
        edwActivate(frame.current, false);
        frame.current = next;
        frame.paneFlag = next == frame.second;
        edwActivate(next, true);
      }
      continue;
    }
    answer = edfStep(frame.current, key);
  }
  std::printf("result %d\n", answer);
  std::fflush(stdout);
  // The windows have the frame as owner, so they are freed while it still exists, before its
  // status row is taken down.
  if (frame.second) edwFree(frame.second);
  edwFree(w);
  edfDoneStatus(&frame);
  docScrapFree();
  conClose();
  *status = 0;
  return true;
}
