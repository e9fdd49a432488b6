/*
 * Lays out a dialog template on a character-cell console, feeds key events to the control that has
 * the focus, and hands commands to the handler. The constructor copies the template's items into
 * controls_, and relayout fills layout_.items; the two are read with the same index throughout, so
 * their order must stay equal. runModal drives everything: it draws, waits, drains the control and
 * key events, then draws again, so key handlers change only state and never paint. The drawing
 * methods read that state, and draw chooses between a full picture and a repaint of just an open
 * drop-down over a saved one.
 */
#include "dialog/dialog.h"

#include <algorithm>
#include <stdexcept>

#include "codepage/cpgansi.h"
#include "dialog/dlgkeys.h"
#include "dialog/dlgtext.h"

namespace {

// Windows console attributes: background in the high nibble.
constexpr uint8_t kAttrDesk = 0x07;
constexpr uint8_t kAttrFace = 0x70;
constexpr uint8_t kAttrFrame = 0x7F;
constexpr uint8_t kAttrButton = 0x20;
constexpr uint8_t kAttrDefault = 0x2F;
constexpr uint8_t kAttrFocus = 0x1F;
constexpr uint8_t kAttrAccel = 0x2E;
constexpr uint8_t kAttrFocusAccel = 0x1E;
constexpr uint8_t kAttrList = 0x30;
constexpr uint8_t kAttrSelected = 0x1F;
constexpr uint8_t kAttrSelectedIdle = 0x1B;
constexpr uint8_t kAttrEdit = 0x1F;
constexpr uint8_t kAttrPopup = 0xF0;
constexpr uint8_t kAttrShadow = 0x08;

// A pop-up's frame and the shadow right of it (two columns) and below it.
constexpr int kFrameRows = 2;
constexpr int kShadowCols = 2;
constexpr int kShadowRows = 1;

// Bounds typing only: an entry taken from the drop-down goes into the field at its full length.
constexpr std::size_t kEditLimit = 999;

bool focusable(DlgKind kind) { return kind != DlgKind::staticText; }

bool altDown(const ConKeyEvent& key) { return key.control & (kConLeftAlt | kConRightAlt); }
bool ctrlDown(const ConKeyEvent& key) { return key.control & (kConLeftCtrl | kConRightCtrl); }
bool shiftDown(const ConKeyEvent& key) { return key.control & kConShift; }

// The CP1251 byte a key typed (its OEM byte converted), 0 for none.
uint8_t typedByte(const ConKeyEvent& key) {
  // A key without a character stops here, so 0 can mean "nothing typed" to the callers.
  if (key.ch == 0) return 0;
  char oem = static_cast<char>(key.ch), ansi = 0;
  cpgOemToCharBuf(&oem, &ansi, 1);
  return static_cast<uint8_t>(ansi);
}

}  // namespace

// The screen is kept by reference and must outlive the dialog. With nothing but statics focus_
// stays -1, which the code that uses the focused control tests for.
Dialog::Dialog(ConsoleBackend& screen, DlgTemplate resource)
    : screen_(screen), resource_(std::move(resource)) {
  for (const DlgItem& item : resource_.items)
    controls_.push_back(Control{item, {}, 0, {}, 0, 0, false});
  for (std::size_t i = 0; i < controls_.size() && focus_ < 0; ++i)
    if (focusable(controls_[i].item.kind)) focus_ = static_cast<int>(i);
  // Comes last because it sizes the lists held in controls_.
  relayout();
}

// With duplicate ids the first item in template order is found; the later ones cannot be reached
// by id.
int Dialog::index(int id) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].item.id == id) return static_cast<int>(i);
  throw std::out_of_range("the dialog has no control " + std::to_string(id));
}

Dialog::Control& Dialog::control(int id) { return controls_[index(id)]; }
const Dialog::Control& Dialog::control(int id) const { return controls_[index(id)]; }

// Changes the control's copy and not the template that relayout reads. Nothing is painted until
// the next draw, and a combo's field is separate text (edit) that this leaves alone.
void Dialog::setText(int id, std::string text) { control(id).item.text = std::move(text); }

