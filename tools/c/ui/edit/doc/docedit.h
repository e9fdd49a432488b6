// Editing above single insertions: the marked block in its four modes
// (1 stream, 2 lines, 3 columns, 4 bytes), walks over lines, copies between
// documents with line-end and code-page conversion, the scrap document that
// holds a cut or copied block and its file, indenting, change records that
// keep windows, blocks and saved lines in step, and the undo journal.
//
// Journal records are 11 bytes, little-endian: kind (u8), column (u16),
// line (i32), value (i32).  Kinds: 0 inserted (value bytes), 1 deleted (the
// bytes stand before the record), 2 group begins, 3 group ends (value: full
// redraw), 4 cursor position, 5 revert mark.
#pragma once

#include <cstdint>

#include "edit/doc/textdoc.h"

inline constexpr int kBlockNone = 0, kBlockStream = 1, kBlockLines = 2, kBlockColumns = 3,
                     kBlockBytes = 4;
inline constexpr int kJournalRecord = 11;
inline constexpr int32_t kBlockDeleteMax = 32000;

// Indenting inserts blanks up to the next tab stop instead of a tab.
extern bool docTabToSpace;

// Blocks.
void docBeginBlock(TextDoc* doc, int mode);
void docExtendBlock(TextDoc* doc);
int32_t docBlockLength(TextDoc* doc, bool moveCursor);
int docDeleteBlock(TextDoc* doc);

// Line walks.  The callback gets the walk (with the line's text in
// docLineBuf for docForEachLine) and stops it by answering non-zero.
struct DocLineWalk {
  TextDoc* doc;
  int32_t done;
  int32_t firstFrom, firstTo, midFrom, midTo, lastFrom, lastTo;
  int32_t line, lines;
  int32_t from, to;  // the columns of the line being walked
  int32_t length;    // bytes of its text in docLineBuf
  void* user;
};
using DocLineProc = int (*)(DocLineWalk* walk);
inline constexpr int kWalkFromStart = 1, kWalkBlock = 2, kWalkProgress = 4;
int docForEachLine(TextDoc* doc, DocLineProc callback, DocLineWalk* walk, int flags);
int docForEachBlockLine(TextDoc* doc, DocLineProc callback, DocLineWalk* walk);

// Text at the cursor, with change records.
int docInsertText(TextDoc* doc, const char* bytes, int32_t n);
int32_t docDeleteText(TextDoc* doc, int32_t n);
void docPadVirtual(TextDoc* doc, DocChange* change);

// Copies from the source's cursor to the target's.
int32_t docCopyText(TextDoc* source, TextDoc* target, int32_t n, bool addLineEnd,
                    int32_t* lineEnds);
void docCopyInto(TextDoc* source, TextDoc* target, int32_t n);
void docCopyBlockInto(TextDoc* source, TextDoc* target);

// The scrap.
TextDoc* docNewScrap();
TextDoc* docScrap();
void docScrapFree();
int docScrapMode();
int docCopyToScrap(TextDoc* doc);
int docCutToScrap(TextDoc* doc);
int docPasteScrap(TextDoc* doc);
int docCopyColumnsToScrap(TextDoc* doc);
int docPasteColumns(TextDoc* doc);
int docDeleteColumns(TextDoc* doc);
int docScrapSave(const char* path);
int docScrapLoad(const char* path);

int docIndentBlock(TextDoc* doc);
int docUnindentBlock(TextDoc* doc);
char* docFindLineText(TextDoc* doc, const char* text);
void docFreeText(char* text);

// Changes and redraws.
void docNotifyChange(TextDoc* doc, DocChange* change);
void docHold(TextDoc* doc);
void docUnhold(TextDoc* doc, bool full);

// The undo journal.
TextDoc* docNewJournal(TextDoc* doc, bool withMark);
void docJournalMark(TextDoc* doc);
void docJournalInsert(TextDoc* doc, int32_t line, int32_t column, int32_t n);
void docJournalDelete(TextDoc* doc, int32_t line, int32_t column, int32_t n);
// The same with the deleted bytes given.
void docJournalDeleted(TextDoc* doc, int32_t line, int32_t column, const char* bytes, int32_t n);
void docGroupBegin(TextDoc* doc, int32_t line, int32_t column);
void docGroupEnd(TextDoc* doc, bool full);
void docJournalPos(TextDoc* doc, int32_t line, int32_t column);
int docUndo(TextDoc* doc);
int docCancelGroup(TextDoc* doc);

void docConvertString(uint32_t target, uint32_t source, char* text);
void docConvertBytes(uint32_t target, uint32_t source, char* bytes, int32_t n);
