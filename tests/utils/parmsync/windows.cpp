// Shows the updater's windows by hand, one step per argument pair:
//   show TEXT   ShowProgress (TEXT given in UTF-8, passed on in CP1251)
//   hide        HideProgress
//   view PATH   ShowLogViewer
#include <cstdio>
#include <cstring>

#include "ansitext.h"
#include "progresswin.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool takesValue = std::strcmp(argv[i], "hide") != 0;
    if (takesValue && i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [show TEXT | hide | view PATH]...\n", argv[0]);
      return 2;
    }
    if (std::strcmp(argv[i], "show") == 0) {
      ShowProgress(AnsiText(argv[++i]).c_str());
    } else if (std::strcmp(argv[i], "hide") == 0) {
      HideProgress();
    } else if (std::strcmp(argv[i], "view") == 0) {
      ShowLogViewer(argv[++i]);
    } else {
      std::fprintf(stderr, "%s: \"%s\" is not a step (show, hide, view)\n", argv[0], argv[i]);
      return 2;
    }
  }
  HideProgress();
  return 0;
}
