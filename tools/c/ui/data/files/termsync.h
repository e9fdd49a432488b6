// Keeping files on the terminal equal to their server copies.
//
// termSyncFile compares one local file (searched along the folder list
// with the default extension; a missing one has an empty date and time and
// every time -1) with its terminal copy, and hands both to a rule.  The
// rules copy to or from the terminal, so without a terminal they fail with
// the last error -3; only the comparison itself works locally.
//
// A set of files (termSyncRun, termSyncRunFile) is synchronised only on an
// attached terminal, which this system never has: both answer false with
// the last error -3, reading and sending nothing.  Report
// lines are "%-30s\t%s" with the texts of termSyncStatusText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/files/termfiles.h"

typedef int32_t (*SyncRuleFn)(const FileInfo* local, const FileInfo* terminal, void* data);

// Asked before a rule overwrites an existing copy (title OEM): 1 copy, 0
// skip, 27 Esc.  The file chooser's question sets it; until then it copies.
extern int (*syncAskOverwrite)(const char* title, const FileInfo* local, const FileInfo* terminal);

int32_t termSyncFile(const char* local, const char* terminal, const char* dirList,
                     const char* defExt, SyncRuleFn rule, void* data);

int32_t termSyncNewerCb(const FileInfo* local, const FileInfo* terminal, void* data);
int32_t termSyncToTerminalCb(const FileInfo* local, const FileInfo* terminal, void* data);
int32_t termSyncToServerCb(const FileInfo* local, const FileInfo* terminal, void* data);
int32_t termSyncCopyToCb(const FileInfo* local, const FileInfo* terminal, void* data);
int32_t termSyncCopyFromCb(const FileInfo* local, const FileInfo* terminal, void* data);
int32_t termSyncIfChangedCb(const FileInfo* local, const FileInfo* terminal, void* data);

// Item statuses of a set and their report texts.
enum : int32_t {
  kSyncToDo = 0,
  kSyncNotFound = 1,
  kSyncError = 2,
  kSyncToSend = 4,
  kSyncUserBreak = 8,
  kSyncSendError = 16,
  kSyncActual = 32,
};
// The status text and whether it is reported (always, or only with mode
// flag 4 for "actual!" and "OK!"); done items are "OK!".
const char* termSyncStatusText(int32_t status, bool done);
bool termSyncReported(int32_t status, bool done, int mode);
std::string termSyncReportLine(const char* name, const char* text);

struct SyncItem {
  int32_t status = kSyncToDo;
  std::string local;     // the local path
  std::string terminal;  // "$" and the terminal path
  bool done = false;
};

// Reads a synchronisation settings file into items, group by group:
// "LOCALPATH" (folder macros expanded) and "REMOTEPATH" lines each complete
// the group collected so far, lines beginning with "[" are ignored, and any
// other line (key and value joined, case kept) names a file, or a mask with
// "*" or "?" expanded over the local folder.  A file found there is an item
// to do, a missing one is not found; a folder that cannot be scanned adds
// nothing from its masks.  False when the file cannot be read.
bool termSyncReadSettings(const char* path, std::vector<SyncItem>* items);

struct SyncRecord {
  uint16_t mode;
  uint32_t time;
};
bool termSyncRun(SyncRecord* record);
bool termSyncRunFile(const char* settingsFile);
