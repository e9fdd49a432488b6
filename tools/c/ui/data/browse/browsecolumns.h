// Setters of the browser's columns.
//
// The attribute, colour and user-word setters take a column index or -1
// for every column (an index at or past the column count does nothing);
// each applies to the column field and, while the browser is prepared, to
// the column's shown copy in the row header when the column is at or past
// firstColumn.  The colour word: bits 8-15 the colour set + 1, 0x800 an
// explicit colour in bits 28-31, bits 24-27 and 18-23 the further colours.
//
// The hide and lock operations take one column (0 .. count - 1), act on
// the column field only and need style 0x40000 (a list header);
// browseHideColumnLive works only while the loop runs (a locked column is
// never hidden; showing one pushes key 774, the re-layout),
// browseHideColumn only while it does not (the column's width becomes 0).
// Both mark the panel's columns as changed (style 0x20).  browseLockColumn
// (on) makes a column that cannot be hidden; off pushes key 774.  Each
// answers 0, or -1 when refused.
#pragma once

#include <cstdint>

#include "ui/data/browse/browsepanel.h"

inline constexpr uint32_t kStyleColumnsChanged = 0x20;
inline constexpr uint32_t kStateColumnLocked = 0x4000000;
inline constexpr int kKeyRelayout = 774;

void browseSetColumnAttr(BrowsePanel* browser, int column, int attribute, int colour);
void browseSetColumnAttrPlain(BrowsePanel* browser, int column, int attribute);
void browseSetColumnAttrRaw(BrowsePanel* browser, int column, int32_t value);
void browseSetColumnColor(BrowsePanel* browser, int column, int colour, int second);
void browseSetColumnColors(BrowsePanel* browser, int column, int colour, int second, int third);
void browseSetColumnUser(BrowsePanel* browser, int column, uint32_t word1, uint32_t word2);
void browseSetColumnUserWord(BrowsePanel* browser, int column, uint32_t word);

int browseHideColumnLive(BrowsePanel* browser, int column, bool hide);
int browseHideColumn(BrowsePanel* browser, int column);
int browseLockColumn(BrowsePanel* browser, int column, bool on);
