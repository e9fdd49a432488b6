// The record browser: one record-manager file shown as a scrolling table,
// one screen row per record in the order of the file's key path (physical
// order for a negative key number), one column per record field.
//
// A BrowsePanel is a scroll panel (scrollpanel.h) whose extra area holds,
// after the scroll extension, the browse extension and then the browser's
// strings (its name and the column titles).  The scroll extension's rows,
// rowCount and current are the page size, the filled rows and the current
// row; top and cursorRow follow current (top stays 0: the list never holds
// more rows than the screen).  The rows hold record positions only
// (positions, one entry more than the page): every drawn row is read again
// from the file by its position, unless the same step fetched or read it
// (browsefresh.h).
//
// The panel's fields are the columns: each value points into the file's
// record buffer at its field's offset, so reading a record fills them; a
// display-only column of a value that is not a text shows a text made from
// it as the row is read.  A column whose field the dictionary lacks shows
// an empty constant text.
//
// browseCreate (flags, x, y, width, height, userProc, userData, statusText,
// title, file, columns, columnCount, readOnly, name, extraSize) builds a
// browser from the file's dictionary structure: with no column list every
// visible field becomes a column.  More than 255 columns are refused with a
// message.  Null when the file has no structure, the area has no room for
// a row or memory runs out; nothing stays allocated then.  browseFree frees a browser.
//
// browseMsgText (index): the browser's texts 0-15 (CP866); browseSetMsgOnce
// (text) makes the very next request, whatever its index, answer text.
// browseSetChangeHook / browseCallChangeHook: the process-wide hook called
// after a successful insert (2), update (3, the old record) and delete (4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "btrv/btrvfile.h"
#include "ui/scroll/scrollpanel.h"

struct BrowsePanel;
struct BrowseMarking;
struct BrowseFresh;
struct HeaderModel;
struct SortFilterState;

struct BrowseColumn {
  const char* title;      // null: the field name
  const char* fieldName;  // the dictionary field shown
  int32_t width;          // -1: the dictionary's display width
  int32_t kind;           // 1 editable, 2 display only, 5 as given
  int32_t length;         // -1: the dictionary's length
};

typedef int (*BrowseHook)(BrowsePanel* browser);
typedef int (*BrowseStatusHook)(BrowsePanel* browser, int status);
typedef void (*BrowseFillHook)(BrowsePanel* browser);
typedef int (*BrowseChangeHook)(int operation, BtrvFile* file, const void* record, uint32_t length);

// A display-only column of a value that is not a text is shown through a
// text of its own, made from the record's value whenever a row is read.
struct BrowseShownValue {
  const void* value;  // in the record buffer
  int32_t length;     // the value's length word
  uint8_t type;
  int16_t width;
  char* text;  // width + 1 bytes
};

// The record panels and the callbacks of row commands.
struct BrowseRecordHooks {
  Panel* editPanel;
  Panel* insertPanel;
  BrowseHook onNewRecord;
  BrowseStatusHook onInsert, onUpdate, onDelete;
  BrowseFillHook onFillRow;
};

struct BrowseExt {
  BtrvFile* file;
  BrowseRecordHooks records;
  uint8_t flags;  // low nibble the refresh level; kBrowse* bits
  uint8_t state;  // kBrowseState* bits
  uint32_t rowFlags;
  int32_t readStatus;      // of the last row read for drawing
  uint32_t extent;         // the end of the last column's value in the record
  int32_t* positions;      // rows + 1 entries while prepared
  uint8_t* savedRecord;    // the current record as last read
  uint8_t* pendingRecord;  // the record before a row command or column move
  uint32_t savedLength;
  uint8_t* recordBlock;  // savedRecord and pendingRecord, while prepared
  BrowseMarking* marking;
  PanelProc userProc;
  const char* deleteQuestion;
  BrowseShownValue* shown;   // one per column, in the string area
  HeaderModel* headerModel;  // of a drawn head, while prepared
  BrowseFresh* fresh;        // the records read in this step (browsefresh.h)
  int16_t savedRowY;         // the row geometry before the drawn head
  int32_t savedVisibleRows;
  char emptyValue[12];  // the value of a column without a field
  char resourceName[10];
  char resourceFile[256];
  SortFilterState* sortFilter;  // while prepared
};

