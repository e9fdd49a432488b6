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

constexpr uint32_t kFramePanelFlags = 5 | 2 << 8;  // colour set 5, single frame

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
  bool view = false, split = false;
  std::size_t i = 1;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--view")
      view = true;
    else if (args[i] == "--split")
      split = true;
    else
      throw DemoUsage("unknown frontend option: " + args[i]);
  }
  if (i + 1 != args.size()) throw DemoUsage("frontend needs one file");
  conOpen(-1);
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
  EditWindow* w = edwCreate(1, 2, cols - 2, rows - 4, args[i].c_str(),
                            view ? kEdwCreateViewer : kEdwCreateEditable);
  if (!w) {
    edfDoneStatus(&frame);
    conClose();
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  frame.first = frame.current = pane(&frame, w);
  if (split) {
    frame.second = pane(&frame, edwCreateOnDoc(1, 2, cols - 2, rows - 4, w->document,
                                               view ? kEdwCreateViewer : kEdwCreateEditable));
  }
  edwActivate(w, true);
  edfLayout(&frame);
  edfKeyHelpRestore();
  edfNotify(w, kEdwNotePos, nullptr);
  int answer = 0;
  while (answer != 27) answer = edfStep(frame.current, keyRead());
  std::printf("result %d\n", answer);
  std::fflush(stdout);
  if (frame.second) edwFree(frame.second);
  edwFree(w);
  edfDoneStatus(&frame);
  docScrapFree();
  conClose();
  *status = 0;
  return true;
}
