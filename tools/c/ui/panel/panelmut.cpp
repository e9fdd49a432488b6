/*
 * Small setters that change a panel's record in place: colours, help topic, edit state, resource
 * source, captions, frame and position. The field colour setters go through eachField, which takes
 * one index or -1 for all fields and ignores a null panel or a bad index. None of the setters
 * draws by itself; a window resize is passed to a hook that has to be installed first. Some
 * functions store the pointers they are given while others copy the text, which decides how long
 * the caller's buffers must live.
 */
#include "ui/panel/panelmut.h"

#include <algorithm>
#include <cstring>

#include "core/cpcase.h"
#include "ui/con/constate.h"
#include "ui/panel/loadedmenu.h"
#include "ui/scroll/scrollpanel.h"

namespace {

constexpr char kMenuName[] = "$MENU$";
constexpr std::size_t kNameMax = 9;
constexpr std::size_t kFileMax = 255;

// Calls fn on the field of the index, or on every field for -1.
template <typename Fn>
void eachField(Panel* panel, int index, Fn fn) {
  if (!panel) return;
  if (index == -1) {
    for (int i = 0; i < panel->fieldCount; ++i) fn(panel->fields[i]);
  } else if (index >= 0 && index < panel->fieldCount) {
    fn(panel->fields[index]);
  }
}

// A list's inner panel (its row panel) keeps its edit state in the list;
// any other panel, whatever its user data holds, in itself.
uint32_t& editStyle(Panel* panel) {
  // A reference is returned so that the set and clear functions write to the same word the query
  // reads.
  if (panel->style & kStyleListKinds)
    if (ScrollPanel* list = scrollListOfRowPanel(panel)) return list->panel.style;
  return panel->style;
}

// The destination needs max + 1 bytes for the closing zero; memmove allows the two texts to
// overlap.
void copyCut(char* dest, const char* source, std::size_t max) {
  const std::size_t n = strnlen(source, max);
  std::memmove(dest, source, n);
  dest[n] = 0;
}

int16_t inward(int16_t at) { return at > 0 ? static_cast<int16_t>(at - 1) : at; }

}  // namespace

// Values are ORed in, so colour 2 over an earlier 4 gives 6; clear the word first with a negative
// panelOrFieldColor to replace a colour. The second value starts at bit 18 and must stay below 64,
// or it reaches into the colour at bit 24.
void panelSetFieldColor(Panel* panel, int index, int color, int second) {
  eachField(panel, index, [&](PanelField& f) {
    if (color >= 0 && color <= 15) f.color |= static_cast<uint32_t>(color) << 24;
    if (second >= 0) f.color |= static_cast<uint32_t>(second) << 18;
  });
}

void panelSetFieldColors(Panel* panel, int index, int color, int second, int third) {
  panelSetFieldColor(panel, index, color, second);
  eachField(panel, index, [&](PanelField& f) {
    if (third >= 0 && third <= 15) f.color |= static_cast<uint32_t>(third) << 28;
  });
}

void panelOrFieldColor(Panel* panel, int index, int32_t bits) {
  eachField(panel, index, [&](PanelField& f) {
    // A negative value clears the whole colour word, including the parts above bit 16 that the
    // other setters fill.
    if (bits < 0) {
      f.color = 0;
    } else {
      f.color |= static_cast<uint32_t>(bits) & 0xFFFF;
    }
  });
}

void panelSetFieldColorSet(Panel* panel, int index, int set) {
  // The set is stored plus one from bit 8 up, so set 0 becomes 0x100 and stays distinct from no
  // set at all.
  panelOrFieldColor(panel, index, set < 0 ? -1 : (set + 1) << 8);
}

void panelSetFieldAttr(Panel* panel, int index, int set, int color) {
  // Set 7 stands for an explicit colour, kept in the top four bits and marked by kColorExplicit;
  // other sets ignore the colour argument.
  if (set != 7) return panelSetFieldColorSet(panel, index, set);
  if (color < 0 || color > 15) return;
  eachField(panel, index,
            [&](PanelField& f) { f.color |= kColorExplicit | static_cast<uint32_t>(color) << 28; });
}

