/*
 * Keeps the run loop's process-wide hooks and switches and applies the key hooks to an answer.
 * Setters that return the former value let a caller put it back afterwards, which nested panel
 * runs rely on.
 */
#include "ui/run/runstate.h"

#include <utility>

#include "ui/con/keycodes.h"

namespace {

PanelKeyHook helpHook = nullptr;
PanelKeyHook calcHook = nullptr;
PanelKeyHook altEqHook = nullptr;
PanelInfoHook resInfoHook = nullptr;
PanelEditHook editHook = nullptr;
bool redrawAfterKey = false;
bool clickEnter = false;
uint32_t optionFlags = 1;

// An empty hook leaves the key unchanged.
int throughHook(PanelKeyHook hook, Panel* panel, int key) { return hook ? hook(panel, key) : key; }

}  // namespace

PanelKeyHook panelSetHelpHook(PanelKeyHook hook) { return std::exchange(helpHook, hook); }
PanelKeyHook panelSetCalcHook(PanelKeyHook hook) { return std::exchange(calcHook, hook); }
PanelKeyHook panelSetAltEqHook(PanelKeyHook hook) { return std::exchange(altEqHook, hook); }
PanelInfoHook panelSetResInfoHook(PanelInfoHook hook) { return std::exchange(resInfoHook, hook); }
PanelEditHook panelSetEditHook(PanelEditHook hook) { return std::exchange(editHook, hook); }
PanelEditHook panelEditHook() { return editHook; }

// The tests run in sequence on the changing key, so a help hook that answers 340 goes on to the
// calculator hook. The information hook cannot change the key: 394 is still the answer.
int panelGlobalKeys(Panel* panel, int key) {
  if (key == kKeyF1) key = throughHook(helpHook, panel, key);
  if (key == kKeyShiftF1 || key == kKeyCtrlF1 || key == kKeyAltF1)
    key = throughHook(calcHook, panel, key);
  if (key == kKeyAltEquals) key = throughHook(altEqHook, panel, key);
  if (key == kKeyCtrlF12 && resInfoHook) resInfoHook(panel);
  return key;
}

bool panelSetRedrawAfterKey(bool on) { return std::exchange(redrawAfterKey, on); }
bool panelRedrawAfterKey() { return redrawAfterKey; }
void panelSetClickEnter(bool on) { clickEnter = on; }
bool panelClickEnter() { return clickEnter; }

void uiSetOptionFlags(uint32_t word) { optionFlags = word; }
uint32_t uiGetOptionFlags() { return optionFlags; }

// The minus sign is what ends the loop, since a negative answer stops it.
int panelDefaultProc(Panel*, int key) { return key == kKeyEsc ? -kKeyEsc : key; }

bool panelHasProc(const Panel* panel) { return panel->proc && panel->proc != panelDefaultProc; }
