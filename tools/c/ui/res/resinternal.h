// What the library's files share among themselves: file transfers, the
// catalogue in memory and on disk, keys, space and the load state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "res/reslib.h"

// Whole transfers at a file position; false on any error or short count.
bool resReadAt(int fd, int64_t position, void* out, size_t n);
bool resWriteAt(int fd, int64_t position, const void* bytes, size_t n);
// Whole reads from the current file position.
bool resReadNext(int fd, void* out, size_t n);
// Puts what the file holds on disk.
bool resCommitFile(int fd);

int resHeaderSize(const ResRecHeader& header);
int64_t resDataSize(const ResRecHeader& header);
void resSetDataSize(ResRecHeader* header, int64_t size);
uint32_t resDosTimeNow();

// Header counts follow the vectors.
void resSyncCounts(ResLib* lib);
int resEntryCount(const ResLib* lib);
uint8_t* resEntryAt(ResLib* lib, int i);
// 0, or kResIndexRead when the catalogue described by the header does not
// fit a file of fileSize bytes from the base on.
int resCheckCatalogue(const ResLibHeader& header, int64_t fileSize, uint32_t base);
int resLoadIndex(ResLib* lib);
// True when every entry names a record inside the area and every free block
// lies in it.  A writer refuses a catalogue that is not (kResIndexRead): a
// damaged library is never written further; readers still read the
// records they can.
bool resCatalogueSound(const ResLib* lib);
// Marks index and free list loaded as they stand in memory.
void resMarkLoaded(ResLib* lib);
int resDropIndex(ResLib* lib);
// Writes index, free list and header, truncating the file after the free
// list; kResIndexWrite on failure, the modified flag then kept.  The
// catalogue the file's header names is never written over while it names
// it (see resParkCatalogue), so a write killed midway leaves a library
// that reads.
int resWriteBack(ResLib* lib);
// Called before a record's bytes go to [from, to) (absolute positions): when
// the catalogue the file's header names lies there, the catalogue as it is
// in memory is written past the end of the file and of the range first and
// the header names it.  kResIndexWrite when that cannot be written.
int resParkCatalogue(ResLib* lib, int64_t from, int64_t to);
// Write-back and commit when the library writes through.
int resWriteThrough(ResLib* lib);
// Reads a journal's catalogue into lib's header, index and free list; its
// signature and entry size must match lib's.
int resReadJournal(ResLib* lib, const std::string& journalName);

ResKey resNameKey(const char* name, int kind);
ResKey resTopicKey(int topic);
// Finds the key, loading the index for the search when needed; the found
// entry is copied over the key, its position made absolute.
int resSearch(ResLib* lib, ResKey* key);
// The first entry of the loaded index that matches the key, or -1.
int resFindLoaded(ResLib* lib, const ResKey* key);
// The record header at an absolute position, its data checked to lie within
// the record area; the file then stands at the first data byte.
int resReadRecHeader(ResLib* lib, int64_t position, ResRecHeader* header);
void resSetLoadState(ResLib* lib, const ResKey* key, const ResRecHeader* header);

// Space of the record area, positions relative to the base.
uint32_t resAllocate(ResLib* lib, uint32_t need);
// Inside a journaled change the area never shrinks: the catalogue written
// back would overwrite records the journal still names.  The space stays a
// free block at the end until resTrimArea gives it back in a change of its
// own.
int resFreeExtent(ResLib* lib, uint32_t position, uint32_t length);
int resTrimArea(ResLib* lib);
// The area reaches at least to end.
void resExtendArea(ResLib* lib, uint32_t end);
int resAppendEntry(ResLib* lib, const ResKey* key, uint32_t position);
// Space a record takes at the end of the area is part of the area from the
// moment it is taken (a second writer takes space after it); what the
// record leaves unwritten at the end goes back when it is done
// (resEndRecord).  After a failed write the space taken (a free block or
// the end) goes back to the free list or the area, and the catalogue is
// written back.
void resAbandonExtent(ResLib* lib, uint32_t position, uint32_t length);
// A record of [position, end) done in space taken up to position + taken.
void resEndRecord(ResLib* lib, uint32_t position, uint32_t taken, uint32_t end);

// Runs a change; on a journaled library inside a journaled change of its
// own, committed on success and rolled back otherwise.
template <typename Change>
int resJournaled(ResLib* lib, Change change) {
  if (!(lib->flags & kResJournaled)) return change();
  uint32_t saved = lib->flags & (kResWriteThrough | kResJournaled);
  int rc = resLibBeginTrans(lib);
  if (rc == 0) {
    lib->flags &= ~kResJournaled;
    rc = change();
  }
  if (rc == 0) rc = resLibCommitTrans(lib);
  if (rc == 0)
    rc = resTrimArea(lib);
  else
    resLibRollback(lib);
  lib->flags = (lib->flags & ~(kResWriteThrough | kResJournaled)) | saved;
  return rc;
}
