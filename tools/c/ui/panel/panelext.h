// The panel extension, the field attachments and freeing a panel.
//
// panelAllocExt gives a panel without an extension one of its own (marked
// separate, so that freeing the panel frees it); null when memory runs out.
// panelAllocFieldAtt creates the attachment block (one record per field)
// when the panel has an extension and none yet, and points each field at
// its record; panelEnsureFieldAtt makes a new block when there is none or
// some field has no record, carrying the old records over; panelFreeFieldAtt
// frees the two owned texts of every record and the block and clears the
// fields' pointers, freeing the fields' editor windows.  panelFreeFieldData frees the owned texts
// of one field's record (-1: of all).  panelFreeExt frees the attachments and, for a separate
// extension, its lists and itself.  panelFree frees a panel that is closed or was never opened:
// captions, mode snapshot, attachments, a separate extension, then the block; first the loaded menu
// it owns, its attached menus (menubuild.h) and its Miscellaneous and command items.  Captions are
// allocated with new and their texts with malloc; the mode snapshot with malloc.
#pragma once

#include "ui/panel/panel.h"

PanelExt* panelAllocExt(Panel* panel);
void panelFreeExt(Panel* panel);
void panelAllocFieldAtt(Panel* panel, int count);
void panelEnsureFieldAtt(Panel* panel);
void panelFreeFieldAtt(Panel* panel);
void panelFreeFieldData(Panel* panel, int index);
void panelFree(Panel* panel);
// The keyed captions removed and freed.
void panelFreeCaptions(Panel* panel);
// The owned texts of one record freed and cleared.
void fieldAttFreeTexts(FieldAtt* att);
