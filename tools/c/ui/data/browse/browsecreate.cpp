/*
 * Builds a browser over a data file, frees it, and supplies its message texts and change hook.
 * browseCreate takes the columns from the caller or the file's dictionary, measures them,
 * allocates one block for panel, extension and strings, places the panel and then adds a field per
 * column. Fields point into the file's record buffer or into text space within that block, so the
 * buffer must outlive the browser. The one-shot message and the hook are process-wide state shared
 * by all browsers.
 */
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appsvc/bapp.h"
#include "btrv/dict/dict.h"
#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/panelres/panelres.h"

namespace {

// For a column with no dictionary field: 10 characters, and 11 bytes with the terminator.
constexpr int kMissingWidth = 10;
constexpr int kMissingLength = 11;
constexpr int kKindEditable = 1;
constexpr int kKindShown = 2;
constexpr int kKindAsGiven = 5;

// browseMsgText finds a text by its position, so the order here is part of the interface.
const char* const kTexts[kBrowseTextCount] = {
    cp866Stored<cp866Lit("Внутренняя ошибка системы управления файлами")>.data(),
    cp866Stored<cp866Lit("Неудачное обновление записи")>.data(),
    cp866Stored<cp866Lit("Неудачное удаление записи")>.data(),
    cp866Stored<cp866Lit("Вы действительно хотите удалить?")>.data(),
    cp866Stored<cp866Lit("Запись была изменена, обновить?")>.data(),
    cp866Stored<cp866Lit("Запись была введена, записать?")>.data(),
    cp866Stored<cp866Lit("Нет записей")>.data(),
    cp866Stored<cp866Lit(" ~Ждите. Идет обработка данных...~")>.data(),
    cp866Stored<cp866Lit(" ~Поиск...~")>.data(),
    cp866Stored<cp866Lit("Введите значение поиска")>.data(),
    cp866Stored<cp866Lit("Не найдено")>.data(),
    cp866Stored<cp866Lit("Неудачный ввод записи")>.data(),
    cp866Stored<cp866Lit(" Поиск... ~ESC~ Прервать")>.data(),
    cp866Stored<cp866Lit("Введите значение фильтра")>.data(),
    cp866Stored<cp866Lit("Нет записей, удовлетворяющих фильтру")>.data(),
    cp866Stored<cp866Lit("В режиме быстрого фильтра массовая обработка запрещена")>.data(),
};
constexpr auto kTooManyColumns = cp866Lit("Нельзя использовать более 255 колонок! Задано %d.\n");

bool overrideArmed = false;
const char* overrideText = nullptr;
BrowseChangeHook changeHook = nullptr;

struct Screen {
  int cols, rows;
};
// Falls back to 80 by 25 while the console has no size, so the placement sums never start from
// zero.
Screen screen() {
  const ConsoleState& s = conState();
  return {s.cols > 0 ? s.cols : 80, s.rows > 0 ? s.rows : 25};
}

// Ignores case. Null is a normal answer: the column then shows an empty value.
const DictField* findField(const DictStruct* desc, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < desc->fieldCount; ++i)
    if (strcasecmp(desc->fields[i].name, name) == 0) return &desc->fields[i];
  return nullptr;
}

bool isStringType(int type) { return type == FT_STRING || type == FT_SNR || type == FT_NUMSTR; }

struct Placement {
  int x1, y1, x2, y2;
};

