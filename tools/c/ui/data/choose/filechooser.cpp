/*
 * Runs the file and folder chooser as a group of sub-panels inside one frame. runDialog keeps the
 * state in a Chooser on its stack and publishes it through the chooser and groupItems pointers,
 * because the key handlers get no pointer of their own to it. The handlers change folder, mask,
 * listing and selection, redraw what depends on them, and end the group with kFileSelChoice once a
 * choice stands. A single choice is copied to the caller's buffer, while marked files are queued
 * for fileSelNextMarked. chooseGuarded wraps the dialog with the history, the preset sort key and
 * a guard against a second one.
 */
#include "ui/data/choose/filechooser.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "appsvc/bapp.h"
#include "core/fieldtype.h"
#include "files/fsapi.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/conoutput.h"
#include "ui/data/choose/fileaccept.h"
#include "ui/data/choose/filehist.h"
#include "ui/data/choose/filesel.h"
#include "ui/data/files/termfiles.h"
#include "ui/edit/front/conedit.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/paneldraw.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelgroup.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"
#include "ui/tools/helpctx.h"

namespace {

constexpr auto kFiles = cp866Lit(" Файлы ");
constexpr auto kDrives = cp866Lit(" Диски ");
constexpr auto kSortTitle = cp866Lit("Сортировка");
constexpr auto kChooseText = cp866Lit("  ~В~ыбор   ");
constexpr auto kCancelText = cp866Lit("  ~О~тказ   ");
constexpr auto kViewText = cp866Lit(" ~П~росмотр ");
constexpr auto kSystemViewText = cp866Lit(" П~р~осмотр ОС ");
constexpr const char* kSortLines[] = {
    cp866Stored<cp866Lit("Имя        ( )")>.data(),
    cp866Stored<cp866Lit("Расширение ( )")>.data(),
    cp866Stored<cp866Lit("Время      ( )")>.data(),
    cp866Stored<cp866Lit("Размер     ( )")>.data(),
};
constexpr int kKeyIns = 338, kKeyCtrlDown = 401, kLoopStart = 522;
constexpr int kWidth = 75, kHeight = 24, kInputWidth = 71, kRows = 15, kRowWidth = 40;
constexpr int kNameWidth = 13, kSizeWidth = 10, kSizeColumn = 13, kDateColumn = 24;
constexpr int kSortLineWidth = 14;
constexpr int kCodePageWidth = 15;
// The position in this table is the number exchanged with the caller through codePage, so 4 stands
// for "UTF-8". New names change the meaning of that number unless they go at the end, and
// kCodePages has to match the count.
constexpr const char* kCodePageNames[] = {"KTOEM", "KTANSI", "LCOEM", "LCANSI",
                                          "UTF-8", "UTF-16LE", "UTF-16BE"};
constexpr int kCodePages = 7;
constexpr int32_t kHelpSql = 12809, kHelpFiles = 337;
constexpr std::size_t kNameRoom = kFileNameRoom;
// The order is used as the index into the group's items, the panels array and kEnterTo, and it is
// also the Tab order. kCodePage has to stay last, because makePanels leaves it out by shortening
// the count by one.
enum Item { kInput, kList, kDriveList, kChoose, kCancel, kView, kSystemView, kSort, kCodePage, kItems };

// The panel fields point at the text buffers in here, so the object has to stay at one address
// while the panels exist.
struct Chooser {
  bool fileMode = true;
  bool remote = false;  // the listing and the checks go to the terminal
  std::string folder;  // full, ending in "/"
  std::string mask;
  char input[kNameRoom + 1] = {};
  std::string selection;
  std::vector<FileSelEntry> entries;
  // Lets list skip the reading when the folder has not changed.
  std::string listed;  // the folder listed last
  // 0 name, 1 extension, 2 time, 3 size; the same number is the line in the sort panel.
  int sortKey = 0;
  int x0 = 0, y0 = 0;
  Panel* frame = nullptr;
  char row[kRowWidth + 1] = {};
  char driveRow[9] = "   /";
  char sortText[4][kSortLineWidth + 1] = {};
  // The code-page field: shown when the caller gives a code page.
  int* codePage = nullptr;
  int codePageIndex = 0;
  char codePageText[kCodePageWidth + 1] = {};
};

// Set for the time of runDialog, which puts the former value back at its end.
Chooser* chooser = nullptr;
bool running = false;
// Read by chooseGuarded for callers that give no sort key of their own, and set back to 0 by
// fileSelBegin.
int nextSortKey = 0;
std::string lastDir;
std::vector<std::string> marked;  // full names, handed out by fileSelNextMarked

Chooser& state() { return *chooser; }

// --- location, listing, texts ---------------------------------------------

std::string fullFolder(const std::string& text) {
  // An empty result means that the path could not be made full; otherwise the result ends in "/",
  // which the code relies on when it appends names to a folder.
  char full[PATH_MAX];
  if (!fsFullPath(full, text.c_str(), sizeof full)) return "";
  std::string out = full;
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// The name the text stands for, taken from the current folder when relative.
std::string fullName(const Chooser& c, const std::string& text) {
  if (text.empty() || text[0] == '/') return text;
  return c.folder + text;
}

void setInputText(Chooser& c, const std::string& text) {
  std::snprintf(c.input, sizeof c.input, "%s", text.c_str());
}

// The folder moved into the allowed ones when it lies outside them.
void keepInside(Chooser& c) {
  // The mask is appended because fileSelAllowed strips the last part of a path and judges the
  // folder before it. With no usable allowed folder the location stays where it is.
  if (c.remote || fileSelRestrictMode() == 0 || fileSelAllowed(c.folder + c.mask)) return;
  const std::string first = fileSelFirstAllowed();
  if (!first.empty()) c.folder = first;
}

// Splits the text at its last slash into folder and mask. In "/data/" the text "sub\*.txt" gives
// the folder "/data/sub/" and the mask "*.txt".
void setLocation(Chooser& c, std::string text) {
  for (char& ch : text)
    if (ch == '\\') ch = '/';
  const std::size_t slash = text.find_last_of('/');
  if (slash != std::string::npos) {
    const std::string folder = fullFolder(fullName(c, text.substr(0, slash + 1)));
    // A folder part that cannot be resolved leaves the present folder in place.
    if (!folder.empty()) c.folder = folder;
  }
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  // Text ending in a slash changes the folder and keeps the mask.
  if (!name.empty()) c.mask = name;
  keepInside(c);
  setInputText(c, c.folder + c.mask);
}

void list(Chooser& c, bool always) {
  // Callers pass always when something other than the folder calls for a new listing, such as the
  // sort key.
  if (!always && c.listed == c.folder) return;
  c.entries = c.remote ? fileSelListRemote(c.folder, c.mask, c.fileMode, c.sortKey)
                       : fileSelList(c.folder, c.mask, c.fileMode, c.sortKey);
  c.listed = c.folder;
}

// The marks sit in the entries themselves, so a new listing replaces them too.
int markedCount(const Chooser& c) {
  return static_cast<int>(std::count_if(c.entries.begin(), c.entries.end(),
                                        [](const FileSelEntry& e) { return e.marked; }));
}

// The selection line is no field: it is written straight to the screen on the frame's row 21, so
// whatever changes the selection has to call this to show it.
void drawSelection(const Chooser& c) {
  char line[kInputWidth + 1];
  std::snprintf(line, sizeof line, "%s", c.selection.c_str());
  conWritePadded(c.x0 + 2, c.y0 + 21, line, sizeof line, kInputWidth);
}

void setSortTexts(Chooser& c) {
  for (int i = 0; i < 4; ++i) {
    std::snprintf(c.sortText[i], sizeof c.sortText[i], "%s", kSortLines[i]);
    // The width is 14, so this is index 12, the blank between the two brackets.
    if (i == c.sortKey) c.sortText[i][kSortLineWidth - 2] = '*';
  }
}

// A name accepted as the choice becomes the selection.
bool acceptable(Chooser& c, const std::string& text, bool* folder) {
  // A local string takes the answer, so a refused name leaves the present selection alone. A
  // refusal that still delivers text ending in "/" means an existing folder.
  std::string selection;
  const std::string name = fullName(c, text);
  const bool ok = fileSelAccept(name, c.fileMode, &selection, c.remote);
  if (ok) c.selection = selection;
  if (folder) *folder = !ok && !selection.empty() && selection.back() == '/';
  return ok;
}

// --- the sub-panels -----------------------------------------------------------

struct Items {
  // The group holds a pointer to this array, so Items must not be moved once makePanels has filled
  // it.
  PanelGroupItem items[kItems];
  PanelGroup group;
};
Items* groupItems = nullptr;

Panel* panelOf(Item item) { return groupItems->items[item].panel; }
ScrollPanel* listPanel() { return scrollOf(panelOf(kList)); }

void redrawInput() {
  if (Panel* p = panelOf(kInput)) panelDrawFieldsNow(p);
}

void redrawList(Chooser& c, int current) {
  ScrollPanel* l = listPanel();
  ScrollExt& s = l->list;
  s.rowCount = static_cast<int32_t>(c.entries.size());
  s.current = std::clamp(current, 0, std::max(s.rowCount - 1, 0));
  // Puts the current entry on the last of the 15 rows at the latest: entry 20 gives top 6 and
  // cursor row 14, entry 5 gives top 0 and cursor row 5.
  s.top = std::max(0, s.current - (kRows - 1));
  s.cursorRow = s.current - s.top;
  scrollDrawRows(l);
}

// The input text as the new location: listed and shown.
void changeLocation(Chooser& c, const std::string& text) {
  // The order matters: setLocation settles folder and mask, list reads by them, and the two
  // redraws show the result.
  setLocation(c, text);
  list(c, false);
  redrawInput();
  redrawList(c, 0);
}

int fillRow(ScrollPanel* l) {
  Chooser& c = state();
  // A negative row turns into a huge unsigned number, so the one comparison below catches both
  // ends.
  const auto index = static_cast<std::size_t>(l->list.current);
  if (index >= c.entries.size()) {
    c.row[0] = 0;
    return 0;
  }
  const FileSelEntry& e = c.entries[index];
  // 13 characters of name, 10 of size aligned right, a blank and 16 of date make up the 40 of
  // kRowWidth. Longer names are cut.
  std::snprintf(c.row, sizeof c.row, "%-*.*s%*s %-16s", kNameWidth, kNameWidth, e.name.c_str(),
                kSizeWidth, fileSelSizeText(e).c_str(), fileSelDateText(e).c_str());
  static_assert(kSizeColumn == kNameWidth && kDateColumn == kSizeColumn + kSizeWidth + 1);
  if (ScrollColumnBlock* block = l->list.columnBlock) block->columns()[0].color = e.marked ? 0x600 : 0;
  return 0;
}

// The keys that leave a sub-panel come back negated, which ends its loop and lets the group move
// on. 0 means that the key is not one of them.
int handOn(int key) { return key == kKeyTab || key == kKeyShiftTab || key == kKeyEsc || key == kMouseLeftDown ? -key : 0; }

int listKeys(Panel* rowPanel, int key) {
  Chooser& c = state();
  ScrollPanel* l = scrollOfRow(rowPanel);
  const auto index = static_cast<std::size_t>(l->list.current);
  const bool hasRow = index < c.entries.size();
  switch (key) {
    case kRowEnter:
      // The selection follows the cursor, so moving through the list also changes what the buttons
      // act on.
      if (hasRow) {
        c.selection = c.folder + c.entries[index].name;
        drawSelection(c);
      }
      return key;
    case kKeyEnter: {
      if (!hasRow) return 0;
      const FileSelEntry e = c.entries[index];
      if (!e.folder) {
        // In folder mode Enter on a file does nothing.
        if (!c.fileMode) return 0;
        c.selection = c.folder + e.name;
        return kFileSelChoice;
      }
      std::string from;
      if (e.name == "..") {
        // Remembers the folder being left so that the cursor can return to it: from "/data/sub/"
        // the name kept is "sub", and the search after the listing finds its row in "/data/".
        std::string up = c.folder.substr(0, c.folder.size() - 1);
        from = up.substr(up.find_last_of('/') + 1);
        c.folder = fullFolder(c.folder + "..");
      } else {
        c.folder = fullFolder(c.folder + e.name);
      }
      // Under a restriction this may move the folder again, so it has to come before the text and
      // the listing are made from it.
      keepInside(c);
      setInputText(c, c.folder + c.mask);
      list(c, false);
      int row = 0;
      for (std::size_t i = 0; i < c.entries.size() && !from.empty(); ++i)
        if (c.entries[i].folder && c.entries[i].name == from) row = static_cast<int>(i);
      redrawInput();
      redrawList(c, row);
      // An empty listing has no row 0, hence the check before the entry is read.
      if (row < static_cast<int>(c.entries.size())) c.selection = c.folder + c.entries[row].name;
      drawSelection(c);
      return 0;
    }
    case kKeyIns:
      if (hasRow && c.fileMode && !c.entries[index].folder) {
        c.entries[index].marked = !c.entries[index].marked;
        // Steps on to the next entry, and redrawList clamps the step on the last one. The
        // selection is therefore taken from the current row after the redraw, not from index.
        redrawList(c, l->list.current + 1);
        c.selection = c.folder + c.entries[static_cast<std::size_t>(l->list.current)].name;
        drawSelection(c);
      }
      return 0;
    default:
      return handOn(key) ? handOn(key) : key;
  }
}

int inputKeys(Panel*, int key) {
  Chooser& c = state();
  switch (key) {
    case kLoopStart:
      // acceptableNow prefers the selection to the input text, so an older pick from the list is
      // dropped as soon as the input line becomes active.
      c.selection.clear();
      drawSelection(c);
      return key;
    case kKeyEnter: {
      bool folder = false;
      if (acceptable(c, c.input, &folder)) return kFileSelChoice;
      // A text that is no choice is taken as a location. The added slash makes setLocation read
      // the name of an existing folder as a folder and not as a mask.
      changeLocation(c, folder ? fullName(c, c.input) + "/" : std::string(c.input));
      return -kKeyEnter;
    }
    case kKeyTab:
    case kKeyShiftTab:
    case kMouseLeftDown:
      // Leaving the line applies the typed text first, so the list shows that location when the
      // next panel takes over.
      changeLocation(c, c.input);
      return -key;
    case kKeyCtrlDown: {
      char name[kNameRoom] = {};
      if (fileHistPick(c.x0 + 2, c.y0 + 2, c.x0 + 72, 0, name) == kKeyEnter) {
        // The name from the history is only placed in the line; Enter is still needed to accept
        // it.
        setInputText(c, name);
        redrawInput();
      }
      return 0;
    }
    case kKeyEsc:
      return -kKeyEsc;
    default:
      return key;
  }
}

int driveKeys(Panel*, int key) {
  Chooser& c = state();
  if (key == kKeyEnter) {
    // The one entry leads to the root, so it is disabled while a restriction holds, except for a
    // remote listing.
    if (fileSelRestrictMode() != 0 && !c.remote) return 0;
    changeLocation(c, "/");
    return -kKeyEnter;
  }
  return handOn(key) ? handOn(key) : key;
}

// Tries the selection first and the input text second. Whichever passes is left in c.selection,
// which the buttons rely on afterwards.
bool acceptableNow(Chooser& c) {
  return (!c.selection.empty() && acceptable(c, c.selection, nullptr)) ||
         acceptable(c, c.input, nullptr);
}

int buttonKeys(Panel* panel, int key) {
  Chooser& c = state();
  if (key != kKeyEnter) {
    // An empty selection keeps runDialog from returning a name.
    if (key == kMouseLeftDown && panel == panelOf(kCancel)) c.selection.clear();
    return handOn(key) ? handOn(key) : key;
  }
  // Marked files are enough for a choice without a further check. Without them a name has to pass
  // acceptableNow, otherwise the group's Enter target takes over.
  if (panel == panelOf(kChoose))
    return markedCount(c) > 0 || acceptableNow(c) ? kFileSelChoice : -kKeyEnter;
  if (panel == panelOf(kCancel)) {
    c.selection.clear();
    return -kKeyEsc;
  }
  // The views read local files only.
  if (c.fileMode && !c.remote && acceptableNow(c)) {
    // acceptableNow has just put the name it accepted into the selection, and that is the file
    // shown.
    if (panel == panelOf(kView))
      editorViewFile(c.selection.c_str(), 0);
    else
      fileSelViewSystem(c.selection);
  }
  return 0;
}

void setCodePageText(Chooser& c) {
  std::snprintf(c.codePageText, sizeof c.codePageText, "%s", kCodePageNames[c.codePageIndex]);
}

// Space or F3 steps to the next of the seven names (after the last the
// first again).
int codePageKeys(Panel* panel, int key) {
  Chooser& c = state();
  if (key == kKeySpace || key == kKeyF3) {
    c.codePageIndex = (c.codePageIndex + 1) % kCodePages;
    setCodePageText(c);
    panelDrawFieldsNow(panel);
    return 0;
  }
  if (key == kKeyEnter) return -kKeyEnter;
  return handOn(key) ? handOn(key) : key;
}

int sortKeys(Panel* panel, int key) {
  Chooser& c = state();
  if (key == kKeySpace || key == kKeyF3) {
    // The field's position in the panel is the sort key, as makePanels adds the lines in that
    // order.
    const int line = panel->currentField ? static_cast<int>(panel->currentField - panel->fields) : 0;
    if (line != c.sortKey) {
      c.sortKey = line;
      setSortTexts(c);
      panelDrawFieldsNow(panel);
      // The folder is the same, so the listing has to be forced.
      list(c, true);
      redrawList(c, 0);
    }
    return 0;
  }
  if (key == kKeyEnter) return -kKeyEnter;
  return handOn(key) ? handOn(key) : key;
}

// Each sub-panel is opened with the group and runs by its loop; the ending
// key goes back to the group (Esc as 27, the choice as it is).
int runPanel(PanelGroupItem* item) {
  const int r = panelLoop(item->panel);
  return r == kFileSelChoice ? r : -r;
}

int runList(PanelGroupItem* item) {
  const int r = scrollLoop(scrollOf(item->panel));
  return r == kFileSelChoice ? r : -r;
}

int openPanel(PanelGroupItem* item) { return item->panel && panelOpen(item->panel, 0) == 0 ? 0 : -1; }

void closePanel(PanelGroupItem* item) {
  panelClose(item->panel);
  panelFree(item->panel);
  // Cleared after the free, so that panelOf gives null and not a released panel.
  item->panel = nullptr;
}

int openList(PanelGroupItem* item) {
  ScrollPanel* l = scrollOf(item->panel);
  // The rows can be drawn only after scrollPrepare has succeeded; a list that was not made fails
  // here as well.
  if (!l || scrollPrepare(l, 1) != 0) return -1;
  scrollDrawRows(l);
  return 0;
}

void closeList(PanelGroupItem* item) {
  ScrollPanel* l = scrollOf(item->panel);
  scrollClose(l);
  scrollFree(l);
  item->panel = nullptr;
}

int openFrame(PanelGroup* group) {
  if (!group->frame || panelOpen(group->frame, 1) != 0) return -1;
  // The selection line lies on the frame and belongs to no sub-panel, so it is drawn once the
  // frame is open.
  drawSelection(state());
  return 0;
}

int closeFrame(PanelGroup* group) {
  panelClose(group->frame);
  panelFree(group->frame);
  group->frame = nullptr;
  return 0;
}

// A frameless panel of 15 by 3 cells with one button field. All buttons share buttonKeys, which
// tells them apart by comparing the panel pointer.
Panel* buttonPanel(int x, int y, const char* text) {
  Panel* p = panelNewProc(kFrameNone << 8, 1, 0, x, y, x + 14, y + 2, buttonKeys, 0, 0, kNoField,
                          nullptr, nullptr);
  if (p)
    panelAddField(p, kFieldButton, 0, FT_STRING, const_cast<char*>(text),
                  static_cast<int32_t>(std::strlen(text) + 1), 1, 1, 13, 1, kNoField, kNoField,
                  kNoField, kNoField, 0);
  return p;
}

// The sub-panels as the frame's corner places them; the ones that could not
// be made stay null and fail the group's build.
void makePanels(Chooser& c, const char* title, Items& g) {
  const int x = c.x0, y = c.y0;
  g.group.frame = panelNewProc(kFrameDouble << 8, 0, 0, x, y, x + kWidth - 1, y + kHeight - 1,
                               nullptr, 0, 0, kNoField, nullptr, title);
  Panel* input = panelNewProc(kFrameNone << 8, 1, 0, x + 2, y + 1, x + 72, y + 1, inputKeys, 0, 0,
                              kNoField, nullptr, nullptr);
  if (input)
    panelAddField(input, kFieldInput, 0, FT_STRING, c.input, sizeof c.input, 0, 0, kInputWidth,
                  1, kNoField, kNoField, kNoField, kNoField, 0);
  ScrollPanel* l = scrollNew(kFrameSingle << 8, 1, 1, x + 2, y + 3, x + 43, y + 19, listKeys, 0, 0,
                             0, nullptr, nullptr, kRows, 1, 1, kRowWidth, 1, fillRow, &c,
                             static_cast<int>(c.entries.size()));
  if (l) panelAddLabel(&l->panel, 0, kFiles.data(), 1, 0);
  if (l)
    panelAddField(&l->panel, kFieldItem, 0, FT_STRING, c.row, sizeof c.row, 0, 0, kRowWidth, 1,
                  kNoField, kNoField, kNoField, kNoField, 0);
  Panel* drives = panelNewProc(kFrameSingle << 8, 1, 1, x + 46, y + 3, x + 55, y + 19, driveKeys, 0,
                               0, kNoField, nullptr, nullptr);
  if (drives) panelAddLabel(drives, 0, kDrives.data(), 1, 0);
  if (drives)
    panelAddField(drives, kFieldItem, 0, FT_STRING, c.driveRow, sizeof c.driveRow, 1, 1, 8, 1,
                  kNoField, kNoField, kNoField, kNoField, 0);
  // Folder mode offers no sorting by size, which matches runDialog turning key 3 into 0 there.
  const int sortLines = c.fileMode ? 4 : 3;
  Panel* sort = panelNewProc(kFrameSingle << 8, sortLines, 0, x + 57, y + 15, x + 72, y + 20,
                             sortKeys, 0, 0, kNoField, nullptr, kSortTitle.data());
  setSortTexts(c);
  for (int i = 0; sort && i < sortLines; ++i)
    panelAddField(sort, kFieldItem, 0, FT_STRING, c.sortText[i], sizeof c.sortText[i], 1, 1 + i,
                  kSortLineWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  // The cursor starts on the line of the active sort key.
  if (sort && c.sortKey < sortLines) sort->initialField = static_cast<uint8_t>(c.sortKey);
  // The code-page field sits on the free row under the selection line, so
  // that it covers no line of the sort selector.
  Panel* codePage = nullptr;
  if (c.codePage) {
    setCodePageText(c);
    codePage = panelNewProc(kFrameNone << 8, 1, 0, x + 58, y + 22, x + 72, y + 22, codePageKeys, 0,
                            0, kNoField, nullptr, nullptr);
    if (codePage)
      panelAddField(codePage, kFieldItem, 0, FT_STRING, c.codePageText, sizeof c.codePageText, 0,
                    0, kCodePageWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  }
  const int items = c.codePage ? kItems : kItems - 1;
  // Has to follow the order of Item, because the loop below assigns these by index.
  Panel* panels[kItems] = {input,
                           l ? &l->panel : nullptr,
                           drives,
                           buttonPanel(x + 57, y + 3, kChooseText.data()),
                           buttonPanel(x + 57, y + 6, kCancelText.data()),
                           buttonPanel(x + 57, y + 9, kViewText.data()),
                           buttonPanel(x + 57, y + 12, kSystemViewText.data()),
                           sort,
                           codePage};
  // Enter hands over: from the input line and the cancel button to the
  // other of the two, from the rest to the entry list.
  constexpr int16_t kEnterTo[kItems] = {kList, kInput, kList, kList, kInput,
                                        kList, kList,  kList, kList};
  for (int i = 0; i < items; ++i) {
    PanelGroupItem& item = g.items[i];
    item = PanelGroupItem{};
    item.panel = panels[i];
    item.create = i == kList ? openList : openPanel;
    item.destroy = i == kList ? closeList : closePanel;
    item.run = i == kList ? runList : runPanel;
    // Both directions wrap around the items in use: with eight of them, Tab on item 7 leads to 0
    // and Shift-Tab on item 0 to 7.
    item.tabTarget = static_cast<int16_t>((i + 1) % items);
    item.shiftTabTarget = static_cast<int16_t>((i + items - 1) % items);
    item.enterTarget = kEnterTo[i];
    if (panels[i]) {
      item.x1 = panels[i]->x1, item.y1 = panels[i]->y1;
      item.x2 = panels[i]->x2, item.y2 = panels[i]->y2;
    }
  }
  g.group.create = openFrame;
  g.group.destroy = closeFrame;
  g.group.items = g.items;
  g.group.count = items;
  g.group.title = title;
}

// Panels never opened because an earlier one failed are freed here.
void freeUnopened(Items& g) {
  // Goes over the whole array, not just the items in use; the unused ones are null because Items
  // starts zeroed. The list has to go through scrollFree, the others through panelFree.
  for (PanelGroupItem& item : g.items) {
    if (!item.panel) continue;
    if (&item == &g.items[kList])
      scrollFree(scrollOf(item.panel));
    else
      panelFree(item.panel);
  }
  if (g.group.frame) panelFree(g.group.frame);
}

bool anyMissing(const Items& g) {
  if (!g.group.frame) return true;
  // Checks only the items counted in the group, since a code-page panel that was not asked for is
  // null without being an error.
  return std::any_of(g.items, g.items + g.group.count,
                     [](const PanelGroupItem& item) { return !item.panel; });
}

}  // namespace

namespace {

// Returns 0 with the name in result, the number of marked files when there are some, -1 when
// nothing was chosen or the panels could not be made, or another end code of the group as it is.
// Only a single choice updates lastDir and the history.
int runDialog(const char* title, char* result, const char* mask, int sortKey, bool folderMode,
              int* codePage, bool remote = false) {
  Chooser c;
  // Remote only while a terminal is attached.
  c.remote = remote && termAttached();
  // Folder mode ignores the caller's code page, so its field does not appear.
  c.codePage = folderMode ? nullptr : codePage;
  // A number outside the table starts at the first name.
  if (c.codePage) c.codePageIndex = *codePage >= 0 && *codePage < kCodePages ? *codePage : 0;
  c.fileMode = !folderMode;
  c.sortKey = sortKey >= 0 && sortKey <= 3 ? sortKey : 0;
  if (folderMode && c.sortKey == 3) c.sortKey = 0;
  c.mask = folderMode ? "*" : "*.*";
  char cwd[PATH_MAX];
  if (c.remote)
    c.folder = fullFolder(termGetCurDir(cwd, sizeof cwd) == 0 && cwd[0] == '/' ? cwd : "/");
  else
    c.folder = fullFolder(getcwd(cwd, sizeof cwd) ? cwd : "/");
  const ConsoleState& screen = conState();
  c.x0 = std::max(0, (screen.cols - kWidth) / 2);
  c.y0 = std::max(0, (screen.rows - kHeight) / 2);
  // Kept so that a dialog started inside another one gives the outer its state back.
  Chooser* outer = chooser;
  chooser = &c;
  // Needs the start folder set above, because a relative mask is resolved against it.
  setLocation(c, mask && *mask ? mask : c.mask);
  // An empty list of allowed folders lets this dialog keep to its start.
  const bool ownFolder = !c.remote && fileSelRestrictMode() != 0 && fileSelAllowedCount() == 0;
  if (ownFolder) fileSelSetRestrict(fileSelRestrictMode(), c.folder.c_str());
  // Repeated because the allowed list may just have changed since setLocation did the same check.
  keepInside(c);
  setInputText(c, c.folder + c.mask);
  c.selection = c.input;
  list(c, false);
  Items g{};
  makePanels(c, title, g);
  // Has to be set before the group runs, as the handlers reach their panels through it.
  groupItems = &g;
  int answer = -1;
  // With a panel missing the group is not run at all, and the panels that were made are freed here
  // instead.
  if (anyMissing(g)) {
    freeUnopened(g);
  } else {
    int32_t helpBefore = 0;
    const char* helpName = helpCtxGet(&helpBefore);
    HelpCtxScope help;
    // Keeps the present help name and changes just the topic number while the dialog runs.
    helpCtxPush(&help, helpName, bappSqlMode ? kHelpSql : kHelpFiles, true);
    const int ended = panelGroupRun(&g.group, kInput);
    helpCtxPop(&help);
    // The caller's code page changes only with a choice; after Esc it keeps its value.
    if (c.codePage && ended == kFileSelChoice && !c.selection.empty()) *c.codePage = c.codePageIndex;
    if (ended == kFileSelChoice && !c.selection.empty()) {
      const int count = markedCount(c);
      if (count > 0) {
        // Marked files win over the single selection. result is left untouched, and the caller
        // fetches the names with fileSelNextMarked.
        marked.clear();
        for (const FileSelEntry& e : c.entries)
          if (e.marked) marked.push_back(c.folder + e.name);
        answer = count;
      } else if (c.selection.size() < kNameRoom) {
        // The check above leaves room for the closing zero, so result needs kNameRoom bytes. A
        // longer name is not copied and the answer stays -1.
        std::memcpy(result, c.selection.c_str(), c.selection.size() + 1);
        // Keeps the slash: "/data/a.txt" gives "/data/".
        lastDir = c.selection.substr(0, c.selection.find_last_of('/') + 1);
        fileHistAdd(nullptr, nullptr, c.selection.c_str());
        answer = 0;
      }
    } else if (ended == kFileSelChoice) {
      result[0] = 0;
    } else if (ended != 0 && ended != -kKeyEsc) {
      answer = ended;
    }
  }
  groupItems = nullptr;
  // Empties the list again under the same mode, so the next dialog can set its own start folder.
  if (ownFolder) fileSelSetRestrict(fileSelRestrictMode(), nullptr);
  chooser = outer;
  return answer;
}

}  // namespace

// Goes past the guard and does not open the history or clear old marks; fileSelBegin and
// fileSelEnd around it are left to the caller.
int fileSelRun(const char* title, char* result, const char* mask, int sortKey, bool folderMode) {
  return runDialog(title, result, mask, sortKey, folderMode, nullptr);
}

void fileSelBegin() {
  nextSortKey = 0;
  marked.clear();
  fileHistOpen();
}

void fileSelEnd() { fileHistClose(); }

namespace {

int chooseGuarded(const char* title, char* result, const char* mask, bool folderMode,
                  int* codePage = nullptr, int sortKey = -1, bool remote = false) {
  // A second chooser while one is open returns -1 at once and leaves the first one's marks and
  // history alone.
  if (running) return -1;
  running = true;
  // Read before fileSelBegin, which resets it; a key set by fileSelSetSort thus holds for one
  // dialog.
  if (sortKey < 0) sortKey = nextSortKey;
  fileSelBegin();
  const int answer = runDialog(title, result, mask, sortKey, folderMode, codePage, remote);
  fileSelEnd();
  running = false;
  return answer;
}

}  // namespace

int fileSelChoose(const char* title, char* result, const char* mask) {
  return chooseGuarded(title, result, mask, false);
}

int fileSelFolder(const char* title, char* result, const char* mask) {
  return chooseGuarded(title, result, mask, true);
}

int fileSelChooseCp(const char* title, char* result, const char* mask, int sortKey, int* codePage,
                    bool remote) {
  // A key out of range becomes 0 here, so the preset from fileSelSetSort is not used on this path.
  return chooseGuarded(title, result, mask, false, codePage, sortKey >= 0 && sortKey <= 3 ? sortKey : 0,
                       remote);
}

int fileSelChooseEx(const char* title, char* result, const char* mask, bool remote, int sortKey) {
  return fileSelChooseCp(title, result, mask, sortKey, nullptr, remote);
}

int fileSelChooseRemote(const char* title, char* result, const char* mask, bool remote) {
  return fileSelChooseEx(title, result, mask, remote, 0);
}

int fileSelNextMarked(char* out, std::size_t size) {
  // Returns 1 when no name is left or when the next one does not fit with its closing zero: 12
  // characters need a size of 13. A name that does not fit stays first in the queue, so a larger
  // buffer can still fetch it.
  if (marked.empty() || marked.front().size() >= size) return 1;
  std::memcpy(out, marked.front().c_str(), marked.front().size() + 1);
  marked.erase(marked.begin());
  return 0;
}

// Empty until a first single choice has been made.
const std::string& fileSelLastDir() { return lastDir; }

void fileSelSetSort(int key) { nextSortKey = key >= 0 && key <= 3 ? key : 0; }
