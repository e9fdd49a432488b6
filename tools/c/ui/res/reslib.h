// Resource and help libraries: one container file of records found by key (a
// name and a kind in resource libraries, a topic number in help libraries).
//
// Layout from the base position (0, or the linked base inside the program's
// own file): the 25-byte header; the record area (each record a record
// header and its data); the index at base + end of area, masked byte by byte
// on disk; the free list of 8-byte blocks.  The file ends after the free
// list.  All numbers are little-endian.
//
// Every operation answers 0 or one of the codes below.  A library opened for
// writing holds a write lock on the whole file (refused: kResShare); readers
// take none.  A read-only open never writes: when the file's header shows an
// unfinished journaled change, it takes the catalogue from the journal into
// memory and keeps it loaded; a writable open rolls the change back.  Sizes
// read from a file are checked against the file before anything is
// allocated.  Writers put their data through resLibPut, which refuses bytes
// beyond the declared size (and beyond 65,535 at content version 0); after a
// failed write the catalogue is written back and the space returned.  A
// record's bytes go where nothing on disk names them yet, and the catalogue
// the file's header names is never written over: a change killed midway,
// even without the journal, leaves a library that reads, with every record
// the change did not touch whole.  Streams open at once each take space of their own.  Libraries
// and journals are created 0666 less the umask; only regular files open.
//
// One thread at a time: the load state and the text key position are
// process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/blockbuffer.h"

enum ResLibCode {
  kResNoLinked = 1,
  kResCannotOpen = 2,
  kResBadFormat = 3,
  kResNotOpen = 4,
  kResIndexNoMemory = 5,
  kResIndexRead = 6,
  kResIndexWrite = 7,
  kResEmpty = 8,
  kResNotFound = 9,
  kResDuplicate = 10,
  kResSeek = 11,
  kResAddNoMemory = 12,
  kResRead = 13,
  kResWrite = 14,
  kResBadSize = 15,
  kResBadVersion = 16,
  kResTransActive = 17,
  kResTrans = 18,
  kResShare = 19,
  kResBadMode = 20,
  kResOldFormat = 21,
};

// Open flags.
enum : uint32_t {
  kResOpenLinked = 0x01,
  kResOpenLoad = 0x02,
  kResOpenWrite = 0x04,   // adds kResOpenLoad
  kResOpenCreate = 0x08,  // adds kResOpenWrite
  kResOpenNew = 0x10,     // with kResOpenCreate only
  kResOpenWriteThrough = 0x20,
  kResOpenJournaled = 0x40,  // adds kResOpenWriteThrough
};

// ResLib flags.
enum : uint32_t {
  kResIndexLoaded = 0x01,
  kResIndexModified = 0x02,
  kResFreeLoaded = 0x04,
  kResWriteThrough = 0x08,
  kResJournaled = 0x10,
  kResReadOnly = 0x20,
};

inline constexpr int32_t kResMaxShortData = 65535;
inline constexpr size_t kResMaxFileName = 259;

#pragma pack(push, 1)
struct ResLibHeader {
  char signature[7];
  uint32_t areaEnd;
  uint16_t entryCount;
  uint16_t entrySize;
  uint16_t freeCount;
  uint8_t transaction;
  uint8_t reserved[7];
};
struct ResEntry {  // resource index entry
  uint32_t position;
  char name[9];
  uint8_t kind;
};
struct HlpEntry {  // help index entry
  uint32_t position;
  int16_t topic;
};
struct ResFreeBlock {
  uint32_t position;
  uint32_t length;
};
struct ResRecHeader {
  uint16_t sizeLow;
  uint8_t isLong;
  uint8_t version;
  uint32_t time;      // DOS date and time, local clock
  uint16_t sizeHigh;  // on disk only when isLong is 1
};
#pragma pack(pop)
static_assert(sizeof(ResLibHeader) == 25 && sizeof(ResEntry) == 14 && sizeof(HlpEntry) == 6);
static_assert(sizeof(ResFreeBlock) == 8 && sizeof(ResRecHeader) == 10);

// A search key or a copy of an index entry of either kind.
union ResKey {
  ResEntry res;
  HlpEntry hlp;
  uint8_t bytes[sizeof(ResEntry)];
};

struct ResLib;
// 0 when the entry matches the key.
typedef int (*ResCompareFn)(const void* entry, const void* key);
typedef void (*ResEntryHook)(ResLib* lib, intptr_t arg, void* entry);
// Reads a body from the library's file, positioned at its first data byte.
typedef int (*ResReader)(ResLib* lib, void* out);
// Writes a body through resLibPut.
typedef int (*ResWriter)(ResLib* lib, void* writerArg);

// Where a writer's bytes go: from start on, at most limit bytes.
struct ResSink {
  int64_t start;
  int64_t written;
  int64_t limit;
  int error;
};

struct ResLib {
  ResLibHeader header{};
  int fd = -1;
  std::vector<uint8_t> index;  // plain, entry size bytes per entry
  std::vector<ResFreeBlock> freeList;
  ResCompareFn compare = nullptr;
  uint32_t flags = 0;
  uint32_t base = 0;
  std::string fileName;  // empty when opened without a name
  intptr_t readArg = 0, writeArg = 0;
  ResEntryHook hook = nullptr;
  ResSink sink{};
  bool inChange = false;  // between the start of a journaled change and its end
};

