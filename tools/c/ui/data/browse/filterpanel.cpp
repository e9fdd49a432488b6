/*
 * Lets the user edit the browser's column conditions in a scroll panel and installs them as its
 * filter. filterPanelRun lays out the panel and hands its own Context to the two callbacks:
 * fillRow points the fields at the current row's data, and panelKeys changes, installs or restores
 * the conditions. Edits go straight into the browser's live conditions, so Esc goes back to a
 * serialized snapshot taken when the loop starts. A negative answer from panelKeys closes the
 * panel, and filterPanelRun turns it into the positive key code.
 */
#include "ui/data/browse/filterpanel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/dialog/msgboxes.h"
#include "ui/field/droplist.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kKeyF2 = 316, kKeyF5 = 319, kKeyDel = 339, kKeyAltF2 = 361;
constexpr int kOpFirst = 12, kEndOfFile = 9, kNoRecords = -10;
constexpr int kHelpId = 322, kValueWidth = 20;
// Must follow the order in which filterPanelRun adds the fields, since fillRow and panelKeys find
// them by these indexes.
constexpr int kNameColumn = 0, kOpColumn = 1, kValueColumn = 2;

constexpr auto kTitle = cp866Lit("Параметры фильтрации");
constexpr auto kStatus =
    cp866Lit(" ~(Alt)-F2~ Применить ~F3~ Список ~F5~ Сбросить ~Space~ Переключить ~Esc~ Выход");
constexpr auto kEmpty = cp866Lit("Нет записей, удовлетворяющих фильтру");
constexpr auto kHeadName = cp866Lit("Колонка");
constexpr auto kHeadValue = cp866Lit("Значение");
// The place of an entry in these lists picks the operator character from the order string under
// F3, so both must keep the same sequence.
constexpr auto kValueOps = cp866Lit(
    " ~=~ равно | ~!~ не равно | ~<~ меньше | ~>~ больше | ~{~ меньше или равно |"
    " ~}~ больше или равно ");
constexpr auto kMaskOps = cp866Lit(
    " ~*~ поиск по маске | ~%~ поиск по подстроке | ~=~ поиск на совпадание |"
    " ~!~ поиск на несовпадание ");
constexpr auto kTextOps =
    cp866Lit(" ~%~ поиск по подстроке | ~=~ поиск на совпадание | ~!~ поиск на несовпадание ");
char resourceName[] = "$BFLTF5";
char resourceFile[] = "$tools.lbr";

// The fields hold pointers to name, op and none, so a Context must outlive its panel. The snapshot
// is a heap block owned here and released with free.
struct Context {
  BrowsePanel* browser;
  std::vector<int> columns;
  int nameWidth;
  const char* emptyText;
  uint8_t* snapshot;
  int32_t snapshotSize;
  char name[41];
  char op[2];
  char none[1];
};

Context* contextOf(ScrollPanel* list) { return static_cast<Context*>(list->list.rowData); }

int columnOfRow(const Context& c, int row) {
  return row >= 0 && row < static_cast<int>(c.columns.size()) ? c.columns[row] : -1;
}

// The shown fields of the current row: the value column edits the
// condition's own value with the column's type, or shows an empty text.
void pointValue(PanelField& value, const Context& c, int column) {
  FilterCond* cond = sfFindCondition(c.browser, column);
  const PanelField& source = c.browser->panel.fields[column];
  if (cond) {
    // The field edits the condition's memory directly, without a copy, so a typed value changes
    // the condition itself. Text types take the condition's own length, the others the browser
    // field's.
    value.kind = kFieldInput;
    value.valueType = static_cast<uint8_t>(cond->type);
    value.value = const_cast<void*>(cond->value);
    value.length = sfTextType(cond->type) ? cond->length : source.length;
  } else {
    value.kind = kFieldInput;
    value.valueType = FT_STRING;
    value.value = const_cast<char*>(c.none);
    value.length = 1;
  }
}

