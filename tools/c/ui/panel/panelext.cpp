/*
 * Manages the life of the data that hangs beside a panel: its extension, the attachment block with
 * one record per field, and everything these own. The extension comes first, since the attachment
 * functions do nothing without one. Fields point straight into the block, so each replacement or
 * release of it also resets those pointers. panelFree runs the whole teardown and frees the panel
 * block last.
 */
#include "ui/panel/panelext.h"

#include <cstdlib>
#include <cstring>

#include "edit/front/edffield.h"
#include "ui/menu/menubuild.h"
#include "ui/panel/panelblock.h"
#include "ui/panel/uialloc.h"

namespace {

int freeCaption(void* element) {
  auto* caption = static_cast<FrameCaption*>(element);
  std::free(caption->text);
  delete caption;
  return 0;
}

void pointFieldsAt(Panel* panel, FieldAtt* block) {
  for (int i = 0; i < panel->fieldCount; ++i) panel->fields[i].att = block ? &block[i] : nullptr;
}

// The extension's own lists and snapshot.
void releaseOwned(PanelExt* ext) {
  ringDone(&ext->captions, freeCaption);
  std::free(ext->modeSnapshot);
  ext->modeSnapshot = nullptr;
}

}  // namespace

void fieldAttFreeTexts(FieldAtt* att) {
  std::free(att->hint);
  std::free(att->second);
  att->hint = att->second = nullptr;
}

PanelExt* panelAllocExt(Panel* panel) {
  auto* ext = static_cast<PanelExt*>(uiAlloc(sizeof(PanelExt)));
  if (!ext) return nullptr;
  panelInitExt(ext);
  // Without this mark panelFreeExt would leave the extension unfreed.
  ext->separate = 1;
  panel->ext = ext;
  return ext;
}

// The count must not be below fieldCount, because pointFieldsAt hands a record to each field.
void panelAllocFieldAtt(Panel* panel, int count) {
  if (!panel->ext || panel->ext->atts || count <= 0) return;
  auto* block = static_cast<FieldAtt*>(uiAlloc(sizeof(FieldAtt) * count));
  if (!block) return;
  panel->ext->atts = block;
  pointFieldsAt(panel, block);
}

void panelEnsureFieldAtt(Panel* panel) {
  if (!panel->ext || panel->fieldCount == 0) return;
  FieldAtt* old = panel->ext->atts;
  bool complete = old != nullptr;
  for (int i = 0; complete && i < panel->fieldCount; ++i) complete = panel->fields[i].att;
  if (complete) return;
  auto* block = static_cast<FieldAtt*>(uiAlloc(sizeof(FieldAtt) * panel->fieldCount));
  if (!block) return;
  // The struct copy carries the text pointers over, so ownership moves with them; the old block
  // goes without freeing its texts.
  for (int i = 0; i < panel->fieldCount; ++i)
    if (panel->fields[i].att) block[i] = *panel->fields[i].att;
  uiFree(old);
  panel->ext->atts = block;
  pointFieldsAt(panel, block);
}

void panelFreeFieldData(Panel* panel, int index) {
  for (int i = 0; i < panel->fieldCount; ++i)
    if ((index == -1 || index == i) && panel->fields[i].att)
      fieldAttFreeTexts(panel->fields[i].att);
}

void panelFreeFieldAtt(Panel* panel) {
  if (!panel->ext || !panel->ext->atts) return;
  // The texts are reached through the fields' pointers and must go before those are cleared.
  panelFreeFieldData(panel, -1);
  for (int i = 0; i < panel->fieldCount; ++i) fieldEditorFree(&panel->fields[i]);
  pointFieldsAt(panel, nullptr);
  uiFree(panel->ext->atts);
}

void panelFreeExt(Panel* panel) {
  if (!panel->ext) return;
  panelFreeFieldAtt(panel);
  if (!panel->ext->separate) return;
  menuFreeItems(panel);
  releaseOwned(panel->ext);
  uiFree(panel->ext);
}

void panelFree(Panel* panel) {
  if (!panel) return;
  panelFreeLoadedMenu(panel);
  menuFreeItems(panel);
  uiFree(panel->miscItems);
  uiFree(panel->extraCommandItems);
  // panelFreeExt stops before releaseOwned when the extension is not separate, so its captions and
  // snapshot are released here.
  if (panel->ext && !panel->ext->separate) releaseOwned(panel->ext);
  panelFreeExt(panel);
  uiFree(panel);
}

void panelFreeCaptions(Panel* panel) {
  if (panel->ext) ringClear(&panel->ext->captions, freeCaption);
}
