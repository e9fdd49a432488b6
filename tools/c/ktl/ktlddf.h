// The module dictionary "btrmac.ddf": script modules kept as texts in a
// record-manager file, one record per part, read by the module loader.
//
// A record: the module name (at most 24 characters, upper case, NUL-
// terminated, 25 bytes), the part number from 1 (u16 at 25), the number of
// data bytes (u16 at 27), the CRC-32 of those bytes (u32 at 29), the
// module's stamp (u32 at 35), flags (byte 39; 0x10 ignores the record) and
// the data from byte 41.  Key 0 is name and part number.
//
// ddfOpen, at an instance's start, looks for "btrmac.ddf" along the macro
// path (the host asked first) and opens it read-only in a session of its
// own with a 4096-byte variable part, giving the owner name of the
// BTRMACOWNER setting of "ktreq.ini"; it answers 1 when the instance may
// go on: no dictionary, an open one, or a "btrv:" name that cannot be
// opened (then there is no dictionary).  Any other failed open keeps the
// record manager's status and answers 0.  ddfClose closes table and
// session and forgets the dictionary.
//
// A module is looked up by the name part of its path (no directory, '\'
// counting as '/', no extension), cut to 24 characters and upper-cased.
// A part is found by get-equal on (name, part); a missing record, one
// flagged 0x10 and one shorter than its head are not found.  A found part
// is valid when its data count lies within the bytes read and their CRC-32
// is the stored one; an invalid part is found but has no bytes.  Reading
// goes through the current part, then get-next to the following record,
// which must carry the same name and be valid, else the text ends: a bad
// first part is skipped, a bad later one ends the text.  Once ended, a
// reader answers -1 until it is rewound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ktl/ktlload.h"

struct ScriptThreadState;
struct BtDatabase;
struct BtTable;

inline constexpr size_t kDdfNameMax = 24;
inline constexpr size_t kDdfHeadLen = 41;
inline constexpr uint8_t kDdfIgnored = 0x10;
inline constexpr int32_t kDdfSourceKind = 2;

// The dictionary an instance found; table null when its open failed.
struct KtlModuleDictionary {
  std::string fileName;
  BtDatabase* session;
  BtTable* table;
  int32_t status;  // of the failed open
};

// Where one module's text is read.
struct DdfCursor {
  uint16_t part;
  uint32_t pos;
  char name[kDdfNameMax + 1];
  BtTable* table;
  uint16_t length;  // valid bytes of the current part
  bool ended;
};

// The loader's source of one module: reader.read is ddfNextByte over the
// cursor.
struct DdfReader {
  int32_t kind;
  DdfCursor cursor;
  std::string path;
  KtlModuleReader reader;
};

int ddfOpen(ScriptThreadState* state);
void ddfClose(ScriptThreadState* state);

// Fills the reader and opens the module on its cursor.  found tells
// whether part 1 exists; the answer whether it exists and is valid.
// Without a dictionary: false, found 0.
bool ddfReaderInit(ScriptThreadState* state, const char* path, int* found, DdfReader* reader);
bool ddfOpenModule(DdfCursor* cursor, ScriptThreadState* state, const char* path, int* found);
// True with part 1's stamp when part 1 exists and is valid.
bool ddfModuleStamp(ScriptThreadState* state, const char* path, uint32_t* stamp);

// The next byte (0 to 255) of the text, -1 at its end; data is the cursor.
int ddfNextByte(intptr_t data);
size_t ddfRead(DdfReader* reader, void* buffer, size_t length);
// The text's length, read to the end; the cursor is put back.
size_t ddfModuleSize(DdfReader* reader);
// Finds the current part again (after another module used the table);
// false when it is gone.
bool ddfRewind(DdfReader* reader);
