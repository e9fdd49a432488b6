/*
 * Brings a list from its owner's settings to a drawn panel and back. scrollPrepare lays out the
 * columns, notes the owner's geometry before resizing, allocates the column block and header
 * buffer, puts scrollKeyProc in front of the row procedure and copies the finished panel as the
 * row panel. The noted geometry lives in the column block, so scrollClose has to read it before
 * freeBlocks runs.
 */
#include "ui/scroll/scrollrun.h"

#include <algorithm>
#include <cstring>

#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/engine/captions.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/format/fieldformat.h"
#include "ui/help/uisilent.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panelext.h"
#include "ui/panel/uialloc.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr auto kIndicator = cp866Lit(" Ф ");
constexpr int32_t kMsgOpening = 5001, kMsgOpened = 5002;
constexpr int kFrameShift = 8;

// A title as long as its column still fits: 10 characters in width 10 pass, 11 do not. Columns
// without a width are not tested.
bool titleTooLong(const Panel& p) {
  for (int i = 0; i < p.fieldCount; ++i)
    if (p.fields[i].width > 0 &&
        std::strlen(scrollColumnTitle(p.fields[i])) > static_cast<std::size_t>(p.fields[i].width))
      return true;
  return false;
}

// The geometry the owner gave, kept in the column block so that closing
// can put it back.
void keepGeometry(const ScrollPanel* list, ScrollColumnBlock* block) {
  const ScrollExt& s = list->list;
  block->rows = s.rows;
  block->x2 = list->panel.x2;
  block->y2 = list->panel.y2;
  block->rowX = s.rowX;
  block->rowY = s.rowY;
  block->rowWidth = s.rowWidth;
}

void restoreGeometry(ScrollPanel* list, const ScrollColumnBlock& kept) {
  ScrollExt& s = list->list;
  s.rows = kept.rows;
  list->panel.x2 = kept.x2;
  list->panel.y2 = kept.y2;
  s.rowX = kept.rowX;
  s.rowY = kept.rowY;
  s.rowWidth = kept.rowWidth;
}

// Example on an 80 by 25 screen with x1 5, y1 2, rowX 1, rowY 1, a total of 40, automatic columns
// and a header: x2 is 5 + 1 + 40 + 2 = 48, rowWidth 42, y2 23 and rows 20. The 2 added for the
// header is what sizeHeader takes off rowWidth again.
void sizeFullHeight(ScrollPanel* list, int total) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  const int cols = conState().cols, lines = conState().rows;
  if (p.style & kStyleListAutoColumns) {
    const int header = (p.style & kStyleListHeader) ? 2 : 0;
    p.x2 = static_cast<int16_t>(std::min(p.x1 + s.rowX + total + header, cols - 1));
  }
  p.y2 = static_cast<int16_t>(lines - 2);
  s.rowWidth = static_cast<int16_t>(p.x2 - s.rowX - p.x1);
  s.rows = lines - 2 - s.rowY - p.y1;
}

void sizeHeader(ScrollPanel* list, ScrollColumnBlock* block) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  const int frame = (p.flags >> kFrameShift) & 0xFF;
  const bool rowsFill = p.y1 + s.rowY + s.rows * s.rowHeight >= p.y2;
  // The indicator caption needs rows that reach the lower edge and more than two of them.
  // captionAdded is set only when panelAddCaption succeeded, so the block tells whether this list
  // has the caption.
  if (frame != kFrameSingleMark && rowsFill && s.rows > 2 &&
      panelAddCaption(&p, kCaptionIndicator, 3, false, false) == 0) {
    panelSetCaptionText(&p, kCaptionIndicator, kIndicator.data());
    block->captionAdded = 1;
  }
  s.rowX = static_cast<int16_t>(s.rowX + 1);
  s.rowWidth = static_cast<int16_t>(s.rowWidth - 2);
  if (scrollTwoLineTitles() && titleTooLong(p)) {
    block->twoLineHeader = 1;
    // The second title line is paid for with one row, so the last row stays on the same screen
    // line.
    s.rowY = static_cast<int16_t>(s.rowY + 1);
    s.rows -= 1;
  }
}

