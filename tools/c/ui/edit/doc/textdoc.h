// TextDoc: the editor's text document.  A document never loads its file: a
// small fixed piece table says which byte ranges of a backing file (the swap
// file when one is open, else the document's own file) and which inline
// bytes make up the text, in order.  When the table runs out of room the
// whole text is spilled to a swap file and the table shrinks back to one
// piece.  Files in a Unicode encoding are held as a decoded copy in code
// page 0 in a swap file of their own.
//
// Files a document makes (swap and temporary files) go into the temp folder
// (fsTempFolder), created new and private, never through a link: a named
// document's are "<name>.SWP" and "<name>.TMP" after its file name without
// folder, retried as "<name>~1.SWP" and on; an unnamed document's swap file
// is "K<number>000.SWP" with its retry number written over it.  A name that
// any open document uses for its own, swap or temporary file is passed
// over, and a document removes exactly the files it made.
//
// Deny-write is an open-file-description lock on the descriptor held for
// editing or saving: a second holder, in any process, cannot open the file
// for writing.  Other programs are caught by the file's identity, size and
// modification and status-change times (to the nanosecond).  Offsets are
// 32-bit: a file of 2 GiB or more does not open.
//
// Storage calls answer 0 or a count, -1 on failure.  Documents belong to
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lists/ringlist.h"
#include "textfile/textencoding.h"

class TUniFile;
struct TextDoc;

// A change of the text: where, how many bytes and line ends (negative when
// deleted), and where the changed range ends.
struct DocChange {
  int32_t offset, line, byteDelta, lineDelta, endLine, endOffset;
};

// The notification entry: document, code, argument; codes below.
using DocProc = int (*)(TextDoc* doc, int code, void* arg);

inline constexpr int kDocTableFull = 0;    // arg int*: table bytes needed; non-zero spills
inline constexpr int kDocNotifyName = 1;   // window command 14
inline constexpr int kDocNotifyName2 = 2;  // window command 15
inline constexpr int kDocNotifyPlain = 3;  // window command 16
inline constexpr int kDocChanged = 4;      // arg: the change record; window command 18
inline constexpr int kDocSaveCode = 5;
inline constexpr int kDocSaveAsk = 6;  // arg DocSaveAsk*
inline constexpr int kDocReloadCode = 7;
inline constexpr int kDocTakeActive = 8;  // arg DocWindow**

// The part of an editor window the document layer sees.  The link lies in
// the window record; windows are in the document's list while attached.
struct DocWindow {
  RingLink link;
  uint32_t flags;     // kDocWindowActive
  int32_t topOffset;  // text offset of the top line, -1 when not known
  // A window command (14, 15, 16, 18, 13, 46, 47, 52) with the document's
  // file name and an argument.
  int (*command)(DocWindow* window, int command, const char* name, void* arg);
  // Places the view again on its top line after a reload.
  void (*reposition)(DocWindow* window);
  int32_t topLine;  // the line shown first
  // Progress of a long walk: 0 begins (value: lines to go), 1 steps (the
  // line reached), 2 ends.
  void (*progress)(DocWindow* window, int code, int32_t value);
  // A change of the text (the window follows it and redraws), and a redraw
  // after held changes (full or the cursor line).
  void (*changed)(DocWindow* window, const DocChange* change);
  void (*redraw)(DocWindow* window, bool full);
};
inline constexpr uint32_t kDocWindowActive = 0x02;

struct DocSaveAsk {
  int32_t yesToAll;
  int32_t failures;
};

// Document flags.
inline constexpr uint32_t kDocReadOnly = 0x0001;
inline constexpr uint32_t kDocNoFile = 0x0002;
inline constexpr uint32_t kDocModified = 0x0004;
inline constexpr uint32_t kDocDetached = 0x0008;
inline constexpr uint32_t kDocSwapped = 0x0010;
inline constexpr uint32_t kDocListed = 0x0020;
inline constexpr uint32_t kDocLineChange = 0x0040;
inline constexpr uint32_t kDocLinesChange = 0x0080;
inline constexpr uint32_t kDocUntitled = 0x0100;
inline constexpr uint32_t kDocDecoded = 0x0200;
inline constexpr uint32_t kDocNewFile = 0x0400;
inline constexpr uint32_t kDocMemory = 0x0800;
inline constexpr uint32_t kDocLfEnds = 0x1000;
inline constexpr uint32_t kDocHideComments = 0x2000;
inline constexpr uint32_t kDocJournal = 0x4000;

// Piece tags: 0..32767 inline text of that many bytes (2 + n bytes), a file
// piece (tag, 32-bit offset, 32-bit length: 10 bytes), the end marker (2).
inline constexpr int16_t kPieceFile = -1;
inline constexpr int16_t kPieceEnd = -2;
inline constexpr int kPieceInlineMax = 32767;

