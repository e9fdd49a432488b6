// The console host's resource services (hostresource.h).
#include "ktl/host/hostresource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fieldtype.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlstruclib.h"
#include "money/cp866lit.h"
#include "res/reslib.h"
#include "ui/con/concursor.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/field/valtypesize.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/panelres/panelres.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kPointerValueType = 27;
constexpr int kPointerSize = 4;
constexpr int kMenuMaxWidth = 128;

// The name of a field of the list: its resource text when that is one
// word, else "F" and the position from 1.
void fieldName(const PanelField& f, int position, char* out, size_t size) {
  // A blank, tab or line break anywhere makes the text unusable as a name: "Sum" stays "Sum",
  // while "Total sum" on the third field becomes "F3". A text longer than the buffer is cut by
  // snprintf.
  const char* text = f.att ? f.att->resText : nullptr;
  const bool oneWord = text && *text && !std::strpbrk(text, " \t\r\n");
  if (oneWord)
    std::snprintf(out, size, "%s", text);
  else
    std::snprintf(out, size, "F%d", position);
}

template <class Entry>
void fillFields(LbrStructReq* req, const Panel& panel) {
  // Lengths of 4, 8 and 2 give offsets 0, 4 and 12; the fields are packed with no padding between
  // them.
  int32_t offset = 0;
  for (int i = 0; i < panel.fieldCount; ++i) {
    const PanelField& f = panel.fields[i];
    auto* e = new Entry{};
    e->type = f.valueType;
    e->length =
        f.valueType == kPointerValueType ? kPointerSize : valueTypeSize(f.valueType, f.length);
    e->offset = offset;
    // For FT_NUMERIC a length of 0x0A02 gives 2 decimals. The other types pass their whole length,
    // narrowed to 16 bits.
    if constexpr (std::is_same_v<Entry, LbrFieldDec>)
      e->decimals = int16_t(f.valueType == FT_NUMERIC ? (f.length & 0xFF) : f.length);
    fieldName(f, i + 1, e->name, sizeof e->name);
    offset += e->length;
    // The ring now holds the raw pointer, and freeFields has to delete it later.
    ringAppend(&req->fields, e);
  }
}

// The ring gives back untyped pointers, so Entry must be the type the list was filled with: a list
// from kMsgLbrStruct goes to kMsgLbrFreeList, one from kMsgLbrStructDec to kMsgLbrFreeListDec.
template <class Entry>
void freeFields(LbrStructReq* req) {
  while (void* e = ringPopFirst(&req->fields)) delete static_cast<Entry*>(e);
}

// 68 and 166: the panel's fields into the request's list; its status.
template <class Entry>
int32_t readStructure(LbrStructReq* req) {
  auto* lib = reinterpret_cast<ResLib*>(req->library);
  if (!lib || !req->name) return kResNotOpen;
  Panel* panel = nullptr;
  if (int rc = resLibLoad(lib, req->name, kResKindPanel, &panel, panelResourceReader)) return rc;
  fillFields<Entry>(req, *panel);
  // The entries hold their own copies of the names, so the panel can go while the list stays.
  panelFree(panel);
  return 0;
}

// The menu of 28.
struct MenuRows {
  std::vector<int32_t> indexes;  // array index of each row
  void* array;
  char row[kMenuMaxWidth + 1];
};

// Copies the text of the current row into the one shared buffer that the list's field shows. The
// row number is translated to an array index first, and a null string becomes an empty row.
int menuRow(ScrollPanel* list) {
  auto* rows = static_cast<MenuRows*>(list->list.rowData);
  const ScriptValue* v = ktlArrayElem(rows->array, rows->indexes[size_t(list->list.current)]);
  std::snprintf(rows->row, sizeof rows->row, "%s", v && v->s ? v->s : "");
  return 0;
}

// Enter and Esc go back negated, and runMenu negates the result of scrollLoop once more to get the
// key.
int menuKeys(Panel*, int key) {
  if (key == kKeyEnter || key == kKeyEsc) return -key;
  return key;
}

