// Small mutators of a built panel.  An index of -1 means all fields; an
// index outside the fields or labels does nothing.
//
// Colours: panelSetFieldColor ORs colour << 24 (colour 0..15) and second <<
// 18 (second >= 0); panelSetFieldColors also third << 28 (0..15);
// panelOrFieldColor ORs the low 16 bits, a negative value clears the whole
// word; panelSetFieldColorSet ORs (set + 1) << 8 (negative: clears);
// panelSetFieldAttr for set 7 ORs 0x800 and colour << 28 (0..15), another
// set as panelSetFieldColorSet; panelSetLabelColor ORs colour << 24 and
// second << 18 into one label's word.
//
// Edit state (style 0x800000) lives in the owning list's style for an inner
// panel of a list kind (its row panel, the user data pointing to the list);
// a panel that only carries the list-kind bits keeps it in its own.
// panelSetHelpTopic keeps at most 254 characters in upper case.
// panelSetSource copies the file (at most 255) into the resource-file
// buffer and the name (at most 9) into the name buffer, when they exist; a
// "$MENU$" name is replaced by the pointer instead (and the file pointer
// when there is no buffer).
// panelSetSourceEx sets a loaded menu's file and name instead when the
// panel has one (both borrowed), else calls panelSetSource only when force
// is set.
// panelWindowResize resizes the editor window of an editor-frame panel
// (style kStyleEditorWindow, holder flag kHolderNoResize clear, user data
// set: the editor's frame record) through panelEditorResizeHook, which the
// editor installs and which resizes the frame's current window; 0, or -1
// for any other panel or without the hook.
// panelStripFrame takes the frame off a panel whose flags carry one and
// whose sides both exceed 2: the edges move inwards, fields and labels one
// cell left and up (0 stays 0) and are cut to the new inside; a label text
// longer than the new width is drawn cut to one less than the width (the
// label's shown length), the caller's text is never written.
// panelPlace moves the panel so that a corner (0 top-left, 1 bottom-left,
// 2 top-right, 3 bottom-right) keeps the given distance to the screen's.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

void panelSetFieldColor(Panel* panel, int index, int color, int second);
void panelSetFieldColors(Panel* panel, int index, int color, int second, int third);
void panelOrFieldColor(Panel* panel, int index, int32_t bits);
void panelSetFieldColorSet(Panel* panel, int index, int set);
void panelSetFieldAttr(Panel* panel, int index, int set, int color);
void panelSetLabelColor(Panel* panel, int index, int color, int second);
void panelSetFieldUser(Panel* panel, int index, uint32_t first, uint32_t second);
void panelSetCurField(Panel* panel, int index);

bool panelInEditState(Panel* panel);
void panelSetEditState(Panel* panel);
void panelClearEditState(Panel* panel);
bool panelStateFlagClear(Panel* panel);
void panelStateFlagReset(Panel* panel);
void panelStateFlagSet(Panel* panel);

void panelSetHelpTopic(Panel* panel, const char* text);
void panelSetSource(Panel* panel, char* file, char* name);
void panelSetSourceEx(Panel* panel, char* file, char* name, bool force);
// panelSetSource with "itemsyst.dbt" and "OPERMENU".
void panelSetOperMenuSource(Panel* panel);
// Every keyed caption shown or hidden.
void panelShowAllCaptions(Panel* panel);
void panelHideAllCaptions(Panel* panel);
void panelStripFrame(Panel* panel);
void panelPlace(Panel* panel, int dx, int dy, int corner);
void panelNoUpdate(Panel* panel);

inline constexpr uint32_t kHolderNoResize = 0x800000;
typedef void (*PanelEditorResizeFn)(void* frame, int width, int height, int reserveRow);
extern PanelEditorResizeFn panelEditorResizeHook;
int panelWindowResize(Panel* panel, int width, int height, int reserveRow);

// The characters of a text label that are shown: the text's length, or
// less after panelStripFrame cut it.
int panelLabelLength(const PanelLabel& label);