void Dialog::addLine(int id, std::string line) {
  Control& c = control(id);
  auto& lines = c.list.lines;
  if (c.item.flags & kDlgSorted) {
    // upper_bound puts a line after its equals, so equal entries keep the order they were added
    // in. The search relies on the lines being in dlgSortsBefore order already.
    const auto at = std::upper_bound(
        lines.begin(), lines.end(), line,
        [](const std::string& a, const std::string& b) { return dlgSortsBefore(a, b); });
    lines.insert(at, std::move(line));
  } else {
    lines.push_back(std::move(line));
  }
}

int Dialog::selected(int id) const { return control(id).list.selected; }
void Dialog::select(int id, int i) { control(id).list.select(i, listRows(index(id))); }
std::string Dialog::editText(int id) const { return control(id).edit; }
int Dialog::focusId() const { return focus_ < 0 ? 0 : controls_[focus_].item.id; }

void Dialog::setClientCols(int cols) {
  clientCols_ = cols;
  relayout();
}

void Dialog::setItemCols(int id, int cols) {
  // Kept in the control because relayout rebuilds layout_ from the template each time; a width
  // written straight into layout_ would be lost at the next resize. Zero or less gives the
  // template's width back.
  control(id).colsOverride = cols;
  relayout();
}

// The overrides go in before the lists are fitted, since a list's width decides whether it needs a
// horizontal bar and so how many rows it shows. Combos are not fitted here; dropRows works out
// their rows when asked.
void Dialog::relayout() {
  layout_ = dlgLayout(resource_, screen_.size(), clientCols_);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i].colsOverride > 0) layout_.items[i].cols = controls_[i].colsOverride;
    if (controls_[i].item.kind == DlgKind::listBox) controls_[i].list.fit(listRows(i));
  }
}

int Dialog::listRows(std::size_t i) const {
  const Control& c = controls_[i];
  const DlgRect& r = layout_.items[i];
  if (c.item.kind == DlgKind::comboBox) return dropRows(i);
  // The horizontal bar costs a row only when a line is wider than the text area. A 20 by 10 list
  // with a vertical bar has 19 text columns: a widest line of 25 leaves 9 rows, one of 19 leaves
  // all 10.
  const bool hbar = (c.item.flags & kDlgHScroll) && c.list.widest() > std::size_t(listCols(i));
  return std::max(1, r.rows - (hbar ? 1 : 0));
}

// The vertical bar's column is taken by the flag alone, even when all lines fit, so the text width
// does not depend on the number of lines.
int Dialog::listCols(std::size_t i) const {
  const DlgRect& r = layout_.items[i];
  return std::max(1, r.cols - ((controls_[i].item.flags & kDlgVScroll) ? 1 : 0));
}

// The smallest of the template's height without the field row, the number of entries, and the room
// under the field for frame and shadow. On a 25-row screen with the field at row 15 the room is 25
// - 15 - 1 - 2 - 1 = 6, so 20 entries in a 10-row combo show 6. The result is at least 1, even for
// an empty list.
int Dialog::dropRows(std::size_t i) const {
  const DlgRect& r = layout_.items[i];
  const int below = screen_.size().rows - r.y - 1 - kFrameRows - kShadowRows;
  return std::max(1, std::min({r.rows - 1, controls_[i].list.count(), below}));
}

// One column wider than the field on each side, so the entries line up under the field's text: a
// field at column 10, 20 wide, gets a frame at column 9, 22 wide. A field at column 0 has its
// frame held at 0.
DlgRect Dialog::dropFrame(std::size_t i) const {
  const DlgRect& r = layout_.items[i];
  return {std::max(0, r.x - 1), r.y + 1, r.cols + 2, dropRows(i) + kFrameRows};
}

// Keeps the field's text for Esc and empties underDrop_, which makes the next draw paint the whole
// dialog and save a new picture. The entry equal to the field is selected, otherwise the first,
// but the field itself is not changed yet.
void Dialog::openDrop(Control& combo, std::size_t i) {
  combo.dropped = true;
  editBeforeDrop_ = combo.edit;
  underDrop_.clear();
  const auto& lines = combo.list.lines;
  const auto found = std::find(lines.begin(), lines.end(), combo.edit);
  combo.list.selected = -1;
  combo.list.select(found == lines.end() ? 0 : static_cast<int>(found - lines.begin()),
                    dropRows(i));
}

