// Keyed frame captions: short texts in the bottom frame row of a panel,
// kept in its extension.  The key is also the position: a key of 1 or more
// puts the caption at column x1 + key, 0 or less at x2 + key - width - 1,
// on row y2.  A caption is drawn as a bracket, the text cut to the width
// (right-aligned when asked, padded with blanks), a bracket, in element 0;
// the brackets follow the frame byte of the flags: 0 blanks, 1 and 4 B5h
// C6h, 2 and 5 B4h C3h, 3 DBh DBh, any other leaves it undrawn though
// marked shown.  Hiding writes width + 2 frame characters (blank, CDh, C4h,
// DBh by the same byte; nothing for any other).
//
// panelAddCaption answers -1 without an extension, for a key already there
// or when memory runs out; the other calls do nothing for an unknown key
// or a panel without extension.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

FrameCaption* captionFind(RingList* list, int32_t key);
int panelAddCaption(Panel* panel, int32_t key, int32_t width, bool rightAligned, bool shown);
void panelSetCaptionText(Panel* panel, int32_t key, const char* text);
void panelSetCaptionWidth(Panel* panel, int32_t key, int32_t width);
void panelShowCaption(Panel* panel, int32_t key);
void panelHideCaption(Panel* panel, int32_t key);
void panelRedrawCaptions(Panel* panel);
void panelRemoveCaption(Panel* panel, int32_t key);