struct BrowsePanel {
  Panel panel;
  ScrollExt list;
  alignas(8) BrowseExt browse;
};
static_assert(offsetof(BrowsePanel, list) == sizeof(Panel));
static_assert(offsetof(BrowsePanel, browse) == sizeof(Panel) + kScrollExtSize);

inline constexpr uint32_t kBrowseExtSize = kScrollExtSize + ((sizeof(BrowseExt) + 7) & ~7u);

// flags
inline constexpr uint8_t kBrowseLevelMask = 0x0F;
inline constexpr uint8_t kBrowseLoop = 0x10;
inline constexpr uint8_t kBrowseReadOnly = 0x20;
inline constexpr uint8_t kBrowseSelect = 0x40;
inline constexpr uint8_t kBrowseTesting = 0x80;

// state
inline constexpr uint8_t kBrowseStateCheck = 0x01;
inline constexpr uint8_t kBrowseStateEmptyOk = 0x02;
inline constexpr uint8_t kBrowseStatePending = 0x08;
inline constexpr uint8_t kBrowseStateInsertClosed = 0x10;
inline constexpr uint8_t kBrowseStateEditClosed = 0x40;

// rowFlags
inline constexpr uint32_t kBrowseAtFirst = 0x1;
inline constexpr uint32_t kBrowseAtLast = 0x2;
inline constexpr uint32_t kBrowseFilterChanged = 0x4;
inline constexpr uint32_t kBrowseLooping = 0x10000;

// Panel style: browse in reverse order.
inline constexpr uint32_t kStyleBrowseReverse = 0x80000;
// Panel flag: the labels draw the column head, for a terminal's grid.
inline constexpr uint32_t kFlagDrawnHeader = 0x400000;

inline constexpr int kBrowseMaxColumns = 255;

// Text indexes of browseMsgText.
enum BrowseText {
  kBrowseTextInternal = 0,
  kBrowseTextNoRecords = 6,
  kBrowseTextWait = 7,
  kBrowseTextCount = 16,
};

inline BrowsePanel* browseOf(Panel* panel) { return reinterpret_cast<BrowsePanel*>(panel); }
inline ScrollPanel* browseList(BrowsePanel* browser) {
  return reinterpret_cast<ScrollPanel*>(browser);
}

BrowsePanel* browseCreate(uint32_t flags, int x, int y, int width, int height, PanelProc userProc,
                          intptr_t userData, const char* statusText, const char* title,
                          BtrvFile* file, const BrowseColumn* columns, int columnCount,
                          bool readOnly, const char* name, uint32_t extraSize);
// A browser panel with the browse extension and extraSize more bytes.
BrowsePanel* browsePanelNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                            int y2, uint32_t helpId, int initialField, int visibleRows, int rowX,
                            int rowY, int rowWidth, int rowHeight, uint32_t extraSize);
void browseFree(BrowsePanel* browser);

// browseSetGeometry (x, y, visibleRows): visibleRows 1..80 resizes the
// panel by whole rows; x from 0 to the screen width moves it, -1 centres
// it; y > 0 moves it (only above the last two lines unless screen output
// is off), -1 centres it.  The panel is then pulled back inside the
// screen, its bottom above the status line: when its top would reach 0
// it starts at line 1 and loses the rows that do not fit.
void browseSetGeometry(BrowsePanel* browser, int x, int y, int visibleRows);
// browseHitTest (browser, x, y): whether the screen cell lies in the
// browser's row area (its visible rows, as wide as a row).
bool browseHitTest(BrowsePanel* browser, int x, int y);
// browseStripFrame: a framed browser with more than two spare cells each
// way loses its frame; its rows move one cell up and left and keep inside
// the new inner size.
void browseStripFrame(BrowsePanel* browser);

// The browser resource (kind 11) of that name: the body of a list panel
// read into a browser panel, its name (9 characters) and the library's
// file kept in the panel; null after the library's error report.  The
// reader answers 0, or 13 (nothing left allocated) for a short or bad body.
inline constexpr int kResKindBrowser = 11;
struct ResLib;
int browseReadResource(ResLib* lib, void* out);
BrowsePanel* browseLoadPanel(ResLib* lib, const char* name);

const char* browseMsgText(int index);
void browseSetMsgOnce(const char* text);
void browseClearMsgOnce();

BrowseChangeHook browseSetChangeHook(BrowseChangeHook hook);
void browseClearChangeHook();
int browseCallChangeHook(int operation, BtrvFile* file, const void* record, uint32_t length);
