/*
 * Keeps a stack of progress boxes in a static array, with depth counting the starts not yet ended.
 * A start builds a panel whose fields show the text arrays of its Level; a step rewrites those
 * arrays and has the fields redrawn; an end gives back the status line and frees the panel. Each
 * start needs its own end, even when its box was too deep or failed to open, because depth is
 * raised for it as well.
 */
#include "ui/engine/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/refresh.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

constexpr int kLevels = 3;
constexpr int kBarCells = 53;
constexpr int kPatternCells = 28;
constexpr uint8_t kFull = 219, kLight = 176;
constexpr uint32_t kFlags = 259;  // colour set 3, double frame
constexpr uint64_t kRotateMs = 100;

constexpr auto kStatus = cp866Lit(" ~CtrlBrk~ для прекращения обработки");
constexpr auto kDone = cp866Lit("Обработано:");
constexpr auto kElapsed = cp866Lit("Время выполнения:");
constexpr auto kTotal = cp866Lit("Всего:");
constexpr auto kRemaining = cp866Lit("   до завершения:");

// The panel's fields and title point into this object, so it must stay in place and keep its
// contents until the panel is freed. A null panel marks a level that is counted but has no box.
struct Level {
  Panel* panel = nullptr;
  int32_t total = 0, count = 0, period = 1;
  uint64_t start = 0, lastRotation = 0;
  std::string title;
  // Field texts, each with room for its terminator.
  char totalText[12] = "", countText[12] = "", percentText[4] = "", elapsedText[9] = "",
       remainingText[9] = "";
  char bar[kBarCells + 1] = "";
};

Level levels[kLevels];
// May exceed kLevels, so it has to be checked before it is used as an index.
int depth = 0;

uint64_t now() { return conBackend().tickMs(); }

void clockText(char* out, uint64_t ms) {
  const uint64_t s = ms / 1000;
  // Hours wrap at 100, which keeps the text at 8 characters plus the terminator. 3725000 ms gives
  // 01:02:05.
  std::snprintf(out, 9, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600 % 100),
                static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
}

// The field works on the caller's array itself, not on a copy; that is how progressStep changes
// what is shown. The size passed on includes the terminator.
void field(Panel* panel, char* text, int x, int y, int width) {
  panelAddField(panel, kFieldInput, 0, 7, text, width + 1, x, y, width, 1, kNoField, kNoField,
                kNoField, kNoField, 0);
}

Panel* buildBox(Level& l, int left, int top) {
  if (l.total == -1) {
    Panel* p = panelNew(kFlags, 3, 2, left, top, left + 33, top + 7, 0, kNoField, 0);
    if (!p) return nullptr;
    panelAddLabel(p, 0, kDone.data(), 3, 3);
    panelAddLabel(p, 0, kElapsed.data(), 3, 2);
    field(p, l.countText, 23, 3, 8);
    field(p, l.elapsedText, 23, 2, 8);
    static const uint8_t kPattern[] = {176, 176, 177, 177, 178, 178, 219,
                                       219, 178, 178, 177, 177, 176, 176};
    // The 14-cell pattern fits exactly twice into the 28 cells, so rotating the bar leaves no
    // seam.
    for (int i = 0; i < kPatternCells; ++i) l.bar[i] = static_cast<char>(kPattern[i % 14]);
    l.bar[kPatternCells] = 0;
    field(p, l.bar, 3, 5, kPatternCells);
    return p;
  }
  Panel* p = panelNew(kFlags, 6, 5, left, top, left + 58, top + 8, 0, kNoField, 0);
  if (!p) return nullptr;
  panelAddLabel(p, 0, kTotal.data(), 10, 2);
  panelAddLabel(p, 0, kDone.data(), 5, 3);
  panelAddLabel(p, 0, "%", 30, 6);
  panelAddLabel(p, 0, kElapsed.data(), 28, 2);
  panelAddLabel(p, 0, kRemaining.data(), 28, 3);
  std::snprintf(l.totalText, sizeof l.totalText, "%7d", l.total);
  field(p, l.totalText, 17, 2, 7);
  field(p, l.countText, 17, 3, 7);
  field(p, l.percentText, 26, 6, 3);
  field(p, l.elapsedText, 46, 2, 8);
  field(p, l.remainingText, 46, 3, 8);
  std::memset(l.bar, kLight, kBarCells);
  l.bar[kBarCells] = 0;
  field(p, l.bar, 3, 5, kBarCells);
  return p;
}

// Gives the innermost level only. Beyond three levels it answers null, so steps made there leave
// the outer boxes untouched.
Level* shown() {
  if (depth < 1 || depth > kLevels) return nullptr;
  Level& l = levels[depth - 1];
  return l.panel ? &l : nullptr;
}

}  // namespace

