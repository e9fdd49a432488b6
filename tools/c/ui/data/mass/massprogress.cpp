/*
 * Builds and runs a small window of four counters. The numbers are turned into text in buffers
 * inside MassProgress, and the panel's fields show those buffers, so an update rewrites the text
 * and then redraws. Update, run and free accept null, which is what creation gives when there is
 * no window.
 */
#include "ui/data/mass/massprogress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr int kWidth = 32, kHeight = 7;
constexpr int kLabelX = 2, kCounterX = 15, kCounterWidth = 12;
constexpr uint32_t kDoubleFrame = 0x100;

// The counters in the order of the rows: processed, partial, errors, total.
void showCounters(MassProgress* p) {
  const int32_t values[] = {p->processed, p->partial, p->errors, p->total};
  // Twelve bytes hold the longest value, -2147483648, with its terminator.
  for (int i = 0; i < 4; ++i) std::snprintf(p->shown[i], sizeof p->shown[i], "%d", values[i]);
}

}  // namespace

MassProgress* massProgressNew(const char* title, const char* statusText) {
  if (uiIsSilent()) return nullptr;
  // Zeroed memory starts the counters at 0 and leaves the pointers null, so massProgressFree can
  // take a half-built window.
  auto* progress = static_cast<MassProgress*>(std::calloc(1, sizeof(MassProgress)));
  if (!progress) return nullptr;
  progress->title = title ? strdup(title) : nullptr;
  progress->status = statusText ? strdup(statusText) : nullptr;
  // On 80 by 25 the corners are (23, 8) and (55, 15); a screen too small for the window puts it at
  // 0.
  const int x1 = conState().cols > kWidth ? (conState().cols - kWidth - 1) / 2 : 0;
  const int y1 = conState().rows > kHeight ? (conState().rows - kHeight - 1) / 2 : 0;
  Panel* panel = panelNewProc(kDoubleFrame, 4, 4, x1, y1, x1 + kWidth, y1 + kHeight, nullptr, 0, 0,
                              kNoField, progress->status, progress->title);
  if (!panel) {
    massProgressFree(progress);
    return nullptr;
  }
  const char* const labels[] = {OEM("Обработано:"), OEM("Частично:"), OEM("Ошибок:"),
                                OEM("Всего:")};
  const int rows[] = {2, 3, 4, 6};
  for (int i = 0; i < 4; ++i) {
    panelAddLabel(panel, 0, labels[i], kLabelX, rows[i]);
    panelAddField(panel, kFieldItem, 0, FT_STRING, progress->shown[i], sizeof progress->shown[i],
                  kCounterX, rows[i], kCounterWidth, 1, -1, -1, -1, -1, 0);
  }
  showCounters(progress);
  // The panel is not yet stored in progress, so it is freed here by itself; massProgressFree
  // closes only a panel that was opened.
  if (panelOpen(panel, 1) != 0) {
    panelFree(panel);
    massProgressFree(progress);
    return nullptr;
  }
  progress->panel = panel;
  return progress;
}

void massProgressUpdate(MassProgress* progress) {
  if (!progress) return;
  // Derived afresh each time: 5 processed, 1 error and 0 partial give 6, so callers never add to
  // the total.
  progress->total = progress->processed + progress->errors + progress->partial;
  showCounters(progress);
  if (progress->panel) panelDrawFieldsNow(progress->panel);
}

void massProgressRun(MassProgress* progress) {
  if (progress && progress->panel) panelLoop(progress->panel);
}

void massProgressFree(MassProgress* progress) {
  if (!progress) return;
  // The panel goes first, because its fields point into the structure freed below.
  if (progress->panel) {
    panelClose(progress->panel);
    panelFree(progress->panel);
  }
  std::free(progress->title);
  std::free(progress->status);
  std::free(progress);
}
