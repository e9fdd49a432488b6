// The file chooser's history: the files chosen, newest first, kept for the
// life of a chooser and saved to "filehist.dat" when it ends.
//
// Records of 268 bytes: the date and time of the choice and the full name
// (260 bytes, NUL-terminated), in the order of their date and time, newest
// first.  The file: u32 0x0128CA8D, the title "File History Application
// Data File." and a notice (51 bytes each, NUL-padded), u16 version 1, u32
// record size 268, u32 count, then the records newest first.
//
// fileHistOpen () -> 0, or -1 when the history is off ("USEFILEHISTORY")
// or already open; the file is loaded.  fileHistClose () saves it (when
// open) and forgets the records.  The maximum is "MAXFILEHISTORYSIZE" when 1 to 100,
// else 10.
// fileHistAdd (date, time, name) -> 0, or -1 when the history is off or not
// open or the name is empty or does not fit: null date or time mean now.
// A name already there (compared exactly) takes the new date and time;
// otherwise at the maximum the oldest record goes, and the name is added
// only when that leaves room.
// fileHistLoad (file) -> 0 all loaded, 1 not all (at most 100 are taken),
// -1 unreadable or damaged: a wrong signature, version or record size, or
// fewer bytes than the header's count needs, loads nothing.  Each name ends
// at its 260th byte.
// fileHistSave (file) -> 0, or -1 when the file cannot be written whole
// (the old file then stays as it was).
// fileHistFileName (out, size) -> 0: the history's file in the company
// folder of the application data (no terminal application names a folder
// of its own here); -1 when it cannot be made or does not fit.
// fileHistPick (x1, y1, x2, y2, out) -> 13 after Enter (the chosen name copied to
// out, 260 bytes, when given), 27 after Esc, when the history is off or not
// open, or when the list "S_FHIST" of the tools' library cannot be loaded.
// The list runs over a memory file of the records (newest first) from its
// first record; Enter and Esc end it, F9 and F8 do nothing.  A positive
// x1, y1, x2 or y2 puts that edge of the list there; a right or bottom edge
// not given follows the left or top edge, keeping the size; the rows fill
// the inside and the name column its width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates/dates.h"

#pragma pack(push, 1)
struct FileHistRec {
  DateRec date;
  TimeRec time;
  char file[260];
};
#pragma pack(pop)
static_assert(sizeof(FileHistRec) == 268);

inline constexpr uint32_t kFileHistSignature = 0x0128CA8D;
inline constexpr int kFileHistMostLoaded = 100;

int fileHistOpen();
void fileHistClose();
int32_t fileHistAdd(const DateRec* date, const TimeRec* time, const char* name);
bool fileHistFind(const char* name);
int32_t fileHistCount();
const FileHistRec* fileHistRecord(int32_t index);
int fileHistFileName(char* out, std::size_t size);
int fileHistSave(const char* file);
int fileHistLoad(const char* file);
int fileHistPick(int x1, int y1, int x2, int y2, char* out);