void progressStart(int32_t total, int32_t, const char* title) {
  ++depth;
  if (depth > kLevels) return;
  Level& l = levels[depth - 1];
  l = Level{};
  l.total = total;
  // A total of 50000 gives a period of 50, so about a thousand redraws in all; a total of 500
  // would give 0, which could not be divided by, hence the minimum of 1.
  l.period = total == -1 ? 1 : std::max(total / 1000, 1);
  int left, top;
  if (depth == 1) {
    const bool indefinite = total == -1;
    left = std::max((conState().cols - (indefinite ? 33 : 58)) / 2, 0);
    top = std::max((conState().rows - (indefinite ? 8 : 9)) / 2, 0);
  } else {
    // When the level before has no box, the position is reckoned from the screen's corner, giving
    // column 2, row 7.
    const Panel* before = levels[depth - 2].panel;
    left = (before ? before->x1 : 0) + 2;
    top = (before ? before->y1 : 0) + 7;
  }
  // Copied because the panel only borrows its title, and the caller's string need not live as long
  // as the box.
  l.title = title ? title : "";
  Panel* panel = buildBox(l, left, top);
  if (!panel) return;
  panel->title = l.title.c_str();
  panel->statusText = kStatus.data();
  std::snprintf(l.countText, sizeof l.countText, total == -1 ? "%8d" : "%7d", 0);
  clockText(l.elapsedText, 0);
  // On failure the level's panel stays null, so later steps skip it and progressEnd merely lowers
  // depth.
  if (panelOpen(panel, 1) != 0) {
    panelFree(panel);
    return;
  }
  l.panel = panel;
  l.start = l.lastRotation = now();
  statLineSave(panelSavedScreen(panel));
  statLineSetText(kStatus.data());
}

void progressStep(int32_t count) {
  Level* l = shown();
  if (count < 1 || !l) return;
  // With a period of 50, counts 1 to 49 share the quotient 0 with the starting count and draw
  // nothing; 50 is the first to draw.
  if (count / l->period == l->count / l->period) return;
  const int32_t previous = l->count;
  if (l->total != 0) l->count = count;
  // Needs the previous count past the total too: the first step beyond it still takes the last
  // branch, which fills the bar.
  const bool beyond = l->total > 0 && previous > l->total && count > l->total;
  if (beyond) {
    std::snprintf(l->percentText, sizeof l->percentText, "%3d", 100);
  } else if (l->total == -1) {
    std::snprintf(l->countText, sizeof l->countText, "%8d", count);
    if (now() - l->lastRotation >= kRotateMs) {
      // The last cell moves to the front, so the pattern travels right by one; the terminator
      // behind it is not touched.
      std::rotate(l->bar, l->bar + kPatternCells - 1, l->bar + kPatternCells);
      l->lastRotation = now();
    }
  } else {
    const double fraction =
        l->total > 0 ? static_cast<double>(std::min(count, l->total)) / l->total : 0;
    const int filled = static_cast<int>(fraction * kBarCells);
    std::memset(l->bar, kFull, static_cast<std::size_t>(filled));
    std::memset(l->bar + filled, kLight, static_cast<std::size_t>(kBarCells - filled));
    std::snprintf(l->percentText, sizeof l->percentText, "%3d", static_cast<int>(fraction * 100));
    std::snprintf(l->countText, sizeof l->countText, "%7d", count);
  }
  // Outer levels are redrawn as well, so their clocks keep running while only the innermost one is
  // stepped.
  for (int i = 0; i < std::min(depth, kLevels); ++i) {
    Level& v = levels[i];
    if (!v.panel) continue;
    const uint64_t elapsed = now() - v.start;
    clockText(v.elapsedText, elapsed);
    if (v.total > 0 && v.count > 0) {
      // Multiplied in 64 bits before dividing, then cut to whole seconds. With 250 of 1000 done
      // after 10500 ms, 31500 becomes 31000, and the added second shows 00:00:32.
      const uint64_t left =
          static_cast<uint64_t>(std::max(v.total - v.count, 0)) * elapsed / v.count / 1000 * 1000;
      clockText(v.remainingText, left + 1000);
    }
    panelRedrawFields(v.panel);
  }
}

void progressEnd() {
  if (depth == 0) return;
  if (Level* l = shown()) {
    // Must come before the close, which deletes the saved screen holding the bottom row.
    statLineRestore(panelSavedScreen(l->panel));
    panelCloseFree(l->panel);
    *l = Level{};
  }
  --depth;
  uiRefresh();
}

int progressDepth() { return depth; }
