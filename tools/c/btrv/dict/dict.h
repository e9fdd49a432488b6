// The structure dictionary manager: finds the structures of record-manager
// files in dictionary files (".def", dictrec.h), builds flat descriptions
// of them and caches the descriptions with reference counts.
//
// One manager per process, reference counted: dictInit creates it on the
// first reference and answers its address, later references answer the new
// count (null / 0 when memory runs out); dictDone drops one and the last
// frees the cache, closes the dictionary files and frees the manager
// (answers 1 then, 0 while references remain, -1 without a manager).  The
// manager has no lock: callers use it from one thread.
//
// Lists.  The directory list (dictSetDirs) holds at most 259 characters: a
// longer one is refused (-1) and the list stays as it was.  The dictionary
// list holds names as given; they compare without regard to case.
// dictSetPath empties it and adds each ';'-separated name, skipping empty
// items and names already there.  dictAddFile answers 0 added, 1 already
// there; dictRemoveFile 0 removed (its file closed), 1 not there;
// dictHasFile 0 there, 1 not; each -1 for a null or empty name or without a
// manager.  dictGetPath joins the names, each followed by ';', and answers
// the text's length; the text is copied when a buffer is given, the text is
// not empty and it fits the buffer with its terminator.
//
// Finding (dictFindStruct).  Only the part of the name after the last '/'
// or '\' counts.  The cache answers first: a description of that exact
// name whose dictionary name equals (without case) an entry of the current
// list, the earliest entry winning; a hit raises its count.  Otherwise the
// dictionary files are tried in list order: a file not yet open is
// searched with the extension ".def" under its plain name, then in each
// directory of the directory list (exact name first, then any case in the
// same directory), and opened read-only; one not found leaves the thread's
// status at 12 with its name and is skipped.  The first file that holds
// the structure gives it; a full description is cached with count 1, a
// header-only one (flag kDictHeaderOnly) is not cached.  A structure whose
// key segment names a field it lacks, a scan that fails with a status
// other than 4 or 9, and a failed allocation give null.
//
// Giving back: dictReleaseStruct lowers a cached description's count (not
// below 0) and always clears the caller's pointer; dictFreeStruct frees a
// description that is not cached, and gives a cached one back as
// dictReleaseStruct does (a header-only request may be answered from the
// cache).  Built-in descriptions are never freed.  dictPurge frees the
// cached descriptions whose count is 0; cached descriptions otherwise stay
// until the manager goes.
//
// Built-in descriptions: "bfile.def", "bfield.def" and "bkey.def" describe
// the 'f', 'd' and 'k' records themselves (fixed length 87, no segments),
// so a dictionary file is shown like any other file; dictBuiltinStruct
// picks one for an 87-byte record by its letter.
//
// Description contents: the fields in number order with offsets as the
// running sum of their sizes, which is also the fixed length; a NUMERIC
// field's point carries its decimal places (byte 84 of its record, 0
// meaning 4) in bits 8-15 unless the application frame runs in SQL mode
// (bappSqlMode); a field is hidden when the first byte of its ViewScrol is
// 0.  Segments in key-number order; the key number, from 0, grows after
// each segment without the continuation flag.  The owner name is data of
// the description only: it is never traced or logged.
//
// dictTypeText renders a field of a dictionary record for display into
// out (size bytes, cut there): owner flags "RE", file flags "VTPCK123",
// key flags "DMBNSAOUEL" (letter for a set bit, blank for a clear one, bit
// 0 first), the names of field and key types, and the names of the 'f' and
// 'd' records a 'd' or 'k' record points to (read from the named
// dictionary file); answers 7 (the STRING type), or -1 when the field has
// no rendering or the name cannot be read.
//
// dictKeyLimits fills buf with the lowest (direction 0 or below) or
// highest (above 0) value of a key, segment by segment, each cut to the
// room left; *len holds the room on entry (-1 or a null pointer:
// unlimited) and the length filled on return.  Key -1 is the whole record
// in zero bytes and needs direction 0.  Answers 0; -1 for a null
// description or buffer, room 0, key -1 with a direction, or a description
// without segments; 6 for a key without segments.
#pragma once

#include <cstddef>
#include <cstdint>

struct BtrvFile;

struct DictField {
  const char* name;
  const char* comment;
  uint16_t type;
  uint16_t size;
  uint16_t offset;
  uint16_t width;
  uint16_t point;
  uint8_t hidden;
};

#pragma pack(push, 1)
struct DictSegment {
  uint16_t field;  // index into the fields
  uint16_t keyNum;
  uint16_t type;
  uint16_t size;
  uint16_t flags;
  uint8_t nullValue;
  uint8_t zero[2];
};
#pragma pack(pop)
static_assert(sizeof(DictSegment) == 13);

struct DictStruct {
  const char* name;
  const char* owner;
  const char* comment;
  uint16_t fileFlags;
  uint16_t ownerFlags;
  uint16_t varLen;
  uint16_t fixedLen;
  uint8_t blob;
  const char* dictName;  // the dictionary file as it was opened
  uint16_t fieldCount;
  uint16_t segCount;
  DictField* fields;
  DictSegment* segments;
  uint16_t pageSize;
};

inline constexpr int kDictHeaderOnly = 1;
inline constexpr size_t kDictDirsMax = 259;

intptr_t dictInit();
int dictDone();
int dictSetDirs(const char* dirs);
void dictSetPath(const char* names);
int dictAddFile(const char* name);
int dictRemoveFile(const char* name);
int dictHasFile(const char* name);
size_t dictGetPath(char* out, size_t size);
void dictPurge();

DictStruct* dictFindStruct(const char* name, int flags);
// The full description for the name of an open file; null without a name.
DictStruct* dictFileStruct(const BtrvFile* file);
void dictReleaseStruct(DictStruct** desc);
void dictReleaseStruct(BtrvFile* owner, DictStruct** desc);
void dictFreeStruct(DictStruct* desc);
const DictStruct* dictBuiltinStruct(const void* record, uint32_t length);
bool dictIsBuiltin(const DictStruct* desc);

int dictTypeText(const char* dictName, const void* record, int offset, char* out, size_t size);
int dictKeyLimits(const DictStruct* desc, int keyNum, int direction, void* buf, int32_t* len);
