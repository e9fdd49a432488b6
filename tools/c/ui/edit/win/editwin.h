// EditWindow: a rectangle of the console that shows one text document.  The
// window owns only its view (where it looks at the text, its colours and
// entries); several windows may show one document, and opening a file that
// is already open shares its document.  One window in the process is active
// at a time: it owns the keyboard and the document's block state.
#pragma once

#include <cstdint>

#include "edit/doc/docformat.h"
#include "edit/doc/textdoc.h"

struct EditWindow;

using EdwPutLine = void (*)(EditWindow* w, int row, const char* text, int width, int length,
                            int spanCount, const ConSpan* spans, const char* colours);
using EdwKey = int (*)(EditWindow* w, int key, int modifiers);
using EdwLayout = int (*)(int width, int* mask);
using EdwNotify = int (*)(EditWindow* w, int code, const void* arg);

struct EdwBlock {
  uint8_t mode;
  int32_t corners[6];
  uint8_t marking, reversed;
};

struct EditWindow {
  DocWindow base;    // the part the document sees; first, so the two convert
  RingLink allLink;  // in the list of every window
  int32_t left, top, width, height;
  int32_t byteOffset;
  int32_t topLine, leftColumn;
  int32_t savedLine, savedColumn;
  EdwBlock savedBlock;
  TextDoc* document;
  uint32_t flags;
  void* owner;
  int32_t textColour, blockColour, activeColour;
  DocFormatLine formatLine;
  EdwPutLine putLine;
  EdwKey key;
  DocFormatLine altFormatLine;
  EdwLayout layout;
  EdwLayout altLayout;
  EdwNotify notify;
  uint8_t overwrite;
  const SyntaxTable* syntax;
  const uint8_t* syntaxColours;
  uint8_t inputCodePage;
};

// The document cursor's visible line and column (past the line's end or
// the text's included).
inline int32_t edwLine(const TextDoc* d) { return d->line + d->virtualLines; }
inline int32_t edwColumn(const TextDoc* d) { return d->column + d->virtualColumns; }

// Window flags.
inline constexpr uint32_t kEdwViewer = 0x01;
inline constexpr uint32_t kEdwActive = 0x02;
inline constexpr uint32_t kEdwHex = 0x08;
inline constexpr uint32_t kEdwAutoIndent = 0x10;
inline constexpr uint32_t kEdwReserveRow = 0x20;

// Creation flags.
inline constexpr uint32_t kEdwCreateEditable = 0x01;
inline constexpr uint32_t kEdwCreateViewer = 0x02;
inline constexpr uint32_t kEdwCreateHex = 0x04;
inline constexpr uint32_t kEdwCreateNoDoc = 0x20;

// Notification codes the window sends.
inline constexpr int kEdwNotePos = 3;
inline constexpr int kEdwNoteHexGoto = 5;  // a digit pushed back; answer: the offset
inline constexpr int kEdwNoteHexFind = 7;  // answer: the offset
inline constexpr int kEdwNoteOpenFailed = 32;
inline constexpr int kEdwNoteNewFile = 34;
inline constexpr int kEdwNoteLastWindow = 53;
inline constexpr int kEdwNoteActivated = 54;
inline constexpr int kEdwNoteDeactivated = 55;

EditWindow* edwCreate(int left, int top, int width, int height, const char* name, uint32_t flags);
EditWindow* edwCreateOnDoc(int left, int top, int width, int height, TextDoc* doc, uint32_t flags);
// A window over a new memory text of `capacity` bytes, wrapped at its
// width, with LF line ends and colours 0 for the caller to set.
EditWindow* edwCreateText(int left, int top, int width, int height, int capacity, uint32_t flags);
// A new memory-text window of the new capacity in the old one's place, with
// its notify entry, colours, owner and first capacity bytes of text, the
// document read-only; the old window is freed.
EditWindow* edwRecreateText(EditWindow* w, int capacity);
// A viewer whose current line is the selection, on its first line.
EditWindow* edwCreateList(int left, int top, int width, int height, TextDoc* doc);
void edwFree(EditWindow* w);
void edwAttach(EditWindow* w, TextDoc* doc);
int edwDetach(EditWindow* w);
void edwActivate(EditWindow* w, bool on);
EditWindow* edwDeactivateAll();
TextDoc* edwRedraw(EditWindow* w);
void edwRedrawLine(EditWindow* w);
// The rows as they stand, without reading a changed file again.
void edwRedrawAlt(EditWindow* w);
void edwRedrawAll(TextDoc* doc);
void edwPlaceCursor(EditWindow* w);
void edwGotoPos(EditWindow* w, int32_t line, int32_t column, int32_t marginColumns,
                int32_t marginRows);
void edwScrollTo(EditWindow* w, int32_t line, int32_t column);
int edwHandleKey(EditWindow* w, int key, int modifiers);
void edwSetColors(EditWindow* w, int text, int block, int active);
void edwSetNotify(EditWindow* w, EdwNotify notify);
inline void edwSetNotifyEntry(EditWindow* w, EdwNotify notify) { edwSetNotify(w, notify); }
void edwSetReserveRow(EditWindow* w, bool on);
void edwSetBufferSizes(int readOnly, int editable, int second);
void edwSetInsertMode(EditWindow* w, bool overwrite);
int edwGetOverwrite(const EditWindow* w);
// The old state.
bool edwSetAutoIndent(EditWindow* w, bool on);
void edwSetSyntaxColours(EditWindow* w, const uint8_t* colours);
// A named document's syntax goes by its extension; an unnamed one takes
// kind 1 (script) or 2 (C), else none.
void edwSetSyntax(EditWindow* w, int kind);
// Sets the document's code page and redraws all its windows.
void edwSetCodePage(EditWindow* w, int codePage);
bool edwSetLfOnly(EditWindow* w, bool on);
// Bit 0: editable, else read-only (buffers of the matching sizes); bit 1:
// viewer mode with the document cursor at the view's top-left.
int edwSetEditable(EditWindow* w, uint32_t flags);
// The document and input code pages of new windows.
void edwSetDefaults(int docCodePage, int inputCodePage);
int edwGetDefaultCodePage();
// Both answer the old value.
int edwSetTabStep(int step);
bool edwSetTabToSpaces(bool on);
int edwInsertText(EditWindow* w, const char* text);
void edwCursorToEnd(EditWindow* w);
// Inserts at the end of the text (length -1: up to the NUL).
int edwAppendText(EditWindow* w, const char* text, int32_t length);
// The whole text into buffer, at most size - 1 bytes and a NUL; the bytes.
int32_t edwGetText(EditWindow* w, char* buffer, int32_t size);
// The key entries of hex and list windows.
int edwHexKey(EditWindow* w, int key, int modifiers);
int edwListKey(EditWindow* w, int key, int modifiers);
// The syntax description of a file name: by extension, ignoring case.
const SyntaxTable* edwSyntaxOf(const char* name);
// The hex layouts: bytes a row and the alignment mask.
int edwHexLayout(int width, int* mask);
int edwHexRawLayout(int width, int* mask);
// The console cursor shape for the window's state.
int edwCursorShape(const EditWindow* w);
EditWindow* docCurrentWindow(TextDoc* doc);
EditWindow* docWindowOfFile(const char* name);
