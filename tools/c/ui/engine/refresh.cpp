/*
 * Gathers redraws in a list of panels with two pending flags each and pays them off from the
 * waiting loops. deferMark sets the flags, a flush clears them by drawing, and uiIdle decides from
 * the tick counters whether to flush, refresh or run the driver's idle entry. The list holds bare
 * pointers, so a panel has to be unregistered before it is freed.
 */
#include "ui/engine/refresh.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/con/coninputstate.h"
#include "ui/con/constate.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/statline.h"
#include "ui/notify/notify.h"
#include "ui/panel/panelactive.h"
#include "ui/term/conterm.h"

namespace {

constexpr uint64_t kIdleGapMs = 999;

struct Deferred {
  Panel* panel;
  bool labels;
  bool fields;
};

std::vector<Deferred> deferred;
int32_t interval = 0;
uint64_t lastRefresh = 0;
uint64_t lastIdle = 0;

uint64_t now() { return conBackend().tickMs(); }

std::vector<Deferred>::iterator findDeferred(Panel* panel) {
  return std::find_if(deferred.begin(), deferred.end(),
                      [panel](const Deferred& d) { return d.panel == panel; });
}

bool drawPending(Deferred& d) {
  const bool drew = d.labels || d.fields;
  // The flag is cleared before drawing, so a mark set during the drawing stays pending for the
  // next flush.
  if (std::exchange(d.labels, false)) panelDrawLabelsNow(d.panel);
  if (std::exchange(d.fields, false)) panelDrawFieldsNow(d.panel);
  return drew;
}

}  // namespace

int (*uiIdleEntry)() = conTermIdle;

void deferInit() { deferred.clear(); }
void deferDone() { deferred.clear(); }

void deferRegister(Panel* panel) {
  if (findDeferred(panel) == deferred.end()) deferred.push_back({panel, false, false});
}

void deferUnregister(Panel* panel, bool flush) {
  const auto at = findDeferred(panel);
  if (at == deferred.end()) return;
  if (flush) drawPending(*at);
  // Searched anew, since the drawing may have changed the list and left the earlier iterator
  // stale.
  deferred.erase(findDeferred(panel));
}

bool deferMark(Panel* panel, bool labels, bool fields) {
  const auto at = findDeferred(panel);
  if (at == deferred.end()) return false;
  at->labels |= labels;
  at->fields |= fields;
  return true;
}

bool uiFlushDeferred() {
  bool drew = false;
  for (std::size_t i = 0; i < deferred.size(); ++i) drew |= drawPending(deferred[i]);
  return drew;
}

bool uiFlush() {
  // Kept in a variable so that both flushes run; joined directly by ||, a drawn status line would
  // skip the panels.
  const bool status = statLineFlush();
  return uiFlushDeferred() || status;
}

void uiRefresh() {
  uiFlush();
  conTermFlush();
  lastRefresh = now();
}

void uiIdle() {
  if (interval <= 0) {
    uiFlush();
  } else if (now() - lastRefresh >= static_cast<uint64_t>(interval)) {
    uiRefresh();
  }
  if (now() - conInput().lastInputTick < static_cast<uint32_t>(interval)) return;
  if (now() - lastIdle <= kIdleGapMs) return;
  Panel* active = panelSetActive(nullptr);
  // Stamped before the call so that a nested uiIdle stops at the gap test, and again afterwards so
  // that the gap counts from the end of the entry.
  lastIdle = now();
  uiIdleEntry();
  lastIdle = now();
  panelSetActive(active);
}

void uiIdleStep() {
  notifyTick();
  uiIdle();
}

int32_t uiSetRefreshInterval(int32_t ms) { return std::exchange(interval, ms); }