// Leaves the field as it is; the caller decides beforehand what text it keeps.
void Dialog::closeDrop(Control& combo) {
  combo.dropped = false;
  underDrop_.clear();
}

// Only marks the dialog as ended: runModal sees it once the handler returns, and events not yet
// read stay with the console. If called twice, the later code counts.
void Dialog::end(int code) {
  ended_ = true;
  code_ = code;
}

// handler_ is set only while runModal runs; a dialog put up by show has none.
void Dialog::command(int id) {
  if (handler_) handler_->onCommand(*this, id);
}

int Dialog::runModal(DlgHandler& handler) {
  handler_ = &handler;
  ended_ = false;
  handler.onInit(*this);
  while (!ended_) {
    // Taking the code also clears it, so a request counts once. Zero means no request and
    // therefore cannot be asked for as an end code.
    if (const int code = requested_.exchange(0)) {
      end(code);
      break;
    }
    // One picture for all events drained in the turn before, so a burst of keys does not cost a
    // redraw each.
    draw();
    screen_.flush();
    screen_.wait(kConInfinite);
    ConControl control;
    while (!ended_ && screen_.takeControl(control)) {
      if (control == ConControl::ctrlC) continue;  // typed Ctrl-C: a dialog takes no break
      // The handler hears of it first and may end with a code of its own; if it does not, the
      // dialog is ended with 2 regardless.
      command(2);
      if (!ended_) end(2);
    }
    ConEvent event;
    while (!ended_ && screen_.read(event)) {
      if (event.kind == ConEventKind::key && event.key.down)
        handleKey(event.key);
      else if (event.kind == ConEventKind::resize)
        resized();
    }
  }
  // Shows what the handler changed while ending the dialog. It also gives a picture when onInit
  // ended it and the loop never ran.
  draw();
  screen_.flush();
  handler_ = nullptr;
  return code_;
}

void Dialog::show(DlgHandler& handler) {
  handler.onInit(*this);
  draw();
  screen_.flush();
}

// step is 1 or -1; adding n keeps the remainder from going negative: from control 0 of 5, step -1
// gives (0 - 1 + 5) % 5 = 4. The search stops only at a focusable control, so there must be one.
void Dialog::moveFocus(int step) {
  const int n = static_cast<int>(controls_.size());
  if (focus_ < 0) return;
  // Only the focused combo may be open, because handleKey, resized and draw look for a drop-down
  // nowhere else.
  if (controls_[focus_].dropped) closeDrop(controls_[focus_]);
  int at = focus_;
  do at = (at + step + n) % n;
  while (!focusable(controls_[at].item.kind));
  focus_ = at;
}

bool Dialog::acceleratorKey(const ConKeyEvent& key) {
  const uint8_t typed = dlgFold(typedByte(key));
  // The key's Latin letter whatever character it typed, so a Latin accelerator also works when the
  // key gives no character or one of another alphabet.
  const uint8_t letter = key.vk >= 'A' && key.vk <= 'Z' ? dlgFold(static_cast<uint8_t>(key.vk)) : 0;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const DlgLabel label = dlgLabel(controls_[i].item.text);
    // A label without an accelerator has to be skipped first: letter is 0 for any key outside A to
    // Z and would equal its 0.
    if (label.accel == 0 || (label.accel != typed && label.accel != letter)) continue;
    if (controls_[i].item.kind == DlgKind::button) {
      focus_ = static_cast<int>(i);
      command(controls_[i].item.id);
    } else if (controls_[i].item.kind == DlgKind::staticText) {
      // The focus is set on the label only as a starting point, and moveFocus carries it to the
      // next control that can take it: a label at 3 followed by a combo at 4 focuses the combo.
      focus_ = static_cast<int>(i);
      moveFocus(1);
    }
    return true;
  }
  return false;
}

