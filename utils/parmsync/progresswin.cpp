// The no-terminal form of the two windows; the windows come with the dialog layer.
#include "progresswin.h"

#include <cstdio>

#include "ansitext.h"

namespace {

bool progressShown = false;

}  // namespace

void ShowProgress(const char* stage) {
  if (progressShown) return;
  progressShown = true;
  std::fprintf(stderr, "%s\n", Utf8Text(stage).c_str());
}

void HideProgress() { progressShown = false; }

void ShowLogViewer(const char* protocolPath) {
  std::fprintf(stderr, "Файл протокола %s\n", protocolPath);
}