// Takes a single label; -1 does not mean all labels here.
void panelSetLabelColor(Panel* panel, int index, int color, int second) {
  if (!panel || index < 0 || index >= panel->labelCount) return;
  PanelLabel& label = panel->labels[index];
  if (color >= 0 && color <= 15) label.attr |= static_cast<uint32_t>(color) << 24;
  if (second >= 0) label.attr |= static_cast<uint32_t>(second) << 18;
}

void panelSetFieldUser(Panel* panel, int index, uint32_t first, uint32_t second) {
  if (!panel || index < 0 || index >= panel->fieldCount) return;
  panel->fields[index].user[0] = first;
  panel->fields[index].user[1] = second;
}

// Stores the request without moving currentField and without checking the index against the field
// count.
void panelSetCurField(Panel* panel, int index) {
  if (panel) panel->requestedField = static_cast<uint8_t>(index);
}

bool panelInEditState(Panel* panel) { return editStyle(panel) & kStyleEditState; }
void panelSetEditState(Panel* panel) { editStyle(panel) |= kStyleEditState; }
void panelClearEditState(Panel* panel) { editStyle(panel) &= ~kStyleEditState; }

// A panel without an extension counts as clear, and setting the flag on it has no effect.
bool panelStateFlagClear(Panel* panel) { return !panel->ext || panel->ext->stateFlag == 0; }
void panelStateFlagReset(Panel* panel) {
  if (panel->ext) panel->ext->stateFlag = 0;
}
void panelStateFlagSet(Panel* panel) {
  if (panel->ext) panel->ext->stateFlag = 1;
}

// An empty text keeps the old topic. Longer texts are cut to fit the extension's buffer.
void panelSetHelpTopic(Panel* panel, const char* text) {
  if (!panel || !panel->ext || !text || !*text) return;
  char* topic = panel->ext->helpTopic;
  copyCut(topic, text, kHelpTopicSize - 1);
  // The cast to uint8_t keeps characters above 127 from turning into negative codes.
  for (char* c = topic; *c; ++c) *c = static_cast<char>(cpToUpperDef(static_cast<uint8_t>(*c)));
}

// A panel named $MENU$ takes over the name pointer itself, and the file pointer if it has none, so
// both buffers must outlive their use by the panel. Otherwise the texts are copied into buffers
// the panel already has, and a missing buffer means that part is skipped.
void panelSetSource(Panel* panel, char* file, char* name) {
  if (!panel) return;
  const bool menu = panel->resourceName && std::strcmp(panel->resourceName, kMenuName) == 0;
  if (menu) {
    panel->resourceName = name;
    if (!panel->resourceFile) panel->resourceFile = file;
  }
  // Comparing pointers avoids copying a file name just taken over onto itself.
  if (file && panel->resourceFile && panel->resourceFile != file)
    copyCut(panel->resourceFile, file, kFileMax);
  if (!menu && name && panel->resourceName) copyCut(panel->resourceName, name, kNameMax);
}

void panelSetSourceEx(Panel* panel, char* file, char* name, bool force) {
  if (!panel) return;
  // A loaded menu gets the pointers stored as they are, whatever force says; they must stay valid
  // as long as the menu uses them.
  if (auto* menu = static_cast<LoadedMenu*>(panel->loadedMenu)) {
    menu->resourceFile = file;
    menu->resourceName = name;
  } else if (force) {
    panelSetSource(panel, file, name);
  }
}

PanelEditorResizeFn panelEditorResizeHook = nullptr;

int panelWindowResize(Panel* panel, int width, int height, int reserveRow) {
  if (!panel || !(panel->style & kStyleEditorWindow) || (panel->holderFlags & kHolderNoResize) ||
      !panel->userData || !panelEditorResizeHook)
    return -1;
  // The hook finds the current window in the editor's own record.
  panelEditorResizeHook(reinterpret_cast<void*>(panel->userData), width, height, reserveRow);
  return 0;
}