// Answers false for Tab alone, which tells handleKey to go on and move the focus. Every other key
// is used up here, so nothing can be typed into the field while the list is open.
bool Dialog::dropKey(Control& combo, std::size_t i, const ConKeyEvent& key) {
  const auto takeSelected = [&combo] {
    if (combo.list.selected < 0) return;
    combo.edit = combo.list.lines[combo.list.selected];
    combo.caret = static_cast<int>(combo.edit.size());
  };
  switch (key.vk) {
    case kDlgVkReturn:
    case kDlgVkTab:
      takeSelected();
      closeDrop(combo);
      return key.vk == kDlgVkReturn;
    case kDlgVkEscape:
      // Undoes whatever the list keys copied into the field; the caret goes to the end, not to its
      // old place.
      combo.edit = editBeforeDrop_;
      combo.caret = static_cast<int>(combo.edit.size());
      closeDrop(combo);
      return true;
    case kDlgVkF4:
      // Nothing is copied here, as the field already follows each change of the selection. If the
      // selection never moved, the text typed before stays.
      closeDrop(combo);
      return true;
    case kDlgVkUp:
      if (altDown(key)) {
        closeDrop(combo);
        return true;
      }
      break;
    default:
      break;
  }
  const int before = combo.list.selected;
  combo.list.key(key.vk, dropRows(i), layout_.items[i].cols);
  // Copies only on a real change, so a key that moves nothing leaves typed text that matches no
  // entry.
  if (combo.list.selected != before) takeSelected();
  return true;
}

// The caret is a byte index from 0 to the field's size, and one byte is one character. False means
// the combo has no use for the key.
bool Dialog::comboKey(Control& combo, std::size_t i, const ConKeyEvent& key) {
  const int size = static_cast<int>(combo.edit.size());
  switch (key.vk) {
    case kDlgVkF4:
    case kDlgVkDown:
      if (!combo.list.lines.empty()) openDrop(combo, i);
      return true;
    case kDlgVkLeft:
      combo.caret = std::max(0, combo.caret - 1);
      return true;
    case kDlgVkRight:
      combo.caret = std::min(size, combo.caret + 1);
      return true;
    case kDlgVkHome:
      combo.caret = 0;
      return true;
    case kDlgVkEnd:
      combo.caret = size;
      return true;
    case kDlgVkBack:
      // The caret steps back before the erase: in "abc" with the caret at 2 it becomes 1 and "b"
      // goes.
      if (combo.caret > 0) combo.edit.erase(--combo.caret, 1);
      return true;
    case kDlgVkDelete:
      if (combo.caret < size) combo.edit.erase(combo.caret, 1);
      return true;
    default:
      break;
  }
  const uint8_t typed = typedByte(key);
  // Below 0x20 covers both control characters and the 0 of a key without a character. A full field
  // still uses up the key.
  if (typed < 0x20 || ctrlDown(key) || altDown(key)) return false;
  if (combo.edit.size() < kEditLimit) combo.edit.insert(combo.caret++, 1, static_cast<char>(typed));
  return true;
}

// The order of the tests sets the precedence. An open drop-down comes first, so that Enter and Esc
// close it and are not commands of the dialog.
void Dialog::handleKey(const ConKeyEvent& key) {
  if (focus_ >= 0 && controls_[focus_].dropped) {
    const std::size_t i = focus_;
    if (dropKey(controls_[i], i, key) || key.vk != kDlgVkTab) return;
  }
  if (key.vk == kDlgVkTab && !altDown(key) && !ctrlDown(key)) {
    moveFocus(shiftDown(key) ? -1 : 1);
    return;
  }
  if (key.vk == kDlgVkEscape) {
    command(2);
    return;
  }
  if (key.vk == kDlgVkReturn) {
    if (focus_ >= 0 && controls_[focus_].item.kind == DlgKind::button) {
      command(controls_[focus_].item.id);
      return;
    }
    // 1 stands when no button carries kDlgDefault; if several do, the last one wins.
    int id = 1;
    for (const Control& c : controls_)
      if (c.item.kind == DlgKind::button && (c.item.flags & kDlgDefault)) id = c.item.id;
    command(id);
    return;
  }
  // Has to come before the general Alt case, which would take the key for an accelerator and never
  // open the list.
  if (altDown(key) && key.vk == kDlgVkDown && focus_ >= 0 &&
      controls_[focus_].item.kind == DlgKind::comboBox) {
    ConKeyEvent open = key;
    open.control = 0;
    comboKey(controls_[focus_], focus_, open);
    return;
  }
  // All remaining Alt keys end here, matched or not, so none of them reaches a list or a field.
  if (altDown(key)) {
    acceleratorKey(key);
    return;
  }
  if (focus_ < 0) return;
  Control& c = controls_[focus_];
  switch (c.item.kind) {
    case DlgKind::button:
      if (key.vk == kDlgVkSpace) command(c.item.id);
      break;
    case DlgKind::listBox:
      c.list.key(key.vk, listRows(focus_), listCols(focus_));
      break;
    case DlgKind::comboBox:
      comboKey(c, focus_, key);
      break;
    case DlgKind::staticText:
      break;
  }
}

