// File lists: files and folders of a local folder (or of a folder on the
// terminal) read by a mask, sorted, and walked as find data by the file
// chooser.
//
// A mask is a folder and a list of name masks separated by ',' or ';', each
// trimmed; "*.*" matches every name and case is ignored.  Lists of files and
// folders take every folder (with the first mask only) and the matching
// files; folders alone the matching folders; files alone the matching files.
// In delete mode (1) each listed file is deleted as it is read, and its
// deleted flag says whether that worked: nothing but the names the list
// matched is ever deleted.  Terminal lists ("$" masks) need a terminal:
// without one they fail with the last error -3 and send nothing.
//
// Find data packs the modification time as an MS-DOS date and time; a time
// before 1980 is packed as 1 January 1980, one past 2107 as its last second.
// A name of 260 bytes or more does not fit the find data: the walk stops
// there with ENAMETOOLONG as the last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/files/termfiles.h"
#include "dates/dates.h"

struct FileListEntry {
  uint32_t size = 0;
  uint32_t sizeLow = 0, sizeHigh = 0;
  DateRec date{};
  TimeRec time{};
  bool directory = false;
  bool deleted = false;
  bool done = false;
  std::string name;

  uint64_t size64() const { return uint64_t{sizeHigh} << 32 | sizeLow; }
};

struct FileList {
  bool extended = false;
  std::vector<FileListEntry> entries;
  std::size_t cursor = 0;
};

// The pieces of text between any of the separators, each trimmed of blanks
// and tabs; empty pieces are dropped.
void strSplitList(std::vector<std::string>* out, const char* text, const char* separators);

enum : int { kListFiles = 1, kListFolders = 2, kListBoth = 3 };
enum : int { kListPlain = 0, kListDelete = 1 };
enum : int { kSortName = 0, kSortSize = 1, kSortDate = 2 };

// False, the list empty, for a mask without any name mask (separators only)
// or a folder that cannot be read (errno and the last error tell).
bool fileListFillLocal(FileList* list, const char* mask, int what, int mode, int option);
// The terminal list (requests 102, or 109 for an extended list when the
// terminal is of version 3.70.51.0 or later).  Modes: 0 plain, 1 list and
// delete, 2 compared with the folder in compare, 3 the same with names.
bool fileListFill(FileList* list, const char* mask, int what, int mode, const char* compare,
                  bool extended, int compareLength);
bool termVersionAtLeast();
void fileListSort(FileList* list, int key, bool foldersFirst);
// Copies (or moves) every file of the list from the source folder to the
// target folder, each end local or on the terminal; folders are skipped.
// Server-side names are searched along the host's transfer folders
// (hostTransferPath).
// The done flag records each success, the deleted flag each moved source.
// True when every file is done.
bool fileListCopy(FileList* list, const char* sourceFolder, bool fromTerminal,
                  const char* targetFolder, bool toTerminal, bool move, FileProgressFn progress,
                  void* user, bool share);

#pragma pack(push, 1)
struct TermFindData {
  uint8_t attrib;  // 16 for a folder, else 0
  char name[261];
  uint32_t time;  // MS-DOS date and time
  uint32_t size;
  uint32_t zero;
};
#pragma pack(pop)
static_assert(sizeof(TermFindData) == 274);

uint32_t fileDosTime(const DateRec& date, const TimeRec& time);

FileList* termFindFirst(const char* mask, bool folders, bool files, TermFindData* out);
bool termFindNext(FileList* list, TermFindData* out);
void termFindClose(FileList* list);
