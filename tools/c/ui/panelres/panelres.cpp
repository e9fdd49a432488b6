/*
 * Turns a panel record of a resource library into a panel in memory. load gives resLibLoad a
 * reader; the three readers here lead to readBody, which reads the header, builds a panel sized
 * from it and lets resReadPanelItems fill it. The record's texts, the resource name and the
 * library path lie in the panel's own extra area and share its lifetime. readBody works on the
 * library's current record, which must be set before it runs.
 */
#include "ui/panelres/panelres.h"

#include <algorithm>
#include <cstring>

#include "ui/panel/panelext.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelnew.h"

namespace {

inline constexpr int kNameBuffer = 10;
inline constexpr int kPathBuffer = 256;

int headerSize(int contentVersion) {
  // 21 bytes stop before style, 25 include it and 33 add the unused tail; the fields not read stay
  // zero.
  return contentVersion == 0 ? 21 : contentVersion == 1 ? 25 : 33;
}

int readHeader(ResBody* body, int contentVersion, PanelResHeader* header) {
  *header = PanelResHeader{};
  if (contentVersion >= 1) {
    uint8_t prefix = 0;
    if (int rc = resReadBytes(body, &prefix, 1)) return rc;
    char skipped[255];
    // The prefixed bytes are read only to get past them; 255 is the most that one length byte can
    // announce.
    if (int rc = resReadBytes(body, skipped, prefix)) return rc;
  }
  if (int rc = resReadBytes(body, header, headerSize(contentVersion))) return rc;
  // Equal corners pass, as a panel one cell wide or high. A negative textSize would become a huge
  // unsigned size in newPanel.
  const bool upright = header->x1 <= header->x2 && header->y1 <= header->y2;
  return header->textSize < 0 || !upright ? kResRead : 0;
}

// The panel of the body's header, its text area at text; null when memory
// runs out.
Panel* newPanel(const PanelResHeader& h, uint32_t listArea, char** text) {
  const bool list = listArea > 0;
  // panelNewExtra adds kListExtraSize itself, so only the surplus goes in here; a smaller nonzero
  // listArea would wrap around, which listResourceReader's max prevents. For a plain panel with
  // textSize 100 this gives 366 bytes, the name at 100 and the path at 110.
  const uint32_t extra = static_cast<uint32_t>(h.textSize) + kNameBuffer + kPathBuffer +
                         (list ? listArea - kListExtraSize : 0);
  Panel* panel = list ? panelNewExtra(h.flags, h.fieldCount, h.labelCount, h.x1, h.y1, h.x2, h.y2,
                                      static_cast<uint16_t>(h.helpId), h.initialField, h.listRows,
                                      h.rowX, h.rowY, h.rowWidth, h.rowHeight, extra)
                      : panelNew(h.flags, h.fieldCount, h.labelCount, h.x1, h.y1, h.x2, h.y2,
                                 static_cast<uint16_t>(h.helpId), h.initialField, extra);
  if (!panel) return nullptr;
  *text = static_cast<char*>(panelExtra(panel)) + listArea;
  // The all-values bit only steers the reading, so readBody tests it in the header and the panel
  // does not keep it.
  panel->style = h.style & ~kResStyleAllValues;
  panel->resourceName = *text + h.textSize;
  panel->resourceFile = panel->resourceName + kNameBuffer;
  return panel;
}

int readBody(ResLib* lib, void* out, uint32_t listArea) {
  *static_cast<Panel**>(out) = nullptr;
  const int contentVersion = resLibCurrent()->version;
  ResBody body{lib, resLibCurrentSize(), nullptr, nullptr};
  PanelResHeader header;
  if (int rc = readHeader(&body, contentVersion, &header)) return rc;
  char* text = nullptr;
  Panel* panel = newPanel(header, listArea, &text);
  if (!panel) return kResRead;
  // The text area exists only once the panel does, so the header had to be read without a cursor.
  body.cursor = text;
  body.end = text + header.textSize;
  if (resReadPanelItems(&body, panel, header, contentVersion,
                        (header.style & kResStyleAllValues) != 0) != 0) {
    panelFree(panel);
    return kResRead;
  }
  *static_cast<Panel**>(out) = panel;
  return 0;
}

Panel* load(ResLib* lib, const char* name, int kind, ResReader reader) {
  Panel* panel = nullptr;
  if (int rc = resLibLoad(lib, name, kind, &panel, reader)) {
    resLibError(rc, name);
    return nullptr;
  }
  // strncpy adds no zero byte when the name fills its limit; the last byte of both buffers is
  // still zero from uiAlloc.
  std::strncpy(panel->resourceName, name, kNameBuffer - 1);
  std::strncpy(panel->resourceFile, lib->fileName.c_str(), kPathBuffer - 1);
  panel->initialField = kNoField;
  return panel;
}

}  // namespace

int panelResourceReader(ResLib* lib, void* out) { return readBody(lib, out, 0); }
int scrollResourceReader(ResLib* lib, void* out) { return readBody(lib, out, kListExtraSize); }
int listResourceReader(ResLib* lib, void* out, uint32_t listArea) {
  return readBody(lib, out, std::max(listArea, kListExtraSize));
}

Panel* panelLoadResource(ResLib* lib, const char* name) {
  Panel* panel = load(lib, name, kResKindPanel, panelResourceReader);
  if (panel && !(panel->style & kStyleFixedLinks)) {
    // Called for the links it works out; the returned field is not used.
    panelFirstField(panel->fields, panel->fieldCount);
    panel->style |= kStyleFixedLinks;
  }
  return panel;
}

Panel* panelLoadResourceKind(ResLib* lib, const char* name, int kind, ResReader reader) {
  return load(lib, name, kind, reader);
}

Panel* scrollLoadResource(ResLib* lib, const char* name) {
  // No link step follows here, so the fields keep the links stored in the record.
  return load(lib, name, kResKindList, scrollResourceReader);
}