// Opening and closing.
int resLibOpen(ResLib* lib, const char* fileName, uint32_t openFlags);
int hlpLibOpen(ResLib* lib, const char* fileName, uint32_t openFlags);
int resLibOpenFile(ResLib* lib, const char* fileName, const char* signature, ResCompareFn compare,
                   ResEntryHook hook, uint32_t openFlags, uint16_t entrySize);
int resLibClose(ResLib* lib);
void resLibSetLinkedBase(uint32_t position);

// Reading.  Names are cut to 8 characters and upper-cased; kind 0 matches any
// kind.  Writing, deleting and renaming refuse (kResWrite) a name longer
// than 8 characters, which would be cut into another record's name.
int resLibLoad(ResLib* lib, const char* name, int kind, void* out, ResReader reader);
// True when a record name fits the index (8 characters; null fits).
bool resLibNameFits(const char* name);
int resLibExists(ResLib* lib, const char* name, int kind);
int hlpLibLoad(ResLib* lib, int topic, void* out, ResReader reader);

const ResRecHeader* resLibCurrent();
// The data size of the current record header.
int64_t resLibCurrentSize();
ResKey resLibCurrentEntry();
ResKey resLibSetCurrentEntry(const ResKey* key);
ResLib* resLibCurrentLib();
ResLib* resLibSetCurrentLib(ResLib* lib);

int resLibCount(const ResLib* lib);
struct ResLibIter {
  int count;
  int entrySize;
  const uint8_t* index;
  int next;
};
void resLibIterInit(ResLibIter* iter, const ResLib* lib);
const void* resLibIterNext(ResLibIter* iter);

// The record header of an index entry (as stored, position relative to the
// base): its header and data size.
int resLibEntryHeader(ResLib* lib, const void* entry, ResRecHeader* header, int64_t* dataSize);

const char* resLibErrorText(int code);
void resLibError(int code, const char* name);

// Write-back and journal.
int resLibFlush(ResLib* lib);
int resLibBeginTrans(ResLib* lib);
int resLibCommitTrans(ResLib* lib);
int resLibRollback(ResLib* lib);
// The journal's name: the part from the last '.' of the file's own name
// replaced by ".ltr" (appended when there is none).
std::string resLibJournalName(const std::string& fileName);

// Changing (libraries opened for writing; read-only ones answer kResWrite).
int resLibWrite(ResLib* lib, const char* name, int kind, void* writerArg, ResWriter writer,
                int32_t maxSize);
int hlpLibWrite(ResLib* lib, int topic, void* writerArg, ResWriter writer, int32_t maxSize);
// The writer's sink: kResBadSize for bytes beyond the limit (nothing of them
// written; the sink keeps the error), kResWrite when the file refuses them.
int resLibPut(ResLib* lib, const void* bytes, int32_t n);
int resLibDelete(ResLib* lib, const char* name, int kind);
int resLibRename(ResLib* lib, const char* oldName, int kind, const char* newName);

// Help texts: a group of items (two values and a text each) and link
// entries of 6 bytes.  Texts are scrambled with the text key, its position
// running on across items.
struct ResTextItem {
  char* text;  // owned, NUL-terminated; null when empty
  int32_t value1;
  int32_t value2;
};
struct ResTextGroup {
  ResTextItem* items;
  int32_t count;
  uint8_t* links;  // owned copy of linkCount x 6 bytes, or null
  int32_t linkCount;
};
int hlpLibLoadTexts(ResLib* lib, int topic, ResTextGroup* group);
int resLibReadTexts(ResLib* lib, ResTextGroup* group);
void resLibFreeTexts(ResTextGroup* group);
// The writer of a text group (writerArg: the group).
int resLibWriteTexts(ResLib* lib, void* group);
int hlpLibWriteTexts(ResLib* lib, int topic, const ResTextGroup* group);

void resLibKeyReset();
uint8_t resLibKeyNext();
void resLibMaskBuffer(void* buffer, size_t n);

// Record streams: one record read or written piece by piece; offsets count
// from the first data byte.  Errors are sticky; closing with abort gives -1.
struct ResStream {
  ResLib* lib = nullptr;
  int mode = 0;  // 0 closed, 1 read, 2 write
  int error = 0;
  int32_t declaredSize = -1;
  ResKey key{};
  BlockBuffer buffer{};
  int64_t largest = 0;
  bool buffered = false;
  ResRecHeader header{};
  int64_t position = 0;   // file position
  int64_t recordPos = 0;  // of the record header, absolute
  int64_t dataStart = 0;
  uint32_t extent = 0;  // taken for an unbuffered record being written
  uint32_t savedFlags = 0;
  bool beganTrans = false;
};
int resStreamOpen(ResStream* stream, ResLib* lib, int mode, const char* name, int kind, int version,
                  int32_t size);
int resStreamRead(ResStream* stream, void* buffer, int32_t n, int32_t* outCount);
int resStreamWrite(ResStream* stream, const void* buffer, int32_t n, int32_t* outCount);
int resStreamTell(ResStream* stream, int32_t* outOffset);
int resStreamSeek(ResStream* stream, int32_t offset);
int resStreamSize(ResStream* stream, int32_t* outSize);
int resStreamClose(ResStream* stream, bool abort);