struct TextDoc {
  RingLink link;  // in the list of open documents
  DocProc notify;
  std::string fileName;  // full path; empty without a file
  int ownFd;             // the own file while held open, -1 otherwise
  int number;
  uint32_t flags;
  uint8_t* curPiece;  // the storage position: a piece and an offset in it
  int32_t pieceOffset;
  uint8_t* tableStart;
  uint8_t* tableEnd;  // just past the end marker
  int32_t tableCapacity;
  int swapFd;
  int32_t fileSize;  // recorded state of the backing file
  int64_t modTime;   // nanoseconds
  int64_t changeTime;
  uint64_t fileDev, fileIno;
  uint8_t changedOnDisk;
  int32_t encoding;
  TUniFile* decoder;
  std::string copyName;  // the swap file holding a decoded copy
  int32_t saveError;
  std::string saveAsName;
  // The window of text bytes and the cursor (the line layer's).
  int32_t windowStart;
  char* windowCursor;
  char* windowEnd;
  int32_t cursorOffset;
  int32_t line, column, virtualColumns, virtualLines;
  int32_t windowSize;
  char* windowBuffer;  // the piece table lies behind the window
  int32_t forwardOverlap, backwardOverlap;
  int32_t lineCount;
  RingList windows;  // DocWindow records, new ones at the front
  uint8_t blockMode;
  int32_t blockCorners[6];
  uint8_t marking, reversed;
  int32_t savedLine, savedColumn;
  int32_t lineStart;
  TextDoc* journal;
  int32_t groupDepth, holdCount;
  uint8_t fullRedraw;
  uint8_t codePage;
  // Files this document made, removed when it closes; the temporary file of
  // a save whose copy failed, which holds the only complete text.
  std::string swapName, tempName, keptCopy;
  int readFd;     // the own file opened for reads while nothing is held
  bool swapMade;  // swapName names a file this document created
  bool lossy;     // the decoded copy could not hold every character
};

inline constexpr int docMaxLine = 1024;
extern int docTabStep;
extern char* docLineBuf;

// Creation and the list of open documents.
TextDoc* docCreate(const char* fileName, int windowSize, int tableSize, uint32_t flags,
                   TextEncoding encoding);
TextDoc* docOpen(const char* fileName, int windowSize, int tableSize, uint32_t flags);
int docFree(TextDoc* doc);
int docRelease(TextDoc* doc);
void docDetach(TextDoc* doc);
TextDoc* docFindOpen(const char* name);
int docOpenCount();
// Each document open when the walk starts and still open when its turn
// comes, until a callback answers non-zero (that answer); 0 otherwise.
int docForEachOpen(int (*callback)(TextDoc* doc, void* user), void* user);
int docNextNumber();

// The piece table and the storage position.
void docSeek(TextDoc* doc, int32_t offset);
int32_t docTell(TextDoc* doc);
int32_t docLength(TextDoc* doc);
int32_t docRead(TextDoc* doc, char* buffer, int32_t count);
int32_t docReadAt(TextDoc* doc, int32_t offset, char* buffer, int32_t count);
int docStoreInsert(TextDoc* doc, const char* bytes, int32_t count);
int docStoreDelete(TextDoc* doc, int32_t count, int32_t* deleted);
int32_t docMergePieces(TextDoc* doc);
void docResetTable(TextDoc* doc, int32_t length);
void docResetFromFile(TextDoc* doc);
void docAttachTable(TextDoc* doc, uint8_t* table, int32_t capacity);
void docReopen(TextDoc* doc);
bool docIsModified(TextDoc* doc);
// The table as text: "F<offset>:<length>" file pieces, "I<n>" inline ones,
// "E" the end marker, blank-separated.
std::string docTableText(TextDoc* doc);

// Files, saving and change detection.
void docSetCodePage(TextDoc* doc, uint32_t codePage);
int docSave(TextDoc* doc, int toSwap);
int docSpill(TextDoc* doc, int needed);
int docSaveUni(TextDoc* doc, TextEncoding encoding, const char* name);
int docSaveUniKeep(TextDoc* doc);
int docSaveAs(TextDoc* doc, const char* name, TextEncoding encoding);
int docWriteCopy(TextDoc* doc, const char* name, int* fd);
int docStat(TextDoc* doc, int fd);
int docChangedOnDisk(TextDoc* doc, int fd);
int docCheckDisk(TextDoc* doc);
void docReload(TextDoc* doc);
int docPrepareEdit(TextDoc* doc);
int docLockForEdit(TextDoc* doc, int* reloaded);
int docOpenSwap(TextDoc* doc);
void docClose(TextDoc* doc);
void docRevert(TextDoc* doc);
std::string docReplaceExt(const std::string& path, const char* extension);
// Modes: 0 read-only shared; 2 create and truncate; 3 read-write existing;
// 4 read-write, created when missing; others read-only.  All but 0 deny
// writing to others.  -1 with errno on failure (EACCES: another holder).
int docOpenMode(const char* name, int mode);
// The temporary file kept by a save whose copy into its target failed;
// empty when none.
const char* docKeptCopy(TextDoc* doc);

// The standard notification entry.
int docStdProc(TextDoc* doc, int code, void* arg);
// The first attached window marked active, else the first attached window.
DocWindow* docActiveWindow(TextDoc* doc);