// Fills exactly cols cells, cutting longer text and padding shorter text with blanks in the same
// attribute: "OK" in 5 columns is two letters and three blanks.
void Dialog::put(int x, int y, std::string_view text, uint8_t attr, int cols) {
  std::vector<ConCell> cells(std::max(cols, 0), ConCell{' ', attr});
  for (int k = 0; k < cols && k < static_cast<int>(text.size()); ++k)
    cells[k].ch = dlgShown(static_cast<uint8_t>(text[k]));
  screen_.writeCells(x, y, cells.data(), cols);
}

// Paints the whole screen first, which removes what an earlier size or a closed drop-down left
// behind; the controls must be drawn after it.
void Dialog::drawFrame() {
  const DlgRect& w = layout_.window;
  const std::vector<ConCell> desk(screen_.size().cols, ConCell{' ', kAttrDesk});
  for (int y = 0; y < screen_.size().rows; ++y)
    screen_.writeCells(0, y, desk.data(), screen_.size().cols);
  for (int y = 0; y < w.rows; ++y) {
    std::vector<ConCell> row(w.cols, ConCell{' ', kAttrFace});
    const bool edge = y == 0 || y == w.rows - 1;
    for (int x = 0; x < w.cols; ++x) {
      ConCell& cell = row[x];
      if (!edge && x > 0 && x < w.cols - 1) continue;
      cell.attr = kAttrFrame;
      if (!edge)
        cell.ch = kDlgFrameV;
      else if (x == 0)
        cell.ch = y == 0 ? kDlgFrameTL : kDlgFrameBL;
      else if (x == w.cols - 1)
        cell.ch = y == 0 ? kDlgFrameTR : kDlgFrameBR;
      else
        cell.ch = kDlgFrameH;
    }
    screen_.writeCells(w.x, w.y + y, row.data(), w.cols);
  }
  // Under 6 columns the length given to substr would be negative and turn into a huge one, letting
  // the whole caption through. In a 30-column window the caption is cut to 24, and with its two
  // blanks leaves 2 columns free on each side.
  if (resource_.caption.empty() || w.cols < 6) return;
  const std::string shown = " " + resource_.caption.substr(0, w.cols - 6) + " ";
  put(w.x + (w.cols - static_cast<int>(shown.size())) / 2, w.y, shown, kAttrFrame,
      static_cast<int>(shown.size()));
}

void Dialog::drawStatic(std::size_t i) {
  const Control& c = controls_[i];
  const DlgRect& r = layout_.items[i];
  const std::string text = dlgLabel(c.item.text).text;
  const auto lines = dlgWrap(text, r.cols, r.rows);
  for (int row = 0; row < r.rows; ++row) {
    const std::string line = row < static_cast<int>(lines.size()) ? lines[row] : std::string();
    // Each wrapped line is centred by itself: 7 characters in 20 columns get 6 blanks in front.
    const int pad = (c.item.flags & kDlgCentre) ? (r.cols - static_cast<int>(line.size())) / 2 : 0;
    put(r.x, r.y + row, std::string(std::max(pad, 0), ' ') + line, kAttrFace, r.cols);
  }
}