int fillRow(ScrollPanel* list) {
  Context& c = *contextOf(list);
  const int column = columnOfRow(c, list->list.current);
  if (column < 0) return 0;
  // nameWidth is at most 40, so a cut title and its null fit the 41 bytes of name.
  std::snprintf(c.name, sizeof c.name, "%.*s", c.nameWidth,
                scrollColumnTitle(c.browser->panel.fields[column]));
  const FilterCond* cond = sfFindCondition(c.browser, column);
  c.op[0] = cond ? sfOperators(cond->type)[cond->op] : ' ';
  // The value field can exist in the panel, the row panel and the column block; each one must be
  // pointed again, or it would keep another row's value.
  for (Panel* p : {&list->panel, &list->list.rowPanel})
    if (p->fields && p->fieldCount > kValueColumn) pointValue(p->fields[kValueColumn], c, column);
  if (list->list.columnBlock)
    pointValue(list->list.columnBlock->columns()[kValueColumn], c, column);
  return 0;
}

// Fills the row before drawing, because a key may just have added or removed the condition behind
// the value field.
void redraw(ScrollPanel* list) {
  fillRow(list);
  scrollDrawRows(list);
}

// The operator a key names on the row's column; Space steps it.
bool setOperator(Context& c, int column, int key) {
  const int type = c.browser->panel.fields[column].valueType;
  FilterCond* cond = sfFindCondition(c.browser, column);
  int op;
  // Space on a row without a condition starts at operator 0; a character the type does not know
  // gives -1 and changes nothing.
  if (key == kKeySpace) {
    op = cond ? sfNextOperator(type, cond->op) : 0;
  } else {
    op = key > 0 && key < 256 ? sfOperatorOfChar(type, static_cast<char>(key)) : -1;
    if (op < 0) return false;
  }
  if (!cond) return sfNewCondition(c.browser, column, op);
  cond->op = op;
  return true;
}

// F2: the conditions installed and one record looked for through them.
bool apply(Context& c) {
  BrowsePanel* b = c.browser;
  // The filter must be installed before the fetch, which looks for a record through it. Only
  // statuses 9 and -10 count as an empty list; another failure still leads to the refresh. When
  // nothing passes, the conditions stay installed and the panel stays open for another try or Esc.
  sfInstallFilter(b);
  if (!(b->browse.state & kBrowseStateEmptyOk)) {
    const int status = browseFetchOp(b, kOpFirst);
    if (status == kEndOfFile || status == kNoRecords) {
      msgBox(c.emptyText);
      return false;
    }
  }
  browseRequestRefresh(b, 5);
  return true;
}

void restoreSnapshot(Context& c) {
  sfParse(c.snapshotSize, c.snapshot, c.browser);
  sfInstallFilter(c.browser);
}

// Answers 0 for a key used up here, the key itself to let it go on, and a negative code to close
// the panel.
int panelKeys(Panel* rowPanel, int key) {
  ScrollPanel* list = scrollOfRow(rowPanel);
  Context& c = *contextOf(list);
  const int column = columnOfRow(c, list->list.current);
  const PanelField* field = rowPanel->currentField;
  const bool onOp = field && rowPanel->fields && field - rowPanel->fields == kOpColumn;
  switch (key) {
    case kProcLoopStart:
      std::free(c.snapshot);
      if (!sfSerialize(c.browser, &c.snapshot, &c.snapshotSize)) return kListCancel;
      return key;
    case kProcLoopEnd:
      std::free(c.snapshot);
      c.snapshot = nullptr;
      return key;
    case kKeyEsc:
      restoreSnapshot(c);
      return -kKeyEsc;
    case kKeyF5:
      sfRemoveRange(c.browser, 0, sfQuickKey(c.browser));
      redraw(list);
      browseRequestRefresh(c.browser, 5);
      return -kKeyF2;
    case kKeyF2:
      return apply(c) ? -kKeyF2 : 0;
    case kKeyAltF2: {
      const SfSettingsHook hook = sfSettingsHook();
      // The hook is tested first, so without one nothing is installed; when no record passes, the
      // panel stays open and nothing is saved.
      if (!hook || !apply(c)) return 0;
      uint8_t* bytes = nullptr;
      int32_t size = 0;
      if (sfSerialize(c.browser, &bytes, &size))
        hook(&c.browser->panel, bytes, &size, kSettingsFilterSave);
      std::free(bytes);
      return -kKeyAltF2;
    }
    case kKeyDel:
      if (column >= 0) sfRemoveCondition(c.browser, column);
      redraw(list);
      return 0;
    case kKeyF3: {
      if (!onOp || column < 0) return key;
      const int type = c.browser->panel.fields[column].valueType;
      const bool masks = fltHasMatchHook();
      const char* entries = !sfTextType(type) ? kValueOps.data()
                            : masks           ? kMaskOps.data()
                                              : kTextOps.data();
      const char* order = !sfTextType(type) ? kSfValueOps : masks ? "*%=!" : "%=!";
      // The chosen place indexes order: for a text column, place 1 is '%' with a match hook and
      // '=' without one. The character then goes through setOperator like a typed key. A negative
      // answer changes nothing.
      const int chosen = panelFieldDropList(entries, rowPanel, nullptr, nullptr);
      if (chosen >= 0 && chosen < static_cast<int>(std::strlen(order)) &&
          setOperator(c, column, static_cast<unsigned char>(order[chosen])))
        redraw(list);
      return 0;
    }
    default:
      break;
  }
  // On the operator column a character ends here even when setOperator refuses it, so it is not
  // passed on as input for the field.
  if (onOp && column >= 0 && key > 0 && key < 256) {
    if (setOperator(c, column, key)) redraw(list);
    return 0;
  }
  return key;
}

}  // namespace