void panelSetOperMenuSource(Panel* panel) {
  // Static and writable, because panelSetSource takes non-const pointers and may keep them in the
  // panel.
  static char file[] = "itemsyst.dbt";
  static char name[] = "OPERMENU";
  panelSetSource(panel, file, name);
}

namespace {

void showCaptions(Panel* panel, uint8_t shown) {
  if (!panel || !panel->ext) return;
  RingList* list = &panel->ext->captions;
  for (void* it = ringFirst(list); it; it = ringNext(list, it))
    static_cast<FrameCaption*>(it)->shown = shown;
}

}  // namespace

void panelShowAllCaptions(Panel* panel) { showCaptions(panel, 1); }
void panelHideAllCaptions(Panel* panel) { showCaptions(panel, 0); }

// Flags within the low byte mean there is no frame to strip. With x1 10 and x2 30 the inside has
// 19 columns, and the panel shrinks to 11 through 29.
void panelStripFrame(Panel* panel) {
  if (!panel || panel->flags <= 0xFF) return;
  if (panel->x2 - panel->x1 <= 2 || panel->y2 - panel->y1 <= 2) return;
  const int cols = panel->x2 - panel->x1 - 1, rows = panel->y2 - panel->y1 - 1;
  panel->flags &= kFlagColorSetMask;
  ++panel->x1, ++panel->y1, --panel->x2, --panel->y2;
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& f = panel->fields[i];
    // The panel's corner moved in by one, so positions go back by one to stay at the same place on
    // the screen; 0 stays 0.
    f.x = inward(f.x);
    f.y = inward(f.y);
    f.width = static_cast<int16_t>(std::min<int>(f.width, cols));
    f.height = static_cast<int16_t>(std::min<int>(f.height, rows));
  }
  for (int i = 0; i < panel->labelCount; ++i) {
    PanelLabel& l = panel->labels[i];
    // A box label carries a size instead of a text, so it must leave the loop before the text
    // fields are touched.
    if (l.marker == kLabelBoxMarker) {
      if (l.boxX > 0) --l.boxX;
      if (l.boxY > 0) --l.boxY;
      l.boxWidth = static_cast<uint8_t>(std::min<int>(l.boxWidth, cols));
      l.boxHeight = static_cast<uint8_t>(std::min<int>(l.boxHeight, rows));
      continue;
    }
    l.x = inward(l.x);
    l.y = inward(l.y);
    // The size check above leaves cols at 2 or more, so the new length is at least 1; 0 would mean
    // uncut.
    if (panelLabelLength(l) > cols) l.shownLength = static_cast<int16_t>(cols - 1);
  }
}

// A positive shownLength caps the text: "abcdef" with 4 gives 4. Zero or less means the full
// length, and a null text counts as empty.
int panelLabelLength(const PanelLabel& label) {
  const int length = label.text ? static_cast<int>(std::strlen(label.text)) : 0;
  return label.shownLength > 0 ? std::min<int>(length, label.shownLength) : length;
}

// Corner 0 is top left, 1 bottom left, 2 top right and 3 bottom right, with dx and dy measured
// from that corner. On 80 columns, corner 2 with dx 2 and a panel from 10 to 30 gives x1 58 and x2
// 78. The result is not clipped to the screen.
void panelPlace(Panel* panel, int dx, int dy, int corner) {
  if (!panel || corner < 0 || corner > 3) return;
  const int width = panel->x2 - panel->x1, height = panel->y2 - panel->y1;
  const int cols = conState().cols, rows = conState().rows;
  const int x1 = corner >= 2 ? cols - dx - width : dx;
  const int y1 = corner == 1 || corner == 3 ? rows - dy - height : dy;
  panel->x1 = static_cast<int16_t>(x1);
  panel->y1 = static_cast<int16_t>(y1);
  panel->x2 = static_cast<int16_t>(x1 + width);
  panel->y2 = static_cast<int16_t>(y1 + height);
}

void panelNoUpdate(Panel*) {}
