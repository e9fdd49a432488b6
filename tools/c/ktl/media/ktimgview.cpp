// The image viewer's entry: when it may open at all.
#include "ktl/media/ktlmedia.h"
#include "ui/app/appexit.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"

int32_t imageViewerRun(CKTImage* picture, const char* name, const char*, int32_t) {
  if (uiIsSilent()) return 0;
  if ((!picture && !(name && *name)) || appServerMode() || appUiMode != 0) return -1;
  // The console window of the viewer is not available in this program.
  return -1;
}
