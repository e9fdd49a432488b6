// The column setters: one change applied to a column field and its shown
// copy, or to every column.
#include "ui/data/browse/browsecolumns.h"

#include "ui/con/keyqueue.h"
#include "ui/panel/panelbits.h"

namespace {

// Attributes are stored plus one in bits 8-15, so 7 becomes 8 << 8 = 0x800, the explicit-colour
// bit itself.
constexpr int kColoured = 7;
constexpr int kColourShift = 28, kFirstShift = 24, kSecondShift = 18;

// The shown copy of column in the row header; null when the browser is not
// prepared or the column is before firstColumn.
PanelField* shownCopy(BrowsePanel* browser, int column) {
  ScrollExt& list = browser->list;
  if (!list.columnBlock || column < list.firstColumn) return nullptr;
  // The header holds only the columns from firstColumn on: with firstColumn 3, column 5 has its
  // copy at index 2.
  const int at = column - list.firstColumn;
  if (at >= list.rowPanel.fieldCount) return nullptr;
  return &list.columnBlock->columns()[at];
}

// Runs change on the column field and again on its shown copy, so change should depend only on its
// captured values. Without the second run a prepared browser would keep showing the old setting.
template <typename Change>
void eachColumn(BrowsePanel* browser, int column, Change change) {
  if (!browser) return;
  const int count = browser->panel.fieldCount;
  if (column >= count || column < -1) return;
  for (int c = column < 0 ? 0 : column; c < (column < 0 ? count : column + 1); ++c) {
    change(browser->panel.fields[c]);
    if (PanelField* copy = shownCopy(browser, c)) change(*copy);
  }
}

// Bits are added to the word with OR, so earlier ones remain; a negative attribute sets the whole
// word to 0. Only the explicit colour in bits 28-31 is replaced: colour 12 there gives 0xC0000000,
// and one outside 0-15 leaves those bits alone.
void setAttr(BrowsePanel* browser, int column, int attribute, int colour, bool coloured) {
  eachColumn(browser, column, [&](PanelField& f) {
    if (coloured && attribute == kColoured) {
      f.color |= kColorExplicit;
      if (colour >= 0 && colour <= 15)
        f.color = (f.color & ~(0xFu << kColourShift)) | uint32_t(colour) << kColourShift;
    } else if (attribute >= 0) {
      f.color |= uint32_t(attribute + 1) << 8;
    } else {
      f.color = 0;
    }
  });
}

// The column field of a hide or lock operation; null when refused.
PanelField* listColumn(BrowsePanel* browser, int column) {
  // Hiding and locking need a list header, and -1 for every column is refused here, unlike in the
  // setters above.
  if (!browser || !(browser->panel.style & kStyleListHeader)) return nullptr;
  if (column < 0 || column >= browser->panel.fieldCount) return nullptr;
  return &browser->panel.fields[column];
}

bool looping(const BrowsePanel* browser) { return browser->browse.rowFlags & kBrowseLooping; }

}  // namespace

void browseSetColumnAttr(BrowsePanel* browser, int column, int attribute, int colour) {
  setAttr(browser, column, attribute, colour, true);
}

// Attribute 7 takes the ordinary path here: it still sets 0x800 but leaves the colour in bits
// 28-31 untouched.
void browseSetColumnAttrPlain(BrowsePanel* browser, int column, int attribute) {
  setAttr(browser, column, attribute, -1, false);
}

// Only the low 16 bits of value are added; a negative value clears the whole colour word.
void browseSetColumnAttrRaw(BrowsePanel* browser, int column, int32_t value) {
  eachColumn(browser, column, [&](PanelField& f) {
    if (value >= 0)
      f.color |= uint32_t(value) & 0xFFFF;
    else
      f.color = 0;
  });
}

// colour and third are cut to four bits, but second is shifted as it is, so it must be 0-63 to
// stay within bits 18-23. A negative second or third is skipped. For example 1, 2, 3 adds
// 0x01000000, 0x00080000 and 0x30000000.
void browseSetColumnColors(BrowsePanel* browser, int column, int colour, int second, int third) {
  eachColumn(browser, column, [&](PanelField& f) {
    f.color |= (uint32_t(colour) & 0xF) << kFirstShift;
    if (second >= 0) f.color |= uint32_t(second) << kSecondShift;
    if (third >= 0) f.color |= (uint32_t(third) & 0xF) << kColourShift;
  });
}

void browseSetColumnColor(BrowsePanel* browser, int column, int colour, int second) {
  browseSetColumnColors(browser, column, colour, second, -1);
}

void browseSetColumnUser(BrowsePanel* browser, int column, uint32_t word1, uint32_t word2) {
  eachColumn(browser, column, [&](PanelField& f) {
    f.user[0] = word1;
    f.user[1] = word2;
  });
}

void browseSetColumnUserWord(BrowsePanel* browser, int column, uint32_t word) {
  browseSetColumnUser(browser, column, word, 0);
}

// Sets or clears a flag and keeps the width, so a column hidden this way can be shown again with
// its old size.
int browseHideColumnLive(BrowsePanel* browser, int column, bool hide) {
  PanelField* f = listColumn(browser, column);
  if (!f || !looping(browser)) return -1;
  if (hide) {
    if (f->state & kStateColumnLocked) return -1;
    f->kind |= kKindHidden;
  } else {
    f->kind &= uint8_t(~kKindHidden);
    keyPush(kKeyRelayout);
  }
  browser->panel.style |= kStyleColumnsChanged;
  return 0;
}

// The width itself is lost here, so browseHideColumnLive with hide off does not bring such a
// column back to its former size.
int browseHideColumn(BrowsePanel* browser, int column) {
  PanelField* f = listColumn(browser, column);
  if (!f || looping(browser)) return -1;
  f->width = 0;
  browser->panel.style |= kStyleColumnsChanged;
  return 0;
}

// Works whether or not the loop runs. The lock is what makes browseHideColumnLive refuse to hide
// the column; it does not show one already hidden.
int browseLockColumn(BrowsePanel* browser, int column, bool on) {
  PanelField* f = listColumn(browser, column);
  if (!f) return -1;
  if (on) {
    f->state |= kStateColumnLocked;
  } else {
    f->state &= ~kStateColumnLocked;
    keyPush(kKeyRelayout);
  }
  return 0;
}
