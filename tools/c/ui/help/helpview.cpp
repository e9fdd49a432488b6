/*
 * Runs help pages as nested modal calls. helpView loads a topic's texts into a Page on its own
 * stack frame, builds a scroll panel over it and passes both to run, which loops on keys. Enter on
 * a contents line calls helpView again, so the call stack is the page history, with level counting
 * its depth. The panel reads its rows from the Page through fillLine, so the Page has to outlive
 * the panel.
 */
#include "ui/help/helpview.h"

#include <cstring>

#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/concursor.h"
#include "ui/con/keycodes.h"
#include "ui/help/helplibs.h"
#include "ui/help/helpshow.h"
#include "ui/panel/panelnew.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr auto kTitle = cp866Lit("Помощь");
constexpr auto kStatus = cp866Lit("~AltF1~ - предыдущая помощь  ~ESC~ - закончить");
constexpr int kColorSet = 2;
constexpr int kX1 = 5, kY1 = 3, kX2 = 74, kY2 = 21;
constexpr int kRows = 15, kRowX = 2, kRowY = 2, kWidth = 66;
constexpr int kContents = 0;

int level = 0;

struct Page {
  ResTextGroup group;
  char line[kWidth + 1];
};

int fillLine(ScrollPanel* list) {
  auto* page = static_cast<Page*>(list->list.rowData);
  const char* text = page->group.items[list->list.current].text;
  // strncpy writes no closing zero when the text has 66 characters or more, hence the explicit one
  // in the spare last byte.
  std::strncpy(page->line, text ? text : "", kWidth);
  page->line[kWidth] = 0;
  return 0;
}

// F1 has no help of its own here; Enter, Esc and Alt-F1 end the loop.
int viewerKeys(Panel*, int key) {
  if (key == kKeyF1) return 0;
  // A negated key ends the scroll loop, and run negates it back: Esc leaves here as -27 and comes
  // out as 27.
  if (key == kKeyEnter || key == kKeyEsc || key == kKeyAltF1) return -key;
  return key;
}

ScrollPanel* buildPage(int32_t topic, Page* page) {
  ScrollPanel* list = scrollNew(kColorSet | kFrameDouble << 8, 1, 0, kX1, kY1, kX2, kY2, viewerKeys,
                                0, 0, 0, kStatus.data(), kTitle.data(), kRows, kRowX, kRowY, kWidth,
                                1, fillLine, page, page->group.count);
  if (!list) return nullptr;
  const uint8_t kind = topic == kContents ? kFieldItem : kFieldListCells;
  panelAddField(&list->panel, kind, 0, FT_STRING, page->line, sizeof page->line, 0, 0, kWidth, 1,
                kNoField, kNoField, kNoField, kNoField, 0);
  list->panel.style |= kStylePageWise;
  return list;
}

// The page read again after a page above it ended; false when it cannot be.
bool reread(ResLib* lib, int32_t topic, Page* page, ScrollPanel* list) {
  resLibFreeTexts(&page->group);
  if (hlpLibLoadTexts(lib, topic, &page->group) != 0) return false;
  ScrollExt& s = list->list;
  s.rowCount = page->group.count;
  // fillLine indexes the items by the current row without a check, so a page that came back
  // shorter starts again at its first row.
  if (s.current >= s.rowCount) s.current = s.top = s.cursorRow = 0;
  return true;
}

// Enter on the current line: the topic it opens, or -1.
int32_t target(int32_t topic, const Page& page, const ScrollPanel* list) {
  const int32_t row = list->list.current;
  if (topic != kContents || row < 0 || row >= page.group.count) return -1;
  return page.group.items[row].value2;
}

int run(ResLib* lib, int32_t topic, Page* page, ScrollPanel* list) {
  conSetCursorShape(topic == kContents ? kCursorHidden : kCursorNormal);
  for (;;) {
    scrollDrawRows(list);
    const int key = -scrollLoop(list);
    if (key != kKeyEnter) return key;
    const int32_t next = target(topic, *page, list);
    if (next >= 0) {
      ++level;
      const int ended = helpView(next);
      --level;
      // Any key but Alt-F1 is passed down through each nested call, which closes the whole stack
      // of pages.
      if (ended != kKeyAltF1) return ended;
    }
    if (!reread(lib, topic, page, list)) return kKeyAltF1;
  }
}

}  // namespace

void helpSetViewLevel(int value) { level = value; }

int helpView(int32_t topic) {
  int error = 0;
  ResLib* lib = helpFindLibrary(topic, &error);
  if (error == kHelpNoEntry) return kKeyAltF1;
  if (!lib) {
    helpError(error, topic);
    return kKeyAltF1;
  }
  Page page{};
  if (const int rc = hlpLibLoadTexts(lib, topic, &page.group)) {
    helpError(rc, topic);
    return kKeyAltF1;
  }
  ScrollPanel* list = buildPage(topic, &page);
  if (!list || scrollPrepare(list, level == 0 ? 1 : 0) != 0) {
    // A list that failed to prepare is freed without scrollClose, which belongs only to one that
    // was prepared.
    if (list) scrollFree(list);
    resLibFreeTexts(&page.group);
    return -1;
  }
  int x = 0, y = 0;
  // run sets the cursor shape once, before its loop, so a nested page has to give back the shape
  // that the page below it had set.
  const int shape = conGetCursor(&x, &y);
  const int key = run(lib, topic, &page, list);
  conSetCursorPos(x, y);
  conSetCursorShape(shape);
  // The panel goes before the texts, because its row callback still points at them.
  scrollClose(list);
  scrollFree(list);
  resLibFreeTexts(&page.group);
  return key;
}
