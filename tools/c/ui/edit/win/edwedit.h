// The text operations of an editor window: each runs the edit guard before
// it changes a file document, makes one undo step of what it does, places
// the cursor and tells the window's creator what came of it.
//
// The edit guard asks the document to make itself writable: a file that
// cannot be opened for writing (also one another editor holds) gives
// notification 39; a file another program changed since it was read is
// read again, the cursor put back, and notification 40 refuses the command.
#pragma once

#include <cstdint>

#include "edit/win/editwin.h"

inline constexpr int kEdwNoteAskLineRO = 4;    // arg: the digit (int*); answer: line or -1
inline constexpr int kEdwNoteAskLine = 6;      // answer: the 0-based line, -1 on Esc
inline constexpr int kEdwNoteAskSearch = 8;    // fills the typed search text; 0, -1 on Esc
inline constexpr int kEdwNoteAskSearchRO = 9;  // arg: the key (int*); then as 8
inline constexpr int kEdwNoteUnchanged = 12;
inline constexpr int kEdwNoteOverwrite = 17;
inline constexpr int kEdwNoteLineCut = 19, kEdwNoteBlockCut = 20;
inline constexpr int kEdwNoteLineCopied = 21, kEdwNoteBlockCopied = 22;
inline constexpr int kEdwNoteBlockDeleted = 23, kEdwNoteBlockPasted = 24;
inline constexpr int kEdwNoteAskReplace = 25;  // fills both typed texts; 0, -1 on Esc
inline constexpr int kEdwNoteUndone = 28;
inline constexpr int kEdwNoteAskOverwriteFile = 38;  // arg: the name; 3 goes on
inline constexpr int kEdwNoteNotWritable = 39;       // arg: the file name
inline constexpr int kEdwNoteChangedOnDisk = 40;
inline constexpr int kEdwNoteNothingToUndo = 41;

// Copy, cut and paste use the system clipboard instead of the scrap.
extern bool edwSystemClipboard;

// The offsets of a line's start and of its end (before the line end);
// false below the text.  Lines of a memory text are its wrapped rows.
bool edwLineBounds(EditWindow* w, int32_t line, int32_t* start, int32_t* end);
// The document cursor to a line and column of the window's view, and the
// line and column of an offset there.
void edwPlace(EditWindow* w, int32_t line, int32_t column);
void edwOffsetPos(EditWindow* w, int32_t offset, int32_t* line, int32_t* column);

// True when the window's document may be changed now.
bool edwEditGuard(EditWindow* w);

int edwInsertTextN(EditWindow* w, const char* text, int32_t length);
int edwDeleteChars(EditWindow* w, int32_t count);
// Kind 1 stream, 2 lines, 3 columns (4 bytes): the same persistent kind
// again drops it, another kind converts it.
void edwMarkBlock(EditWindow* w, int kind, bool persistent);
int edwUndo(EditWindow* w);
int edwInsertFile(EditWindow* w, const char* name);
// -1 on refusal or error; the window's document then keeps its name.
int edwSaveAs(EditWindow* w, const char* name, int codePage);

// Block commands of the key table.
int edwCopy(EditWindow* w);
int edwCut(EditWindow* w);
int edwPaste(EditWindow* w);
int edwDeleteBlock(EditWindow* w);
int edwDeleteLine(EditWindow* w);

// Words: identifier characters of the document's code page; line ends
// separate words.  The cursor to the previous or next word start (nothing
// below the end of the text), and deletes to them.
void edwWordLeft(EditWindow* w);
void edwWordRight(EditWindow* w);
int edwDeleteWordLeft(EditWindow* w);
int edwDeleteWordRight(EditWindow* w);
// The word under the cursor (from the previous word start when the cursor
// is not on one) into buffer, at most size - 1 characters; its length.
int32_t edwWordAtCursor(EditWindow* w, char* buffer, int32_t size);
// Marks the word under the cursor as a non-persistent stream block.
void edwMarkWord(EditWindow* w);

// The prepared search: the typed texts copied into the working ones in the
// document's code page and the skip table built; false without a text.
bool edwPrepareSearch(EditWindow* w, bool replacement);
