// The process-wide state of the panel run loop.
//
// Global key hooks (panel, key) -> key, null until the application start
// installs them: help for F1 (315), the calculator for Shift/Ctrl/Alt-F1
// (340, 350, 360), Alt+= (387); the resource information window opens for
// Ctrl-F12 (394).  Each setter answers the hook before.  The edit hook runs
// after the single-line editor edited a field of value type FT_SNR.
// The redraw-after-key switch is on while panelGetEvent runs a field; the
// click-to-Enter flag is set when a double click on the current field was
// turned into Enter, so that that Enter does not move the focus.  The UI
// option flags word is 1 at start (1: the console editor asks before Esc
// leaves edit mode; 2: it asks before printing).
//
// panelDefaultProc, the procedure of a panel that has none: Esc -> -27,
// any other key unchanged.  panelHasProc: the panel runs with a procedure
// its caller gave it (not the default one).
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

typedef int (*PanelKeyHook)(Panel* panel, int key);
typedef void (*PanelInfoHook)(Panel* panel);
typedef int (*PanelEditHook)(const char* before, void* value, int size, int key, Panel* panel);

PanelKeyHook panelSetHelpHook(PanelKeyHook hook);
PanelKeyHook panelSetCalcHook(PanelKeyHook hook);
PanelKeyHook panelSetAltEqHook(PanelKeyHook hook);
PanelInfoHook panelSetResInfoHook(PanelInfoHook hook);
PanelEditHook panelSetEditHook(PanelEditHook hook);
PanelEditHook panelEditHook();

// The global key hooks on an answer: F1, 340/350/360 and 387 replaced by
// their hook's answer, then 394 opening the resource information window.
int panelGlobalKeys(Panel* panel, int key);

bool panelSetRedrawAfterKey(bool on);
bool panelRedrawAfterKey();
void panelSetClickEnter(bool on);
bool panelClickEnter();

void uiSetOptionFlags(uint32_t word);
uint32_t uiGetOptionFlags();

int panelDefaultProc(Panel* panel, int key);
bool panelHasProc(const Panel* panel);
