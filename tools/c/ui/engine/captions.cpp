/*
 * Draws short texts into a panel's bottom frame row and puts the frame back when they are hidden.
 * Each call looks its caption up by key in the panel's list, and drawing and hiding work out the
 * same run of cells from key, width and frame byte. The shown mark links them: drawing sets it,
 * hiding clears it, and a full redraw goes by it. Changing text or width touches only the record,
 * so the caller shows the caption again afterwards.
 */
#include "ui/engine/captions.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ui/con/concells.h"
#include "ui/con/conoutput.h"
#include "ui/panel/colorset.h"

namespace {

FrameCaption* find(Panel* panel, int32_t key) {
  return panel && panel->ext ? captionFind(&panel->ext->captions, key) : nullptr;
}

// The run is width + 2 cells long. With x1 = 10, key 3 starts at column 13; with x2 = 79 and width
// 8, key -1 starts at 69 and its closing bracket stands at 78, one cell before x2.
int column(const Panel* panel, const FrameCaption* c) {
  return c->key >= 1 ? panel->x1 + c->key : panel->x2 + c->key - c->width - 1;
}

int frameByte(const Panel* panel) { return (panel->flags >> 8) & 0xFF; }

// The bracket pair (or the side character twice) of a frame byte; false
// for a byte that draws nothing.
bool frameChars(int frame, bool brackets, uint8_t& left, uint8_t& right) {
  // For an unknown byte both outputs stay unset, so a caller must not use them after false.
  switch (frame) {
    case 0:
      left = right = ' ';
      return true;
    case 1:
    case 4:
      left = brackets ? 0xB5 : 0xCD;
      right = brackets ? 0xC6 : 0xCD;
      return true;
    case 2:
    case 5:
      left = brackets ? 0xB4 : 0xC4;
      right = brackets ? 0xC3 : 0xC4;
      return true;
    case 3:
      left = right = 0xDB;
      return true;
    default:
      return false;
  }
}

void draw(Panel* panel, FrameCaption* c) {
  c->shown = 1;
  uint8_t left, right;
  if (c->width < 0 || !frameChars(frameByte(panel), true, left, right)) return;
  const uint8_t attr = uiColor(panel->flags, kElemFrame, 0);
  std::vector<ConCell> cells(static_cast<std::size_t>(c->width) + 2);
  cellsFill(cells.data(), c->width + 2, ' ', attr);
  cells.front().ch = left;
  cells.back().ch = right;
  const char* text = c->text ? c->text : "";
  const int length = static_cast<int>(strnlen(text, static_cast<std::size_t>(c->width)));
  // Cell 0 is the left bracket. With width 8 and a text of 3, right alignment starts at cell 6 and
  // ends at 8, just before the bracket in cell 9.
  const int start = 1 + (c->right ? c->width - length : 0);
  for (int i = 0; i < length; ++i) cells[start + i].ch = static_cast<uint8_t>(text[i]);
  conWriteRun(column(panel, c), panel->y2, c->width + 2, cells.data());
}

int freeOne(void* element) {
  auto* c = static_cast<FrameCaption*>(element);
  std::free(c->text);
  delete c;
  return 0;
}

}  // namespace

FrameCaption* captionFind(RingList* list, int32_t key) {
  for (void* it = ringFirst(list); it; it = ringNext(list, it))
    if (static_cast<FrameCaption*>(it)->key == key) return static_cast<FrameCaption*>(it);
  return nullptr;
}

// Adding draws nothing: `shown` only makes the next full redraw include the caption, whose text is
// empty until it is set.
int panelAddCaption(Panel* panel, int32_t key, int32_t width, bool rightAligned, bool shown) {
  if (!panel || !panel->ext || find(panel, key)) return -1;
  auto* c = new (std::nothrow) FrameCaption{};
  if (!c) return -1;
  c->key = key;
  c->width = width;
  c->right = rightAligned;
  c->shown = shown;
  ringAppend(&panel->ext->captions, c);
  return 0;
}

void panelSetCaptionText(Panel* panel, int32_t key, const char* text) {
  FrameCaption* c = find(panel, key);
  if (!c) return;
  // The caption owns its copy. The old one is freed first, so the new text must not point into it.
  std::free(c->text);
  c->text = text ? strdup(text) : nullptr;
}

// Hiding covers the width held at that time, so hide a shown caption before narrowing it or its
// outer cells stay on the screen.
void panelSetCaptionWidth(Panel* panel, int32_t key, int32_t width) {
  if (FrameCaption* c = find(panel, key)) c->width = width;
}

void panelShowCaption(Panel* panel, int32_t key) {
  if (FrameCaption* c = find(panel, key)) draw(panel, c);
}

void panelHideCaption(Panel* panel, int32_t key) {
  FrameCaption* c = find(panel, key);
  if (!c || !c->shown) return;
  c->shown = 0;
  uint8_t side, ignored;
  if (c->width < 0 || !frameChars(frameByte(panel), false, side, ignored)) return;
  std::vector<ConCell> cells(static_cast<std::size_t>(c->width) + 2);
  cellsFill(cells.data(), c->width + 2, side, uiColor(panel->flags, kElemFrame, 0));
  conWriteRun(column(panel, c), panel->y2, c->width + 2, cells.data());
}

void panelRedrawCaptions(Panel* panel) {
  if (!panel || !panel->ext) return;
  RingList* list = &panel->ext->captions;
  for (void* it = ringFirst(list); it; it = ringNext(list, it)) {
    auto* c = static_cast<FrameCaption*>(it);
    if (c->shown) draw(panel, c);
  }
}

void panelRemoveCaption(Panel* panel, int32_t key) {
  // Only the record and its text are freed; the cells on the screen stay until the caption is
  // hidden beforehand or the frame is drawn again.
  if (FrameCaption* c = find(panel, key)) ringDelete(&panel->ext->captions, c, freeOne);
}
