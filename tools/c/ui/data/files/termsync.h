// Keeping files on the terminal equal to their server copies.
//
// termSyncFile compares one local file (searched along the folder list
// with the default extension; a missing one has an empty date and time and
// every time -1) with its terminal copy, and hands both to a rule.  The
// rules copy to or from the terminal, so without a terminal they fail with
// the last error -3; only the comparison itself works locally.  Before a
// rule overwrites an existing copy it asks (fileAskOverwrite, mode 28:
// "  ~Д~а " preselected, Esc allowed; with screen output off it copies);
// outside server mode only.
//
// A set of files (termSyncRun: "ktsync.ini", termSyncRunFile: the given
// settings file, both found as settings files are, through the home folder
// first) is synchronised only on an attached terminal; without one both
// answer false with the last error -3, reading and sending nothing.  The
// run reads the settings (a confirmed Ctrl-Break stops it there), asks the
// terminal about each group's local files in batches of at most 28 names
// (request 107), copies those whose date or time differ to the terminal
// under the progress window "Синхронизация файлов на терминале" (none when
// the terminal's dialog library "KTDlgs.d32" is among them), tells the
// terminal the settings' time after a clean run of "ktsync.ini" (request
// 108, name "term.syn"), and shows the report, lines "%-30s\t%s" with the
// texts of termSyncStatusText, in an information window of the same
// title.  True when nothing failed and no break stopped it.
//
// The two requests of the set, in the module "KTEXTT":
//   107, the dates of a batch of files.  Body: 1 (u8); the terminal folder
//     (OEM, without "$"), zero-terminated; each name, zero-terminated; a
//     final zero byte.  Reply: for each name asked, in order, a 27-byte
//     record with request 110's offsets for the result, date, time and
//     times and the size in the four bytes 110 leaves unused -- 0: result
//     (i32, -1 when the terminal has no such file: it is sent); 4: day,
//     5: month, 6: year (u16); 8: hour, 9: minute, 10: second of the
//     modification time; 11: size (u32); 15, 19, 23: access, modification
//     and change time (32-bit time values, -1 when not known) -- then the
//     file's name, zero-terminated (a lone zero byte when the terminal
//     gives none).  A reply shorter than one record, or whose first record
//     is -1 with all three times set, fails the query: that batch and every
//     later one are errors.  A name without its record is an error.
//   108, the settings' time.  Body: 0: the record's mode word (u16);
//     2: the low word of the settings file's modification time (u32);
//     6: 0 (u32); 10: "term.syn", zero-terminated.  Reply: at least 4
//     bytes, 0: -1 on error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/files/termfiles.h"

typedef int32_t (*SyncRuleFn)(const FileInfo* local, const FileInfo* terminal, void* data);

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
  std::string folder;    // "$" and the terminal folder of its group
  std::string name;      // the name inside that folder
  int64_t size = 0;      // the local file's size, once compared
  bool done = false;
};

// Reads a synchronisation settings file into items, group by group:
// "LOCALPATH" (folder macros expanded) and "REMOTEPATH" lines each complete
// the group collected so far, lines beginning with "[" are ignored, and any
// other line (key and value joined, case kept) names a file, or a mask with
// "*" or "?" expanded over the local folder.  A file found there is an item
// to do, a missing one is not found; a folder that cannot be scanned adds
// nothing from its masks.  False when the file cannot be read, or when a
// confirmed Ctrl-Break stopped the reading (last error -998).
bool termSyncReadSettings(const char* path, std::vector<SyncItem>* items);

struct SyncRecord {
  uint16_t mode;
  uint32_t time;
};
// mode bit 0: do nothing when the settings did not change since time.
bool termSyncRun(SyncRecord* record);
bool termSyncRunFile(const char* settingsFile);

// The report procedure of a run: (user data, name shortened to 35
// characters, status text); false stops the report.
typedef bool (*SyncReportFn)(void* user, const char* name, const char* text);
// The run itself: the settings file, the sync record (null: none; given,
// request 108 follows a clean run), the report procedure (null: the report
// window) and the mode flags (4: report "OK!" and "actual!" items too).
bool termSyncRunWith(const char* settingsFile, const SyncRecord* record, SyncReportFn report,
                     void* user, int mode);
