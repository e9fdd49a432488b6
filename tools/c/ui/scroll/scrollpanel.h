// The record of a scroll panel: a panel showing a list of rows drawn from
// one row template.  The panel's own fields are the columns of one row;
// the owner's row callback fills their values for one list index, so the
// list itself is never held in memory.
//
// A ScrollPanel is a Panel whose extra area starts with the scroll
// extension (scrollNew, panelNewExtra); owners that need more room append
// their own area after it.  rowPanel is a whole copy of the panel header
// whose rectangle is the cursor row, whose fields are the shown copies of
// the columns and whose user data points back at the scroll panel: the
// row procedure is always called with it.
//
// The column block (heap, while prepared): the flag word (bit 0: one more
// row is drawn below the visible rows), the number of rows and the
// geometry scrollPrepare found (scrollClose puts it back), then the
// column copies the row panel uses as its fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/panel/panel.h"

struct ScrollPanel;

// Fills the column fields' value buffers for list index list->current.
// Its result is not used.
typedef int (*ScrollRowProc)(ScrollPanel* list);

// Aligned for the column copies that follow it.
struct alignas(PanelField) ScrollColumnBlock {
  uint32_t flags;  // kColumnsExtraRow
  int32_t rows;    // as the owner gave it
  int16_t x2, y2;  // the panel's edges as the owner gave them
  int16_t rowX, rowY, rowWidth;
  uint8_t captionAdded;   // caption -1 was added by scrollPrepare
  uint8_t twoLineHeader;  // the titles take two header lines
  PanelField* columns() { return reinterpret_cast<PanelField*>(this + 1); }
};
inline constexpr uint32_t kColumnsExtraRow = 0x1;

struct ScrollExt {
  int32_t rows;                    // visible rows
  int16_t rowX, rowY;              // first row inside the panel
  int16_t rowWidth, rowHeight;     // a row's width and its lines
  ScrollRowProc rowCallback;       // fills the columns for current
  void* rowData;                   // the owner's data
  int32_t rowCount;                // rows in the list
  int32_t current;                 // cursor row; while drawing the row filled
  int32_t top;                     // first visible row
  int32_t cursorRow;               // screen row of the cursor
  int16_t loopColumn;              // current column at loop start; mouse column
  uint8_t redrawFlag;              // 1 while drawing; search moved the view
  Panel* rowPanelRef;              // &rowPanel
  PanelProc rowProc;               // the row procedure
  Panel rowPanel;                  // the cursor row as a panel
  uint8_t lastCut;                 // the last shown column is cut
  uint8_t firstColumn;             // first shown column field
  uint8_t markedColumn;            // 1 + the column field set apart in the header; 0 none
  uint16_t listState;              // kListState bits; higher bits the owner's
  char* headerBuffer;              // rowWidth + 3 bytes
  ScrollColumnBlock* columnBlock;  // while prepared
};

struct ScrollPanel {
  Panel panel;
  ScrollExt list;
};
static_assert(offsetof(ScrollPanel, list) == sizeof(Panel), "the extension opens the extra area");

// The extra area a list needs before an owner's own area.
inline constexpr uint32_t kScrollExtSize = (sizeof(ScrollExt) + 7) & ~7u;

// listState bits.
inline constexpr uint16_t kListStateIndicator = 0x1;  // caption -1 (" Ф ") shown
inline constexpr uint16_t kListStateNoSearch = 0x2;   // quick search off

// Panel style bits of a scroll panel (beside panelbits.h).
inline constexpr uint32_t kStyleRowLeft = 0x100000;
inline constexpr uint32_t kStyleRowProc = 0x200000;
inline constexpr uint32_t kStyleRowDeleting = 0x400000;
inline constexpr uint32_t kStyleRowEntered = 0x800000;
inline constexpr uint32_t kStyleQuickSearch = 0x2000000;
inline constexpr uint32_t kStyleMarking = 0x4000000;
inline constexpr uint32_t kStylePageWise = 0x40000000;

// The key of the indicator caption and the row messages.
inline constexpr int kCaptionIndicator = -1;
inline constexpr int kRowEnter = 529;
inline constexpr int kRowLeave = 530;
inline constexpr int kRowMoved = 531;
inline constexpr int kRowLeft = 532;
inline constexpr int kListCancel = -523;

// The row keys of a scroll panel beside keycodes.h, and the console's
// codes of the held left button (516) and of its repeats (514).
inline constexpr int kKeyPgUp = 329;
inline constexpr int kKeyPgDn = 337;
inline constexpr int kKeyCtrlPgDn = 374;
inline constexpr int kKeyCtrlPgUp = 388;
inline constexpr int kMouseHeld = 516;
inline constexpr int kMouseRepeat = 514;

inline ScrollPanel* scrollOf(Panel* panel) { return reinterpret_cast<ScrollPanel*>(panel); }
// The scroll panel of a row panel (its user data).
inline ScrollPanel* scrollOfRow(Panel* rowPanel) {
  return reinterpret_cast<ScrollPanel*>(rowPanel->userData);
}
// The list whose row panel this panel is, or null: told by the panel's
// place inside the list its user data names, without reading through it.
inline ScrollPanel* scrollListOfRowPanel(const Panel* panel) {
  const auto owner = static_cast<uintptr_t>(panel->userData);
  const uintptr_t at = reinterpret_cast<uintptr_t>(panel) - offsetof(ScrollPanel, list) -
                       offsetof(ScrollExt, rowPanel);
  return owner != 0 && owner == at ? reinterpret_cast<ScrollPanel*>(owner) : nullptr;
}
