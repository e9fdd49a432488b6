// Lines and the cursor over a document: a window of text bytes over the
// storage, characters read forward and backward with CR LF, LF CR, CR and
// LF each read as one LF, lines found from the nearest known place (the
// text's start, the cursor's line, the text's end once counted, the top
// line of each attached window), the cursor placed anywhere, also beyond
// the end of its line or of the text (virtual columns and lines), tabs,
// hidden comments ("<!--" ... "-->" taking no columns), edits at the cursor
// with the line bookkeeping, and lines read for display, also wrapped.
//
// A lone CR or LF as the text's last byte ends the text; a final pair ends
// it with an empty last line.  The line count is the number of the last
// line (-1 until a walk reached the end).  A memory document's window is its
// whole text.
#pragma once

#include <cstdint>

#include "edit/doc/textdoc.h"

// The window and characters.
int docFillWindow(TextDoc* doc, int32_t offset);
int docWindowAtEnd(TextDoc* doc);
int docSetPos(TextDoc* doc, int32_t offset);
int32_t docPos(TextDoc* doc);
int docPeek(TextDoc* doc);
int32_t docReadBytes(TextDoc* doc, char* buffer, int32_t n);
int docPrevByte(TextDoc* doc);
int docGetChar(TextDoc* doc);
int docGetPrevChar(TextDoc* doc);
void docSkipLineEnd(TextDoc* doc);
int32_t docWindowLength(TextDoc* doc);
// Bytes of the text at an offset: from the window of a memory document,
// else from the storage.
int32_t docReadText(TextDoc* doc, int32_t at, char* out, int32_t n);

// Lines.
int32_t docLineStart(TextDoc* doc, int32_t offset);
int32_t docLineEnd(TextDoc* doc, int32_t offset);
int docPrevLine(TextDoc* doc);
int docNextLine(TextDoc* doc);
int32_t docLineToOffset(TextDoc* doc, int32_t line, int32_t* offset);
int32_t docOffsetToLine(TextDoc* doc, int32_t offset, int32_t* lineStart);
// The same, reloading and trying again while the file changed on disk.
int32_t docLineToOffsetR(TextDoc* doc, int32_t line, int32_t* offset);
int32_t docOffsetToLineR(TextDoc* doc, int32_t offset, int32_t* lineStart);
int32_t docWrappedLineToOffset(TextDoc* doc, int32_t line, int32_t* offset, int width);
int32_t docWrappedOffsetToLine(TextDoc* doc, int32_t offset, int32_t* lineOffset, int width);
int32_t docWrappedPosOf(TextDoc* doc, int32_t startOffset, int32_t startLine, int32_t target,
                        int32_t* line, int32_t* column, int width);

// The cursor.
int docGoto(TextDoc* doc, int32_t line, int32_t column);
int docGotoWrapped(TextDoc* doc, int32_t line, int32_t column, int width);
void docSavePos(TextDoc* doc);
void docRestorePos(TextDoc* doc);

// Columns and indentation.
int32_t docAdvanceColumns(TextDoc* doc, int32_t column, int32_t* offset);
int32_t docAdvanceColumnsWrapped(TextDoc* doc, int32_t column, int32_t* offset, int width);
int32_t docIndentOf(TextDoc* doc, int32_t column);
int32_t docIndentOfLine(TextDoc* doc, int32_t offset);
int docSkipBlanksTo(TextDoc* doc, int32_t column, int32_t limit, int32_t* reached);
int32_t docAutoIndent(TextDoc* doc, int32_t offset);
int32_t docTabStop(int32_t column);
// The column of an offset on a line that starts at lineStart.
int32_t docColumnAt(TextDoc* doc, int32_t lineStart, int32_t offset);

// Edits at the cursor: line ends inserted or deleted, -1 on failure.
int32_t docInsertAtCursor(TextDoc* doc, const char* bytes, int32_t n);
int32_t docDeleteAtCursor(TextDoc* doc, int32_t n, int32_t* deleted);
// The same; without whole pairs exactly n bytes go, a pair they cut stays
// cut (what an undone insertion takes away).
int32_t docDeleteBytes(TextDoc* doc, int32_t n, bool wholePairs, int32_t* deleted);
int32_t docCountInserted(TextDoc* doc, const char* bytes, int32_t n, int32_t* column);

// Reading for display into a buffer of 2 * docMaxLine + 2 bytes; the
// length goes to *length.
int docReadLine(TextDoc* doc, char* buffer, int32_t extra, int32_t* length);
int docReadLineRaw(TextDoc* doc, char* buffer, int32_t n, int32_t* length);
// One display line of a view `end` columns wide into docLineBuf (columns
// from `from` on); *column gets the column reached, *length the bytes.
int docReadWrapped(TextDoc* doc, int32_t from, int32_t end, int32_t* column, int32_t* length);
int docLooksLikeText(TextDoc* doc);
int32_t docSkipComment(TextDoc* doc, int c, char* copy);