void Dialog::drawButton(std::size_t i) {
  const Control& c = controls_[i];
  const DlgRect& r = layout_.items[i];
  const DlgLabel label = dlgLabel(c.item.text);
  const bool focused = static_cast<int>(i) == focus_;
  const bool focusOnButton = focus_ >= 0 && controls_[focus_].item.kind == DlgKind::button;
  // The default button loses its look while any button has the focus, because handleKey then gives
  // Enter to the focused one.
  const bool isDefault = (c.item.flags & kDlgDefault) && !focusOnButton;
  const uint8_t attr = focused ? kAttrFocus : isDefault ? kAttrDefault : kAttrButton;
  const int shownCols = std::min(static_cast<int>(label.text.size()), r.cols);
  const int pad = (r.cols - shownCols) / 2;
  put(r.x, r.y, std::string(pad, ' ') + label.text, attr, r.cols);
  // An accelerator in the part of the label that was cut off is not marked, as its cell would lie
  // outside the button.
  if (label.accelAt >= 0 && label.accelAt < shownCols)
    screen_.fillAttr(r.x + pad + label.accelAt, r.y, 1, focused ? kAttrFocusAccel : kAttrAccel);
}

// The rows and columns left for text must agree with listRows and listCols, which the key handling
// scrolls by; otherwise the selection could move out of view.
void Dialog::drawList(const DlgList& list, DlgRect r, bool vbar, bool hbar, bool focused) {
  const int cols = std::max(1, r.cols - (vbar ? 1 : 0));
  const int rows = std::max(1, r.rows - (hbar ? 1 : 0));
  for (int row = 0; row < rows; ++row) {
    const int at = list.top + row;
    std::string_view text;
    // A line shorter than the sideways scroll shows blank; substr would throw for a start past its
    // end.
    if (at < list.count() && list.left < static_cast<int>(list.lines[at].size()))
      text = std::string_view(list.lines[at]).substr(list.left);
    const uint8_t attr =
        at == list.selected ? (focused ? kAttrSelected : kAttrSelectedIdle) : kAttrList;
    put(r.x, r.y + row, text, attr, cols);
  }
  if (vbar) {
    const int span = list.count() - rows;
    // Scales top to the track so that the last page puts the thumb at the bottom: 50 lines in 10
    // rows give a span of 40, top 20 puts it at 20 * 9 / 40 = 4 and top 40 at 9. When everything
    // fits, -1 leaves a bare track.
    const int thumb = span > 0 ? list.top * (rows - 1) / span : -1;
    for (int row = 0; row < rows; ++row) {
      const ConCell cell{row == thumb ? kDlgThumb : kDlgTrack, kAttrList};
      screen_.writeCells(r.x + cols, r.y + row, &cell, 1);
    }
  }
  if (hbar) {
    const int span = static_cast<int>(list.widest()) - cols;
    const int thumb = span > 0 ? list.left * (cols - 1) / span : -1;
    // The bar also fills the corner under the vertical bar, while the thumb moves only across the
    // text columns.
    std::vector<ConCell> bar(r.cols, ConCell{kDlgTrack, kAttrList});
    if (thumb >= 0) bar[thumb].ch = kDlgThumb;
    screen_.writeCells(r.x, r.y + rows, bar.data(), r.cols);
  }
}

void Dialog::drawCombo(std::size_t i) {
  Control& c = controls_[i];
  const DlgRect& r = layout_.items[i];
  const int cols = std::max(1, r.cols - 1);
  c.caret = std::clamp(c.caret, 0, static_cast<int>(c.edit.size()));
  // Scrolls the field just far enough to keep the caret in view: with 10 columns, caret 10 and
  // editLeft 0, editLeft becomes 1 and the caret sits in the last column.
  if (c.caret < c.editLeft) c.editLeft = c.caret;
  if (c.caret >= c.editLeft + cols) c.editLeft = c.caret - cols + 1;
  put(r.x, r.y, std::string_view(c.edit).substr(std::min<std::size_t>(c.editLeft, c.edit.size())),
      kAttrEdit, cols);
  const ConCell arrow{kDlgArrowDown, kAttrButton};
  screen_.writeCells(r.x + cols, r.y, &arrow, 1);
  // draw hides the cursor first, so it shows only here, in a focused and closed combo.
  if (static_cast<int>(i) == focus_ && !c.dropped) {
    screen_.setCursorPos(r.x + c.caret - c.editLeft, r.y);
    screen_.setCursorShape(true, 25);
  }
}

