// The position store: places in files the editor remembers.  A history of
// the files shown (one record a file, the most recent first), a stack of
// places to return to after a jump, and bookmarks sorted by name.  The
// history and the bookmarks are kept between sessions in files of 318-byte
// records.
#pragma once

#include <cstdint>
#include <string>

#include "edit/win/editwin.h"
#include "lists/ringlist.h"

struct PositionRec {
  RingLink link;
  bool named;
  std::string name;
  std::string file;  // full path
  bool searched;
  std::string search;
  int32_t topLine;  // -1 none; a hex window's byte offset with hex set
  int16_t leftColumn;
  int32_t line;  // -1 none
  int16_t column;
  uint8_t hex;
  uint8_t codePage;
};

// The record of a position file.
#pragma pack(push, 1)
struct PositionFileRec {
  uint8_t reserved[4];
  char file[260];
  int32_t topLine;
  int16_t leftColumn;
  int32_t line;
  int16_t column;
  uint8_t hexOrName;
  uint8_t codePage;
  uint8_t spare[40];
};
#pragma pack(pop)
static_assert(sizeof(PositionFileRec) == 318, "a position record is 318 bytes");

inline constexpr int kPosHistoryMax = 100;
inline constexpr int kEdwNoteBookmarkSet = 43;
inline constexpr int kEdwNoteBookmarkMissing = 45;
inline constexpr int kEdwNoteHistoryStart = 48;
inline constexpr int kEdwNoteHistoryEnd = 49;

// A name as the lists hold it: its full path (the name itself when it has
// none).
std::string posFullPath(const char* name);
void posListInit(RingList* list, uint8_t flags);
PositionRec* posNew(RingList* list, const char* name, const char* file, const char* search,
                    int32_t topLine, int16_t leftColumn, int32_t line, int16_t column,
                    uint8_t codePage);
int posFree(void* record);
void posListClear(RingList* list);
void posDelete(RingList* list, PositionRec* record);
PositionRec* posFirst(RingList* list);
PositionRec* posLast(RingList* list);
PositionRec* posNextOr(RingList* list, PositionRec* record);
PositionRec* posPrevOr(RingList* list, PositionRec* record);
PositionRec* posFindByName(RingList* list, const char* name);
// Follows a change of the document's text: lines more than one line after
// the change line move by its line delta.
void posShiftLines(RingList* list, const DocChange* change, TextDoc* doc);

// Opens the record's place in the window (mode bit 0: for editing): 0
// placed, -1 not.
int edwOpenPosition(EditWindow* w, int mode, PositionRec* record);

int posHistoryLoad(const char* path);
int posHistorySave(const char* path);
RingList* posHistoryList();
PositionRec* posHistoryAdd(EditWindow* w);
int posHistoryRestore(EditWindow* w);
// The next (the first when none) or previous (the last when none) entry
// of the history opened in the window; past either end notification 49 or
// 48 and -1.
int posHistoryNext(EditWindow* w, int mode);
int posHistoryPrev(EditWindow* w, int mode);
const char* posHistoryFirstFile();
PositionRec* posHistoryFind(const char* file);

void posStackInit();
void posStackClear();
RingList* posStackList();
PositionRec* posPush(EditWindow* w);
int posPop(EditWindow* w, int mode);

int posBookmarksLoad(const char* path);
int posBookmarksSave(const char* path);
RingList* posBookmarkList();
PositionRec* posBookmarkSet(EditWindow* w, const char* name);
int posBookmarkGo(EditWindow* w, int mode, const char* name);
