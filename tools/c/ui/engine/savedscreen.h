// The screen under an open panel, and the boxes, shadow and framed title
// drawn over it.
//
// The saved rectangle is the panel's, extended by the shadow (two columns
// right, one row below) when the shadow is on: asked for, style 0x8000
// clear, x2 + 2 below the screen width, y2 + 2 below the height, y1 != y2.
// panelSaveScreen keeps the cells, the text attribute, the cursor and room
// for the bottom row, and hides the cursor; -1 after uiOutOfMemory when the
// record cannot be had (-1 at once for an upside-down rectangle).
// panelRestoreScreen writes it all back over the same rectangle and frees
// the record.  panelSavedScreen: the bottom-row area of an open panel, else
// null.
//
// boxFill fills with blanks and, for more than one row and a frame kind,
// draws the frame; boxExplode grows the box from its centre, pausing on the
// console's clock between steps, the frame drawn the last time only (a box
// too small to grow is filled once); panelDrawBox picks one of them.
// panelDrawShadow sets attribute 08h on the kept characters right of and
// below a panel with a saved screen, under the rule above.  cwinDrawBox
// draws the frame of the panel (element 0, uiFrameKind) and the title:
// room x2 - x1 - 3, cut with "..." when length + 2 exceeds it, centred on
// row y1 and drawn only when its offset is above 1.
#pragma once

#include <cstdint>

#include "console/conbackend.h"
#include "ui/engine/statline.h"
#include "ui/panel/panel.h"

int panelSaveScreen(Panel* panel, bool withShadow);
void panelRestoreScreen(Panel* panel);
StatLineRow* panelSavedScreen(Panel* panel);
bool panelHasShadow(const Panel* panel);

void boxFill(int x1, int y1, int x2, int y2, uint8_t attr, int frameKind);
void boxExplode(int x1, int y1, int x2, int y2, uint8_t attr, int frameKind);
void panelDrawBox(bool explode, int x1, int y1, int x2, int y2, uint8_t attr, int frameKind);
void panelDrawShadow(Panel* panel);
void cwinDrawBox(Panel* panel, const char* title);