void freeBlocks(ScrollPanel* list) {
  uiFree(list->list.headerBuffer);
  uiFree(list->list.columnBlock);
}

// Showing the panel with the messages of opening around it; false, with
// 5002 answered -1, when it cannot be shown.
bool show(ScrollPanel* list) {
  Panel& p = list->panel;
  msgSend(kMsgOpening, &p, 0);
  if (p.fieldCount) panelInitFocus(&p);
  if (panelShow(&p, 1) != 0) {
    msgSend(kMsgOpened, &p, -1);
    return false;
  }
  panelRedrawLabels(&p);
  scrollDrawHeader(list);
  msgSend(kMsgOpened, &p, 0);
  return true;
}

}  // namespace

int scrollPrepare(ScrollPanel* list, int showIt) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  const int total = scrollLayoutColumns(list);
  if (!p.ext && !panelAllocExt(&p)) return -1;
  ScrollColumnBlock kept{};
  keepGeometry(list, &kept);
  if (p.style & kStyleListFullHeight) sizeFullHeight(list, total);
  if (p.style & kStyleListHeader) sizeHeader(list, &kept);
  // One allocation holds the block and, behind it, room for one PanelField per column.
  const std::size_t blockSize = sizeof(ScrollColumnBlock) + p.fieldCount * sizeof(PanelField);
  s.columnBlock = static_cast<ScrollColumnBlock*>(uiAlloc(blockSize));
  s.headerBuffer =
      static_cast<char*>(uiAlloc(static_cast<std::size_t>(std::max(0, s.rowWidth + 3))));
  if (!s.columnBlock || !s.headerBuffer) {
    freeBlocks(list);
    restoreGeometry(list, kept);
    return -1;
  }
  *s.columnBlock = kept;
  s.columnBlock->flags = 0;
  if (p.fieldCount) {
    panelInitFocus(&p);
    fieldPrepareFormatters(&p);
  }
  p.style |= kStyleQuickSearch;
  // The owner's procedure must be picked up before scrollKeyProc replaces it below. The comparison
  // keeps a panel that already has scrollKeyProc from getting it as its row procedure too, which
  // would make it call itself.
  if (!s.rowProc) s.rowProc = p.proc && p.proc != scrollKeyProc ? p.proc : scrollDefaultRowProc;
  p.proc = scrollKeyProc;
  // The copy comes after the style and procedure are set, so the row panel has both. Its userData
  // leads back to the list, and savedScreen is cleared so that only the main panel keeps that
  // pointer.
  s.rowPanel = p;
  s.rowPanel.userData = reinterpret_cast<intptr_t>(list);
  s.rowPanel.savedScreen = nullptr;
  s.rowPanelRef = &s.rowPanel;
  scrollSetFirstColumn(list, 0);
  scrollPlaceRow(list, 0);
  const bool shown = showIt == 1 && !uiIsSilent();
  // The size is checked first, so a panel that does not fit sends neither 5001 nor 5002.
  if (shown && (panelCheckSize(&p) != 0 || !show(list))) {
    freeBlocks(list);
    restoreGeometry(list, kept);
    return -1;
  }
  s.current = s.top = s.cursorRow = 0;
  scrollDrawRows(list);
  return 0;
}

void scrollClose(ScrollPanel* list) {
  if (list->list.columnBlock) restoreGeometry(list, *list->list.columnBlock);
  panelClose(&list->panel);
  freeBlocks(list);
}

void scrollFree(ScrollPanel* list) {
  freeBlocks(list);
  panelFree(&list->panel);
}

int scrollRun(ScrollPanel* list) {
  // A failed scrollPrepare has already freed its blocks and put the geometry back, so scrollClose
  // must not follow it.
  if (scrollPrepare(list, 1) != 0) return 1;
  const int result = scrollLoop(list);
  scrollClose(list);
  return result;
}

int scrollDefaultRowProc(Panel*, int key) { return key == 27 ? -27 : key; }
int scrollRetZero() { return 0; }
int scrollRetMinusOne() { return -1; }
