// Editor windows in panel fields (edffield.h).
#include "edit/front/edffield.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "edit/front/edfront.h"
#include "edit/win/edwedit.h"
#include "edit/win/edwkeys.h"
#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelext.h"

namespace {

// Tested in fieldEditorKeys before the window sees the key, so the window never gets these codes,
// even those it could handle itself.
constexpr int kExitKeys[] = {9,  271, 27, 13, 371, 372, 517, 316, 317, 318, 320, 1,   7,   6,  19,
                             17, 23,  18, 25, 15,  11,  12,  13,  21,  16,  361, 351, 353, 14, 26};
constexpr int kKeyLineFeed = 10;
constexpr int kMouseLeftDrag = 516, kMouseMiddle = 514;

// The insert mode every field editor starts in.
bool fieldOverwrite = false;

EditWindow* windowOf(const PanelField* f) {
  return f->att ? static_cast<EditWindow*>(f->att->editor) : nullptr;
}

uint8_t colour(const Panel* panel, const PanelField* f, int element) {
  return uiColor(panel->flags, element, f->color);
}

}  // namespace

// The window is made once and kept in the attachment. Later calls only repaint it, so a value
// changed from outside is not reloaded until fieldEditorFree has run.
void fieldDrawEditor(Panel* panel, PanelField* f, bool editable) {
  panelEnsureFieldAtt(panel);
  if (!f->att) return;
  if (EditWindow* w = windowOf(f)) {
    edwRedraw(w);
    return;
  }
  // The length counts the closing zero: 80 gives a window of 79 bytes, and below 2 no character
  // would fit.
  if (f->length < 2) return;
  EditWindow* w = edwCreateText(panel->x1 + f->x, panel->y1 + f->y, f->width, f->height,
                                f->length - 1, editable ? kEdwCreateEditable : kEdwCreateViewer);
  if (!w) return;
  edwSetColors(w, colour(panel, f, kElemInput), colour(panel, f, kElemInput),
               colour(panel, f, kElemColorItem));
  if (const auto* text = static_cast<const char*>(f->value)) {
    const auto length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(f->length)));
    // A value longer than the field's text is cut to it, never past the
    // buffer's end.
    edwAppendText(w, text, std::min(length, f->length - 1));
    edwPlace(w, 0, 0);
  }
  f->att->editor = w;
  edwRedraw(w);
}

int fieldEditorKeys(EditWindow* w) {
  for (;;) {
    int key = keyRead();
    if (std::find(std::begin(kExitKeys), std::end(kExitKeys), key) != std::end(kExitKeys))
      return key;
    // The change to Enter comes after the exit test. Made earlier, it would turn a line feed into
    // the Enter that leaves the field.
    if (key == kKeyLineFeed) key = kKeyEnter;
    const int answer = edfMouseStep(w, key);
    if (answer == 0 || answer == kMouseMiddle || answer == kMouseLeftUp ||
        answer == kMouseLeftDrag || answer == kMouseDouble)
      continue;
    // The window gets the mapped key, but a key it refuses is answered unmapped, as the caller's
    // own key handling knows it.
    if (!edwHandleKey(w, edwMapKeyNow(answer), conGetModFlags())) return key;
  }
}

int fieldEditorRun(Panel* panel, PanelField* f) {
  EditWindow* w = windowOf(f);
  // A field without a window still waits for a key, so the caller has one to act on.
  if (!w) return keyRead();
  edwSetColors(w, colour(panel, f, kElemInput), colour(panel, f, kElemLabel),
               colour(panel, f, kElemEditing));
  edwSetInsertMode(w, fieldOverwrite);
  edwActivate(w, true);
  const int key = fieldEditorKeys(w);
  edwActivate(w, false);
  // The mode is carried to the next field edited, whichever window that is.
  fieldOverwrite = edwGetOverwrite(w) != 0;
  // A read-only text is the caller's, maybe a constant: it is never written.
  if (f->value && !(w->document->flags & kDocReadOnly))
    edwGetText(w, static_cast<char*>(f->value), f->length);
  return key;
}

void fieldEditorFree(PanelField* f) {
  if (EditWindow* w = windowOf(f)) {
    edwFree(w);
    // Cleared so that the next fieldDrawEditor makes a new window instead of using the freed one.
    f->att->editor = nullptr;
  }
}
