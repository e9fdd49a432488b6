// Shows the updater's windows by hand, one step per argument pair:
//   show TEXT   ShowProgress (TEXT given in UTF-8, passed on in CP1251)
//   hide        HideProgress
//   view PATH   ShowLogViewer
//   box CAPTION TEXT   the run's message box (ShowErrorBox), in UTF-8
#include <cstdio>
#include <cstring>
#include <string>

#include "ansitext.h"
#include "notices.h"
#include "progresswin.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const int values = std::strcmp(argv[i], "hide") == 0  ? 0
                       : std::strcmp(argv[i], "box") == 0 ? 2
                                                          : 1;
    if (i + values >= argc) {
      std::fprintf(stderr, "usage: %s [show TEXT | hide | view PATH | box CAPTION TEXT]...\n",
                   argv[0]);
      return 2;
    }
    if (std::strcmp(argv[i], "show") == 0) {
      ShowProgress(AnsiText(argv[++i]).c_str());
    } else if (std::strcmp(argv[i], "hide") == 0) {
      HideProgress();
    } else if (std::strcmp(argv[i], "view") == 0) {
      ShowLogViewer(argv[++i]);
    } else if (std::strcmp(argv[i], "box") == 0) {
      const std::string caption = AnsiText(argv[i + 1]);
      ShowErrorBox(caption, AnsiText(argv[i + 2]));
      i += 2;
    } else {
      std::fprintf(stderr, "%s: \"%s\" is not a step (show, hide, view, box)\n", argv[0], argv[i]);
      return 2;
    }
  }
  HideProgress();
  return 0;
}
