/*
 * Duplicates a panel by copying its whole block bytewise, then replacing what may not be shared.
 * Pointers to the block's own parts are set anew or shifted, while captions, attachment texts and
 * the mode snapshot are allocated again. Texts outside the block stay shared with the source, and
 * what belongs to a running panel, such as the saved screen, is cleared.
 */
#include "ui/panel/panelcopy.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/panel/panelblock.h"
#include "ui/panel/panelext.h"
#include "ui/panel/uialloc.h"

namespace {

char* dupText(const char* text) { return text ? strdup(text) : nullptr; }

// Shifts a pointer into the source block to the same offset in the copy; null and outside pointers
// stay. For 200 bytes at 1000 copied to 5000, 1050 becomes 5050, while 1200, the exclusive end, is
// kept.
struct Move {
  const char* from;
  const char* end;
  std::ptrdiff_t by;
  template <typename T>
  void operator()(T*& text) const {
    const char* at = reinterpret_cast<const char*>(text);
    if (at && at >= from && at < end) text = reinterpret_cast<T*>(const_cast<char*>(at) + by);
  }
};

void copyCaptions(PanelExt* from, PanelExt* to) {
  // The byte copy left this list head leading to the source's captions, so it starts over empty.
  ringInit(&to->captions, 0, offsetof(FrameCaption, link));
  for (void* it = ringFirst(&from->captions); it; it = ringNext(&from->captions, it)) {
    auto* copy = new (std::nothrow) FrameCaption(*static_cast<FrameCaption*>(it));
    if (!copy) return;
    // The copied link still names the source's neighbours.
    copy->link = {};
    copy->text = dupText(copy->text);
    ringAppend(&to->captions, copy);
  }
}

void copyAttachments(const Panel* source, Panel* copy) {
  // Cleared before the allocation, so that a failure leaves the copy without attachments instead
  // of sharing the source's.
  copy->ext->atts = nullptr;
  for (int i = 0; i < copy->fieldCount; ++i) copy->fields[i].att = nullptr;
  if (copy->fieldCount == 0) return;
  auto* block = static_cast<FieldAtt*>(uiAlloc(sizeof(FieldAtt) * copy->fieldCount));
  if (!block) return;
  for (int i = 0; i < copy->fieldCount; ++i) {
    if (const FieldAtt* att = source->fields[i].att) {
      block[i] = *att;
      block[i].hint = dupText(att->hint);
      block[i].second = dupText(att->second);
      block[i].editText = nullptr;  // belongs to the source's running editor
    }
    copy->fields[i].att = &block[i];
  }
  copy->ext->atts = block;
}

}  // namespace

Panel* panelCopy(Panel* panel, bool keepMenus) {
  if (!panel) return nullptr;
  auto* block = static_cast<char*>(uiAlloc(panel->blockSize));
  if (!block) return nullptr;
  std::memcpy(block, panel, panel->blockSize);
  auto* copy = reinterpret_cast<Panel*>(block);
  // Capacities place the arrays, not the counts in use: with room for 10 fields and 6 used, the
  // labels still follow the tenth.
  const PanelLayout layout =
      panelLayout(panel->extraSize, panel->fieldCapacity, panel->labelCapacity);
  const bool extInBlock =
      panel->ext == reinterpret_cast<PanelExt*>(reinterpret_cast<char*>(panel) + layout.ext);
  panelPointInto(copy, block, layout);
  if (extInBlock) {
    copyCaptions(panel->ext, copy->ext);
    ringInit(&copy->ext->menuResources, RING_NOT_OWNER, 0);
  } else {
    // An extension allocated apart was not in the copied bytes; the copy gets an empty one in its
    // own block, without captions or snapshot.
    std::memset(copy->ext, 0, sizeof(PanelExt));
    panelInitExt(copy->ext);
  }
  if (extInBlock && panel->ext->modeSnapshot) {
    const std::size_t size = sizeof(uint32_t) + panel->fieldCount;
    // Overwrites the source's pointer even on failure, which leaves null.
    copy->ext->modeSnapshot = static_cast<uint8_t*>(std::malloc(size));
    if (copy->ext->modeSnapshot)
      std::memcpy(copy->ext->modeSnapshot, panel->ext->modeSnapshot, size);
  }
  const Move move{reinterpret_cast<const char*>(panel),
                  reinterpret_cast<const char*>(panel) + panel->blockSize,
                  block - reinterpret_cast<char*>(panel)};
  for (int i = 0; i < copy->labelCount; ++i) move(copy->labels[i].text);
  for (int i = 0; i < copy->fieldCount; ++i) {
    move(copy->fields[i].hint);
    move(copy->fields[i].picture);
  }
  move(copy->statusText);
  move(copy->title);
  move(copy->extraText);
  move(copy->resourceName);
  move(copy->resourceFile);
  copy->currentField = copy->fieldCount ? &copy->fields[0] : nullptr;
  copy->requestedField = 0;
  copy->savedScreen = nullptr;
  copy->globalKeysOff = 0;
  if (!keepMenus) {
    copy->menuItems = nullptr;
    copy->menuItemCount = 0;
  }
  // What the source owns of its menus stays its own: the copy would free it
  // a second time.
  copy->loadedMenu = nullptr;
  copy->miscItems = nullptr;
  copy->extraCommandItems = nullptr;
  copy->extraCommandCount = 0;
  copy->menuBar = nullptr;
  copyAttachments(panel, copy);
  return copy;
}
