/*
 * Keeps one process-wide flag that callers swap or query, and fills the whole screen with one
 * character in an attribute looked up afresh on each call.
 */
#include "ui/engine/startscreen.h"

#include <utility>

#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr int kDesktopColorSet = 3;
constexpr uint8_t kDesktopChar = 176;

int noBanner = 0;

}  // namespace

int uiSetNoBanner(int value) { return std::exchange(noBanner, value); }

bool uiNoBanner() { return noBanner != 0; }

void uiFillDesktop() { conFillScreen(kDesktopChar, uiColor(kDesktopColorSet, kElemBackground, 0)); }