std::vector<int> sfCandidates(const BrowsePanel* browser, int* nameWidth) {
  std::vector<int> out;
  int longest = 0;
  for (int i = 0; i < browser->panel.fieldCount; ++i) {
    const PanelField& f = browser->panel.fields[i];
    const char* title = scrollColumnTitle(f);
    if (f.width <= 0 || !title || !*title) continue;
    out.push_back(i);
    longest = std::max(longest, static_cast<int>(std::strlen(title)));
  }
  // A longest title of 12 gives 20, one of 55 gives 40; fillRow cuts the names to this width.
  if (nameWidth) *nameWidth = std::clamp(longest, 20, 40);
  return out;
}

int filterPanelRun(BrowsePanel* browser, const char* prompt, const char* emptyText) {
  (void)prompt;  // the quick filter asks with it; the panel edits in place
  if (!sfState(browser)) return -1;
  // Zeroing leaves snapshot null for the first free, op ended after its one character, and none
  // empty.
  Context c{};
  c.browser = browser;
  c.columns = sfCandidates(browser, &c.nameWidth);
  c.emptyText = emptyText ? emptyText : kEmpty.data();
  if (c.columns.empty()) return -1;
  const ConsoleState& s = conState();
  const int cols = s.cols > 0 ? s.cols : 80, lines = s.rows > 0 ? s.rows : 25;
  // With names 20 wide and 8 columns on an 80 by 25 screen the width is 47, the height min(13, 21)
  // = 13, the corner (16, 6), and all 8 rows show. With 30 columns the height stops at 21 and 16
  // rows show at a time.
  const int width = c.nameWidth + 27;
  const int height = std::min(static_cast<int>(c.columns.size()) + 5, lines - 4);
  const int x1 = std::max(0, (cols - width) / 2), y1 = std::max(0, (lines - height) / 2);
  ScrollPanel* list =
      scrollNew(kFrameDouble << 8, 3, 0, x1, y1, x1 + width - 1, y1 + height - 1, panelKeys,
                kHelpId, 0, 0, kStatus.data(), kTitle.data(), height - 5, 1, 4, width - 2, 1,
                fillRow, &c, static_cast<int>(c.columns.size()));
  if (!list) return -1;
  Panel& p = list->panel;
  p.style |= kStyleListAutoColumns | kStyleListHeader;
  p.resourceName = resourceName;
  p.resourceFile = resourceFile;
  PanelField* name =
      panelAddField(&p, kFieldItem | kKindSkip, 0, FT_STRING, c.name, c.nameWidth + 1, 0, 0,
                    c.nameWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  PanelField* op = panelAddField(&p, kFieldItem, 0, FT_STRING, c.op, sizeof c.op, 0, 0, 1, 1,
                                 kNoField, kNoField, kNoField, kNoField, 0);
  PanelField* value = panelAddField(&p, kFieldInput, 0, FT_STRING, c.none, 1, 0, 0,
                                    std::min(kValueWidth, width - c.nameWidth - 7), 1, kNoField,
                                    kNoField, kNoField, kNoField, 0);
  int result = -1;
  if (name && op && value) {
    name->hint = kHeadName.data();
    op->hint = "X";
    value->hint = kHeadValue.data();
    p.currentField = op;
    result = -scrollRun(list);
    if (result == -1 || result == 1) result = -1;
  }
  // Frees a snapshot left over when the loop's end key never came; after that key the pointer is
  // already null.
  std::free(c.snapshot);
  scrollFree(list);
  return result;
}