// The panel's rectangle from the caller's place and size and the total
// width the columns ask for.
Placement place(int x, int y, int width, int height, int total) {
  const Screen s = screen();
  Placement p{};
  if (x >= 0) {
    // Keeps at least 15 columns to the right of x. On an 80-column screen x 70 becomes 65 and the
    // width is cut to 15.
    x = std::min(x, s.cols - 15);
    int w = width > 0 ? width : total + 2;
    w = std::min(w, s.cols - x);
    p.x1 = x;
    p.x2 = x + w - 1;
  } else if (width > 0) {
    // A width without a place is centred: 40 on 80 columns gives x1 20 and x2 59.
    const int w = std::min(width, s.cols);
    p.x1 = std::max(0, (s.cols - w) / 2);
    p.x2 = p.x1 + w - 1;
  } else {
    const int w = total + 2 <= s.cols ? total + 2 : s.cols;
    p.x1 = std::max(0, (s.cols - w) / 2);
    p.x2 = p.x1 + w - 1;
  }
  // Here 0 counts as not given, while an x of 0 is a real place. With 25 rows, y 30 is pulled back
  // to 17 and the height limited to 7, so y2 is 23 and the last row stays free.
  if (y > 0) {
    y = std::min(y, s.rows - 8);
    const int h = height > 0 ? std::min(height, s.rows - y - 1) : s.rows - y - 1;
    p.y1 = y;
    p.y2 = y + h - 1;
  } else if (height > 0) {
    // Centred between the first and last screen rows, which stay free: height 10 on 25 rows gives
    // y1 7 and y2 16.
    const int h = std::min(height, s.rows - 2);
    p.y1 = std::max(1, (s.rows - h - 2) / 2 + 1);
    p.y2 = p.y1 + h - 1;
  } else {
    p.y1 = 1;
    p.y2 = p.y1 + s.rows - 2 - 1;
  }
  return p;
}

}  // namespace

// Asks for the part of the browser extension that exceeds the scroll extension, plus the caller's
// bytes rounded up to a multiple of 4, so 5 becomes 8.
BrowsePanel* browsePanelNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                            int y2, uint32_t helpId, int initialField, int visibleRows, int rowX,
                            int rowY, int rowWidth, int rowHeight, uint32_t extraSize) {
  Panel* panel = panelNewExtra(flags, fieldCount, labelCount, x1, y1, x2, y2, helpId, initialField,
                               visibleRows, rowX, rowY, rowWidth, rowHeight,
                               kBrowseExtSize - kScrollExtSize + ((extraSize + 3) & ~3u));
  return panel ? browseOf(panel) : nullptr;
}