int runMenu(const KtlMenuReq& req) {
  static const char* const kStatus = cp866Stored<cp866Lit(" ~Enter~ Выбор  ~ESC~ Выход ")>.data();
  static const char* const kTitle = cp866Stored<cp866Lit("Меню")>.data();
  const int32_t count = req.array ? ktlArraySize(req.array) : 0;
  if (count <= 0) return -1;
  MenuRows rows{{}, req.array, {}};
  size_t widest = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptValue* v = ktlArrayElem(req.array, i);
    // Other element types get no row, so {5, "a", 7, "b"} gives indexes {1, 3} and choosing the
    // second row answers 3. An array without a single string answers -1 like an empty one.
    if (!v || v->type != kValString) continue;
    rows.indexes.push_back(i);
    widest = std::max(widest, v->s ? std::strlen(v->s) : 0);
  }
  if (rows.indexes.empty()) return -1;
  const char* title = req.title && *req.title ? req.title : kTitle;
  widest = std::max(widest, std::strlen(title) + 4);
  const int screenW = conState().cols, screenH = conState().rows;
  // With a longest string of 10, a title of 4 characters and 5 rows on an 80 by 25 screen, widest
  // is 10, width 12 and height 7, and the centred corner is column 34, row 9.
  const int width = std::min(int(widest) + 2, std::min(screenW - 2, kMenuMaxWidth));
  const int height = std::min(int(rows.indexes.size()) + 2, screenH - 4);
  // The frame takes two columns and two rows, so less than 3 leaves no room for text.
  if (width < 3 || height < 3) return -2;
  int x1 = req.x >= 0 ? req.x : (screenW - width) / 2;
  int y1 = req.y >= 0 ? req.y : (screenH - height) / 2;
  x1 = std::clamp(x1, 0, screenW - width);
  y1 = std::clamp(y1, 0, screenH - height);
  const int visible = height - 2;
  ScrollPanel* list = scrollNew(kFrameSingle << 8, 1, 0, x1, y1, x1 + width - 1, y1 + height - 1,
                                menuKeys, 0, 0, 0, kStatus, title, visible, 1, 1, width - 2, 1,
                                menuRow, &rows, int(rows.indexes.size()));
  if (!list) return -2;
  panelAddField(&list->panel, kFieldItem, 0, FT_STRING, rows.row, width - 1, 0, 0, width - 2, 1,
                kNoField, kNoField, kNoField, kNoField, 0);
  if (scrollPrepare(list, 1) != 0) {
    scrollFree(list);
    return -2;
  }
  // The initial value is an array index, not a row number; if it belongs to no row, the list's
  // starting position is left alone.
  const auto start = std::find(rows.indexes.begin(), rows.indexes.end(), req.initial);
  if (start != rows.indexes.end()) {
    list->list.current = int32_t(start - rows.indexes.begin());
    // The chosen row becomes the last visible one: with 5 visible rows and row 7 current, the top
    // is row 3.
    list->list.top = std::max(0, list->list.current - visible + 1);
  }
  int x = 0, y = 0;
  const int shape = conGetCursor(&x, &y);
  conSetCursorShape(kCursorHidden);
  scrollDrawRows(list);
  const int key = -scrollLoop(list);
  // The row has to be read before scrollFree releases the list.
  const int32_t chosen = list->list.current;
  conSetCursorPos(x, y);
  conSetCursorShape(shape);
  scrollClose(list);
  scrollFree(list);
  if (key != kKeyEnter || chosen < 0 || size_t(chosen) >= rows.indexes.size()) return -2;
  return rows.indexes[size_t(chosen)];
}

}  // namespace

bool hostResourceAnswer(int code, void* data, int* answer) {
  *answer = 0;
  switch (code) {
    case kMsgLbrOpen: {
      auto* req = static_cast<LbrOpenReq*>(data);
      if (!req) return true;
      auto* lib = new ResLib;
      // The handle stands for a heap object that lives until kMsgLbrClose; a missing name counts
      // as a library that cannot be opened.
      const int rc = req->name ? resLibOpen(lib, req->name, 0) : kResCannotOpen;
      if (rc != 0) {
        delete lib;
        req->handle = 0;
        req->status = rc;
        *answer = rc;
        return true;
      }
      req->handle = reinterpret_cast<intptr_t>(lib);
      req->status = 0;
      return true;
    }
    case kMsgLbrClose: {
      auto* req = static_cast<LbrCloseReq*>(data);
      if (auto* lib = req ? reinterpret_cast<ResLib*>(req->handle) : nullptr) {
        resLibClose(lib);
        delete lib;
        // With the handle at 0, a second close with the same request does nothing.
        req->handle = 0;
      }
      return true;
    }
    case kMsgLbrStruct:
    case kMsgLbrStructDec: {
      auto* req = static_cast<LbrStructReq*>(data);
      if (!req) return true;
      // The extended request answers 1 even if loading failed, so its caller has to read the
      // status.
      req->status =
          code == kMsgLbrStructDec ? readStructure<LbrFieldDec>(req) : readStructure<LbrField>(req);
      *answer = code == kMsgLbrStructDec ? 1 : req->status;
      return true;
    }
    case kMsgLbrFreeList:
      if (data) freeFields<LbrField>(static_cast<LbrStructReq*>(data));
      return true;
    case kMsgLbrFreeListDec:
      if (data) freeFields<LbrFieldDec>(static_cast<LbrStructReq*>(data));
      return true;
    case kMsgMenu: {
      auto* req = static_cast<KtlMenuReq*>(data);
      // The chosen index travels in the request, while the answer of the message itself stays 0.
      if (req) req->answer = runMenu(*req);
      return true;
    }
    default:
      return false;
  }
}
