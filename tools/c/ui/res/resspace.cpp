// Space of the record area: first fit from the free list, freed extents
// merged with their neighbours or given back to the end of the area, and
// index entries appended.
#include <cstring>
#include <new>

#include "res/resinternal.h"

uint32_t resAllocate(ResLib* lib, uint32_t need) {
  auto& blocks = lib->freeList;
  for (size_t i = 0; i < blocks.size(); ++i) {
    ResFreeBlock& block = blocks[i];
    if (block.length < need) continue;
    if (block.length == need) {
      uint32_t position = block.position;
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      resSyncCounts(lib);
      return position;
    }
    block.length -= need;
    return block.position + block.length;
  }
  return lib->header.areaEnd;
}

int resFreeExtent(ResLib* lib, uint32_t position, uint32_t length) {
  auto& blocks = lib->freeList;
  size_t next = 0;
  while (next < blocks.size() && blocks[next].position <= position) ++next;
  // The block before, when it touches, takes the extent in.
  std::ptrdiff_t merged = -1;
  if (next > 0 && blocks[next - 1].position + blocks[next - 1].length == position) {
    merged = static_cast<std::ptrdiff_t>(next - 1);
    blocks[next - 1].length += length;
    position = blocks[next - 1].position;
    length = blocks[next - 1].length;
  }
  if (next < blocks.size() && blocks[next].position == position + length) {
    blocks[next].position = position;
    blocks[next].length += length;
    if (merged >= 0) blocks.erase(blocks.begin() + merged);
  } else if (next == blocks.size() && position + length == lib->header.areaEnd && !lib->inChange) {
    lib->header.areaEnd = position;
    if (merged >= 0) blocks.erase(blocks.begin() + merged);
  } else if (merged < 0) {
    try {
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(next), {position, length});
    } catch (const std::bad_alloc&) {
      return kResAddNoMemory;
    }
  }
  resSyncCounts(lib);
  return 0;
}

int resTrimArea(ResLib* lib) {
  auto& blocks = lib->freeList;
  if (blocks.empty() || blocks.back().position + blocks.back().length != lib->header.areaEnd)
    return 0;
  int rc = resLibBeginTrans(lib);
  if (rc != 0) return rc;
  lib->header.areaEnd = blocks.back().position;
  blocks.pop_back();
  resSyncCounts(lib);
  lib->flags |= kResIndexModified;
  rc = resWriteBack(lib);
  if (rc == 0 && !resCommitFile(lib->fd)) rc = kResIndexWrite;
  if (rc == 0) return resLibCommitTrans(lib);
  resLibRollback(lib);
  return rc;
}

void resExtendArea(ResLib* lib, uint32_t end) {
  if (end > lib->header.areaEnd) lib->header.areaEnd = end;
}

int resAppendEntry(ResLib* lib, const ResKey* key, uint32_t position) {
  ResKey entry = *key;
  entry.res.position = position;
  try {
    lib->index.insert(lib->index.end(), entry.bytes, entry.bytes + lib->header.entrySize);
  } catch (const std::bad_alloc&) {
    return kResAddNoMemory;
  }
  lib->flags |= kResIndexModified;
  resSyncCounts(lib);
  return 0;
}

void resEndRecord(ResLib* lib, uint32_t position, uint32_t taken, uint32_t end) {
  // Only the area's own end goes back: nothing was taken after it.  The
  // area never shrinks below the record, so a journal's catalogue still
  // describes what lies before it.
  if (lib->header.areaEnd == position + taken) lib->header.areaEnd = end;
}

void resAbandonExtent(ResLib* lib, uint32_t position, uint32_t length) {
  if (length != 0) resFreeExtent(lib, position, length);
  lib->flags |= kResIndexModified;
  resWriteBack(lib);
}