// Walks the columns twice: the first pass adds up bytes and widths, the second fills the area.
// Whatever the second writes must be counted in the first. statusText, title and userData are kept
// as pointers, so they must outlive the browser; name and the headers are copied. The dictionary
// structure is released on every way out once it was obtained.
BrowsePanel* browseCreate(uint32_t flags, int x, int y, int width, int height, PanelProc userProc,
                          intptr_t userData, const char* statusText, const char* title,
                          BtrvFile* file, const BrowseColumn* columns, int columnCount,
                          bool readOnly, const char* name, uint32_t extraSize) {
  DictStruct* desc = dictFileStruct(file);
  if (!desc) return nullptr;
  std::vector<BrowseColumn> built;
  if (!columns || columnCount <= 0) {
    for (int i = 0; i < desc->fieldCount; ++i) {
      const DictField& f = desc->fields[i];
      if (f.hidden) continue;
      built.push_back({nullptr, f.name, f.width, readOnly ? kKindShown : kKindEditable, -1});
    }
    // columns now points into built, which therefore lives to the end of the function.
    columns = built.data();
    columnCount = static_cast<int>(built.size());
  }
  if (columnCount > kBrowseMaxColumns) {
    msgBoxf(0, kTooManyColumns.data(), columnCount);
    dictReleaseStruct(&desc);
    return nullptr;
  }
  // The area holds the shown values first, then the name, then for each column its value text and
  // header. The shown values lead so that their alignment does not depend on the name's length.
  std::size_t strings = name ? std::strlen(name) + 1 : 0;
  strings = (strings + 7) & ~std::size_t{7};
  strings += sizeof(BrowseShownValue) * static_cast<std::size_t>(columnCount);
  // One cell separates neighbouring columns: widths 10, 20 and 5 need 35 + 2 = 37.
  int total = columnCount > 0 ? columnCount - 1 : 0;
  for (int i = 0; i < columnCount; ++i) {
    const BrowseColumn& c = columns[i];
    const char* header = c.title ? c.title : c.fieldName ? c.fieldName : "";
    strings += std::strlen(header) + 1;
    const DictField* f = findField(desc, c.fieldName);
    // The caller's width wins, then the dictionary's, then the default. The second pass can only
    // narrow this, so the bytes reserved here suffice.
    const int w = c.width >= 0 ? c.width : f ? f->width : kMissingWidth;
    total += w;
    strings += static_cast<std::size_t>(std::max(w, 0)) + 1;
  }
  total += uiIsSilent() ? 1 : 2;
  const uint32_t stringSize = static_cast<uint32_t>((strings + 3) & ~std::size_t{3});
  const Screen s = screen();
  // A provisional rectangle spanning the screen; the real one is set once place has worked it out
  // from the total width.
  BrowsePanel* browser =
      browsePanelNew(flags, columnCount, 0, 0, 1, s.cols - 1, s.rows - 2, 0, kNoField, s.rows - 7,
                     1, 4, s.cols - 2, 1, stringSize + extraSize);
  if (!browser) {
    dictReleaseStruct(&desc);
    return nullptr;
  }
  Panel& p = browser->panel;
  ScrollExt& l = browser->list;
  BrowseExt& b = browser->browse;
  // The strings start directly behind the browser extension; the caller's extraSize was allowed
  // for in addition to them.
  char* area = reinterpret_cast<char*>(browser) + sizeof(Panel) + kBrowseExtSize;
  p.statusText = statusText;
  p.title = title;
  p.userData = userData;
  b.shown = reinterpret_cast<BrowseShownValue*>(area);
  area += sizeof(BrowseShownValue) * static_cast<std::size_t>(columnCount);
  if (name) {
    std::snprintf(b.resourceName, sizeof b.resourceName, "%s", name);
    std::memcpy(area, name, std::strlen(name) + 1);
    area += std::strlen(name) + 1;
  }
  p.resourceName = b.resourceName;
  p.resourceFile = b.resourceFile;
  p.style = kStyleListAutoColumns | kStyleListHeader;
  if (width <= 0 && height <= 0) p.style |= kStyleListFullHeight;
  b.file = file;
  b.userProc = userProc;
  if (readOnly) b.flags |= kBrowseReadOnly;
  p.proc = browseProc;

  const Placement at = place(x, y, width, height, total);
  p.x1 = static_cast<int16_t>(at.x1);
  p.y1 = static_cast<int16_t>(at.y1);
  p.x2 = static_cast<int16_t>(at.x2);
  p.y2 = static_cast<int16_t>(at.y2);
  // With bits 8-15 of flags clear, the list also takes the outer cells. For x1 0, x2 79 and rowX 1
  // the row is 78 wide in the first branch; in the second rowX becomes 0 and the width 80.
  if ((flags >> 8) & 0xFF) {
    l.rowWidth = static_cast<int16_t>(p.x2 - l.rowX - p.x1);
    l.rows = p.y2 - l.rowY - p.y1;
  } else {
    --l.rowX;
    --l.rowY;
    l.rowWidth = static_cast<int16_t>(p.x2 - l.rowX - p.x1 + 1);
    l.rows = p.y2 - l.rowY - p.y1 + 1;
  }
  // An area without room for one row holds no list.
  if (l.rows < 1) {
    dictReleaseStruct(&desc);
    browseFree(browser);
    return nullptr;
  }

  auto* record = static_cast<char*>(file->data);
  for (int i = 0; i < columnCount; ++i) {
    const BrowseColumn& c = columns[i];
    const DictField* f = findField(desc, c.fieldName);
    uint8_t kind = static_cast<uint8_t>(c.kind);
    // An unknown kind falls back to display only, so a wrong value never makes a column editable.
    if (c.kind != kKindEditable && c.kind != kKindShown && c.kind != kKindAsGiven)
      kind = kKindShown;
    if (readOnly && kind == kKindEditable) kind = kKindShown;
    void* value = b.emptyValue;
    uint8_t type = FT_STRING;
    int32_t length = kMissingLength;
    int w = kMissingWidth;
    if (f) {
      value = record + f->offset;
      // extent grows to the end of the furthest field shown, but not past the buffer: fields
      // ending at 4 and 30 give 30, or 24 when bufLen is 24.
      b.extent =
          std::max<uint32_t>(b.extent, std::min<uint32_t>(f->offset + f->size, file->bufLen));
      type = static_cast<uint8_t>(f->type);
      // The length word of a value: a string's size, else its decimals
      // (a NUMERIC's stored scale in bits 8-15 unless in SQL mode).
      if (isStringType(f->type)) {
        length = f->size;
      } else {
        length = c.length >= 0 ? c.length : f->point & 0xFF;
        // A NUMERIC keeps the caller's decimals in the low byte and the stored scale above: length
        // 3 with point 0x0502 gives 0x0503.
        if (type == FT_NUMERIC && !bappSqlMode) length = (length & 0xFF) | (f->point & 0xFF00);
      }
      w = c.width >= 0 ? c.width : f->width;
    } else {
      kind = kKindShown;
    }
    // Cut to the row's width less two cells, and never negative, since the text buffer below is
    // sized from it.
    w = std::max(0, std::min(w, l.rowWidth - 2));
    BrowseShownValue& shown = b.shown[i];
    shown = {};
    // A display-only value that is not a string gets its own text buffer. The shown entry
    // remembers the real address, length and type, while the panel field is turned into a string
    // over that buffer; width 8 takes 9 bytes.
    if (kind == kKindShown && f && !isStringType(type)) {
      shown = {value, length, type, static_cast<int16_t>(w), area};
      std::memset(area, 0, static_cast<std::size_t>(w) + 1);
      area += w + 1;
      value = shown.text;
      type = FT_STRING;
      length = w + 1;
    }
    PanelField* field = panelAddField(&p, kind, 0, type, value, length, 0, 0, w, 1, kNoField,
                                      kNoField, kNoField, kNoField, 0);
    if (!field) {
      dictReleaseStruct(&desc);
      browseFree(browser);
      return nullptr;
    }
    // Copied because a header may be a field name owned by the dictionary structure, which is
    // released below.
    const char* header = c.title ? c.title : c.fieldName ? c.fieldName : "";
    std::memcpy(area, header, std::strlen(header) + 1);
    field->hint = area;
    area += std::strlen(header) + 1;
  }
  dictReleaseStruct(&desc);
  return browser;
}