void Dialog::resized() {
  // The picture under an open drop-down is of the old size.
  if (focus_ >= 0 && controls_[focus_].dropped) closeDrop(controls_[focus_]);
  relayout();
}

void Dialog::drawDrop(std::size_t i) {
  const DlgList& list = controls_[i].list;
  const DlgRect f = dropFrame(i);
  const int rows = f.rows - kFrameRows;
  std::vector<ConCell> edge(f.cols, ConCell{kDlgBoxH, kAttrPopup});
  edge.front().ch = kDlgBoxTL;
  edge.back().ch = kDlgBoxTR;
  screen_.writeCells(f.x, f.y, edge.data(), f.cols);
  edge.front().ch = kDlgBoxBL;
  edge.back().ch = kDlgBoxBR;
  screen_.writeCells(f.x, f.y + f.rows - 1, edge.data(), f.cols);
  const ConCell side{kDlgBoxV, kAttrPopup};
  for (int row = 1; row <= rows; ++row) {
    screen_.writeCells(f.x, f.y + row, &side, 1);
    screen_.writeCells(f.x + f.cols - 1, f.y + row, &side, 1);
  }
  const int cols = f.cols - 2;
  const bool vbar = list.count() > rows;
  const int textCols = std::max(1, cols - (vbar ? 1 : 0));
  for (int row = 0; row < rows; ++row) {
    const int at = list.top + row;
    std::string_view text;
    if (at < list.count()) text = list.lines[at];
    put(f.x + 1, f.y + 1 + row, text, at == list.selected ? kAttrSelected : kAttrPopup, textCols);
  }
  if (vbar) {
    const int span = list.count() - rows;
    // A bar is drawn only when there are more entries than rows, so span is at least 1 and the
    // division holds.
    const int thumb = list.top * (rows - 1) / span;
    for (int row = 0; row < rows; ++row) {
      const ConCell cell{row == thumb ? kDlgThumb : kDlgTrack, kAttrPopup};
      screen_.writeCells(f.x + 1 + textCols, f.y + 1 + row, &cell, 1);
    }
  }
  // The shadow darkens what lies under it and keeps its characters.
  for (int row = 1; row <= f.rows; ++row)
    screen_.fillAttr(f.x + f.cols, f.y + row, kShadowCols, kAttrShadow);
  // Starts two columns in and so ends level with the right shadow: a frame at column 9, 22 wide,
  // is shaded at 31 and 32 on the right and from 11 to 32 below.
  screen_.fillAttr(f.x + kShadowCols, f.y + f.rows, f.cols, kAttrShadow);
}

void Dialog::draw() {
  screen_.setCursorShape(false, 25);
  const bool dropped = focus_ >= 0 && controls_[focus_].dropped;
  if (dropped && !underDrop_.empty()) {
    // The pop-up goes over the picture the dialog had when it opened; of
    // the dialog only the combo's field changes meanwhile.
    const ConSize size = screen_.size();
    // The saved picture is read row by row with the current width; resized closes the drop-down so
    // that a picture of another size is not used here.
    for (int y = 0; y < size.rows; ++y)
      screen_.writeCells(0, y, underDrop_.data() + static_cast<std::size_t>(y) * size.cols,
                         size.cols);
    drawCombo(focus_);
    drawDrop(focus_);
    return;
  }
  drawFrame();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    switch (controls_[i].item.kind) {
      case DlgKind::staticText:
        drawStatic(i);
        break;
      case DlgKind::button:
        drawButton(i);
        break;
      case DlgKind::listBox: {
        const Control& c = controls_[i];
        // The same test as in listRows, so that the bar appears exactly when a row was set aside
        // for it.
        const bool hbar =
            (c.item.flags & kDlgHScroll) && c.list.widest() > std::size_t(listCols(i));
        drawList(c.list, layout_.items[i], c.item.flags & kDlgVScroll, hbar,
                 static_cast<int>(i) == focus_);
        break;
      }
      case DlgKind::comboBox:
        drawCombo(i);
        break;
    }
  }
  if (dropped) {
    // Saved after the controls are drawn and before the pop-up, so that later draws start from a
    // picture without the pop-up or its shadow.
    underDrop_ = screen_.grid();
    drawDrop(focus_);
  }
}
