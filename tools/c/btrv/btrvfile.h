// The file layer over the call gate: one BtrvFile per open record-manager
// file, and the operations every subsystem runs on it.
//
// A BtrvFile is one allocation: the object, the data buffer (unless the
// caller gave one), the three key buffers and the file name.  Every file
// stands on the open-file list, newest first, from its open to its close;
// the list changes only under its own lock, reference counted by
// btrvFileListInit and btrvFileListDone (the runtime start holds one).
// btrvFirstOpenFile and btrvCloseAll read the head without the lock: they
// belong to the end of the application.  A file is used by one thread at a
// time.
//
// Every operation returns its status and leaves it, with its base
// operation and its file, in the calling thread's block (btrvthread.h);
// each call of the record manager writes one line to the operation log
// (trnlog.h) from the unit "btrvfile" ("btrvopen", "btrvclos" for open and
// close).  A null file answers 3.
//
// btrvDoOp (file, op) runs any operation code, base + lock bias (100-400)
// + modifiers (500, 1000): a file whose alias flag is set works on its
// alias target; the file's key number is mapped for the base operation
// (btrvMapKeyNum); inside a transaction the thread's lock bias
// (btrvTrnLockBias) replaces the operation's own when it is not 0, and the
// modifiers stay.  Status 22 counts as 0 for reads of a file with the
// variable flag whose returned length is at least the fixed length.  A
// non-zero status copies the file's name into the failure name.  On 78,
// 84 and 85 the call is tried OPREPCOUNT times in all, OPSLEEPTIME ms
// apart (toolsSleep), and the last status is returned; OPREPCOUNT 0 or
// below tries without end.  A memory file (kind 1) is served by the
// memory database (btrvmemkind.h); other kinds answer the thread's last
// status.
//
// btrvGetRecord (file, op, break callback) navigates: the reverse flag
// swaps directions (6/7, 12/13, 24/35, 33/34, 56/57, 62/63); with a range
// limit get first and get last start from key buffer 2 and 3 (9 and 11,
// 59 and 61 for 62 and 63), and a record beyond the range ends with 4 for
// get-equal, else 9; with a record filter the rejected records are
// skipped under a wait indication, asking the break callback before each
// step (a break ends with 4 for get-equal, else -10).  Inside a
// transaction with OPTLOCK the reads go unlocked and the record found is
// read again by position with the call's lock bias; when that fails for a
// reason other than 78, 84, 85 or 22, and not twice at one position, the
// read starts again.  After 4 or 9 a file that had a saved position reads
// that record again; the saved position is always left as it was.
//
// Open: the slot must be allocated (-14); a name longer than PATH_MAX, or
// none, answers 11, a failed allocation -1; the owner (at most 8
// characters) goes to the record manager only and is kept nowhere.  A
// failed open stores null and leaves the name as the failure name.  Close
// of null, or with no file open, answers 0; btrvCloseAll answers the last
// non-zero status of its closes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "btrv/btrvcall.h"

struct BtrvFile;
struct BtrvBlobState;

// Non-zero rejects the file's current record.
typedef int (*BtrvFileTest)(BtrvFile* file);
// Non-zero when the user wants navigation to stop.
typedef int (*BtrvBreakFn)();

inline constexpr int32_t BTRV_KIND_FILE = 0;
inline constexpr int32_t BTRV_KIND_MEMORY = 1;
inline constexpr int32_t BTRV_KIND_SQL = 2;

struct BtrvFile {
  uint8_t pos[128];  // the record manager's position block
  BtrvFile* older;
  BtrvFile* newer;
  void* data;
  void* key;   // the working key buffer of every call
  void* key2;  // lower bound of the key range
  void* key3;  // upper bound of the key range
  intptr_t userWord;  // the owner slot: the browser that owns the file, 0 at open
  char* name;
  BtrvFileTest filter;      // record filter: skipped by navigation
  BtrvFileTest rangeLimit;  // beyond the range: navigation ends
  uint32_t bufLen;
  int32_t keyNum;  // negative numbers are mapped per operation
  uint32_t dataLen;
  int32_t savedPos;  // from the last get position; 0 none
  uint32_t keyLen;
  int32_t fixedLen;
  BtrvBlobState* blob;
  uint16_t slot;
  int32_t kind;
  int32_t bindings;
  uint8_t openMode;  // non-zero: no transaction lock bias
  uint8_t aliasFlag;
  BtrvFile* aliasTarget;
  uint8_t variableFlag;  // reads fetch the fixed part only
  uint8_t reverseFlag;
  uint8_t browserFlag;
};

struct BtrvOpParts {
  int32_t base;
  int32_t bias;
  int32_t modifiers;
};

BtrvOpParts btrvSplitOp(BtrvOp op);
// The key number a call of op sends for the file's key number.
int32_t btrvMapKeyNum(int32_t keyNum, BtrvOp op);

void btrvFileListInit();
void btrvFileListDone();
int32_t btrvFileListRefs();
// A zeroed object of size bytes linked at the head of the list; null when
// it cannot be had.
BtrvFile* btrvAllocFile(size_t size);
void btrvFreeFile(BtrvFile* file);
BtrvFile* btrvFirstOpenFile();

int32_t btrvOpenEx(BtrvFile** file, uint16_t slot, const char* name, int32_t mode, uint32_t bufLen,
                   uint32_t keyLen, int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit,
                   const char* owner, void* altData);
int32_t btrvOpen(BtrvFile** file, const char* name, int32_t mode, uint32_t bufLen, uint32_t keyLen,
                 int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit, const char* owner,
                 void* altData);
// Closes, unlinks and frees the file and clears the caller's pointer.
int32_t btrvCloseEx(BtrvFile** file);
int32_t btrvClose(BtrvFile** file);
int32_t btrvCloseAll();

int32_t btrvDoOp(BtrvFile* file, BtrvOp op);
// btrvDoOp with the data length reset to the fixed length (variable flag)
// or the buffer length.
int32_t btrvGetOp(BtrvFile* file, BtrvOp op);
int32_t btrvGetRecord(BtrvFile* file, BtrvOp op, BtrvBreakFn breakFn);
int32_t btrvGet(BtrvFile* file, BtrvOp op);
// Get position (22) into the saved position.
int32_t btrvGetPos(BtrvFile* file);
// Get direct (23) at the saved position, which goes in the first 4 bytes
// of the data buffer; they are put back when the call fails.
int32_t btrvGetDirect(BtrvFile* file);
// btrvGetDirect, then 80 when the filter or the range limit rejects the
// record.
int32_t btrvGetDirectChecked(BtrvFile* file);
int32_t btrvGotoPos(BtrvFile* file, int32_t position);
int32_t btrvGotoPosChecked(BtrvFile* file, int32_t position);
// Get direct with a lock bias (23 + bias); the second form goes to the
// position first.
int32_t btrvGetDirectOp(BtrvFile* file, int32_t bias);
int32_t btrvGetDirectOpAt(BtrvFile* file, int32_t bias, int32_t position);