// The panel goes last: the browser and its extension lie in the panel's memory, which browseClose
// and sfFree still need. Null is accepted, and browseCreate also uses this for a half-built
// browser.
void browseFree(BrowsePanel* browser) {
  if (!browser) return;
  browseClose(browser);
  sfFree(browser);
  panelFree(&browser->panel);
}

// An armed override answers the next call whatever its index and is used up by it. An index out of
// range gives an empty string, never null.
const char* browseMsgText(int index) {
  if (overrideArmed) {
    overrideArmed = false;
    return overrideText ? overrideText : "";
  }
  return index >= 0 && index < kBrowseTextCount ? kTexts[index] : "";
}

// Only the pointer is kept, so the text must stay valid until browseMsgText has handed it out and
// its caller is done with it. Null arms an empty message.
void browseSetMsgOnce(const char* text) {
  overrideText = text;
  overrideArmed = true;
}

void browseClearMsgOnce() { overrideArmed = false; }

// Answers the hook it replaces, so a caller can put that one back afterwards.
BrowseChangeHook browseSetChangeHook(BrowseChangeHook hook) {
  const BrowseChangeHook old = changeHook;
  changeHook = hook;
  return old;
}

void browseClearChangeHook() { changeHook = nullptr; }

// With no hook set the answer is 0, the same as a hook that returns 0.
int browseCallChangeHook(int operation, BtrvFile* file, const void* record, uint32_t length) {
  return changeHook ? changeHook(operation, file, record, length) : 0;
}

// Passed to panelLoadResourceKind as its reader; it gives the size of the whole browser extension,
// not just the scroll part.
int browseReadResource(ResLib* lib, void* out) {
  return listResourceReader(lib, out, kBrowseExtSize);
}

BrowsePanel* browseLoadPanel(ResLib* lib, const char* name) {
  Panel* panel = panelLoadResourceKind(lib, name, kResKindBrowser, browseReadResource);
  return panel ? browseOf(panel) : nullptr;
}
