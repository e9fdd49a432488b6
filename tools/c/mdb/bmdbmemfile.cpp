// Memory files: a BtrvFile of kind 1 over a recordset and its cursor, its
// template from a dictionary structure, the binding to a record-manager
// file and the alias.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvmemkind.h"
#include "btrv/btrvthread.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictload.h"
#include "btrv/dict/dictrec.h"
#include "mdb/bmdb.h"
#include "mdb/mdbtrace.h"

namespace {

// Makes a recordset and its cursor usable as an ordinary BtrvFile. Creation stores the cursor
// pointer in the position block and registers the three operations in kOps; from then on the file
// layer's calls come in through serve, position and close, which take the cursor back out. The
// dictionary variant first builds a template and hands it to the recordset once creation has
// succeeded. The other functions find the recordset through the same cursor, pass the work to the
// cache and leave their status in the thread's status block.
constexpr size_t kStructNameMax = 29;
constexpr int32_t kDictAutoInc = 15;

// Allocated by bmdbAssign; the recordset keeps it as an untyped pointer, and a null pointer there
// means unbound.
struct BmdbBinding {
  BtrvFile* file;
};

// The block is plain bytes, so the pointer is copied out. After close the block is zero and this
// gives null.
MdbCursor* cursorOf(const BtrvFile* file) {
  MdbCursor* c;
  std::memcpy(&c, file->pos, sizeof c);
  return c;
}

// A negative key number in the file selects the cursor's own key: with keyNum -1 and the cursor on
// key 2, the call uses key 2. The data length goes by address so that the call can change it.
int32_t serve(BtrvFile* file, int32_t base) {
  MdbCursor* c = cursorOf(file);
  return mdbBtrvCall(base, c, file->key, file->keyNum >= 0 ? file->keyNum : c->keyNum,
                     &file->dataLen);
}

int32_t position(BtrvFile* file, int32_t* pos) { return mdbGetPosition(cursorOf(file), pos); }

void freeBinding(void* binding) { std::free(binding); }

// Whether the file is still on the open-file list: the bound file may have
// been closed first (btrvCloseAll closes the newest file first).
bool stillOpen(const BtrvFile* file) {
  for (const BtrvFile* f = btrvFirstOpenFile(); f; f = f->older)
    if (f == file) return true;
  return false;
}

// Unassigning writes the binding count and alias into the bound file, so it is done only while
// that file is still open; otherwise just the binding is dropped. The recordset is read through
// the cursor and so goes first. Zeroing the block makes a second close return at once.
void close(BtrvFile* file) {
  MdbCursor* c = cursorOf(file);
  if (!c) return;
  if (BtrvFile* bound = btrvMemFileBinding(file)) {
    if (stillOpen(bound))
      btrvUnassignMemFile(file);
    else
      bmdbUnassign(c->rs);
  }
  mdbDeleteRecordsetEx(c->rs, bmdbFreePosition, freeBinding);
  mdbCursorFree(c);
  std::memset(file->pos, 0, sizeof file->pos);
}

const BtrvMemoryOps kOps = {serve, position, close};

int32_t settle(int32_t status) {
  btrvStatus()->lastStatus = status;
  return status;
}

// An earlier, more exact status wins over -201. The current file name points at the status block's
// own buffer, not at the caller's string.
int32_t failed(const char* name) {
  BtrvThreadStatus* st = btrvStatus();
  if (st->lastStatus == 0) st->lastStatus = kBmdbMemFileFailed;
  btrvSetFailName(name);
  st->currentFile = st->failName;
  return st->lastStatus;
}

// Several dictionary types share one memory type, for example 14, 15 and 16. A type not listed,
// such as 11, gives kMdbTypeNone, and templateOf still adds the field.
int32_t memoryType(uint16_t dictType) {
  switch (dictType) {
    case 0:
    case 1:
      return kMdbTypeInteger;
    case 2:
    case 3:
    case 4:
    case 5:
    case 17:
      return kMdbTypeFloat;
    case 6:
    case 14:
    case 15:
    case 16:
      return kMdbTypeMoney;
    case 7:
    case 8:
    case 18:
      return kMdbTypeString;
    case 9:
      return kMdbTypeDate;
    case 10:
      return kMdbTypeTime;
    case 12:
    case 13:
      return kMdbTypeChar;
    case 25:
      return kMdbTypeNumeric;
    default:
      return kMdbTypeNone;
  }
}

// The variable part counts only towards the maximum: a fixed length of 100 and a variable one of
// 50 give a record length of 100 and a maximum of 150. When a field cannot be added, the
// half-built template is freed and null returned.
MdbTemplate* templateOf(const DictStruct* d, const char* structName) {
  const std::string name = std::string(structName).substr(0, kStructNameMax);
  MdbTemplate* t = mdbTemplateNew(d->fixedLen, d->fixedLen + d->varLen, name.c_str());
  if (!t) return nullptr;
  for (uint16_t i = 0; i < d->fieldCount; ++i) {
    const DictField& f = d->fields[i];
    if (mdbTemplateAddField(t, f.name, memoryType(f.type), f.size, f.offset) != 0) {
      mdbTemplateFree(t);
      return nullptr;
    }
  }
  MdbKey* key = nullptr;
  for (uint16_t i = 0; i < d->segCount; ++i) {
    const DictSegment s = d->segments[i];
    // A change of key number starts a new key, so the segments of one key must stand together: the
    // numbers 0, 0, 1 give two keys, the first with two segments.
    if (i == 0 || s.keyNum != d->segments[i - 1].keyNum) {
      key = mdbTemplateAddKey(t, s.flags & 1 ? 0 : kMdbKeyUnique);
      if (!key) break;
    }
    mdbTemplateAddSegment(key, s.field, s.flags & kDictSegDescending ? kMdbSegDescending : 0);
    if (s.type == kDictAutoInc && mdbTemplateSetAutoInc(t, s.field) == 0) t->autoIncStep = -1;
  }
  return t;
}

// Sets cached to say how the caller must release the result: a structure found without a
// dictionary name goes back through dictReleaseStruct, while one loaded from a named dictionary is
// freed with std::free. The dictionary file is closed again before returning.
DictStruct* structOf(const char* structName, const char* dictName, bool* cached) {
  *cached = !dictName;
  if (!dictName) return dictFindStruct(structName, 0);
  std::string opened;
  BtrvFile* dict = dictOpenFile(dictName, nullptr, &opened);
  if (!dict) return nullptr;
  DictStruct* d = nullptr;
  dictLoadStruct(dict, opened.c_str(), structName, false, &d);
  btrvClose(&dict);
  return d;
}

}  // namespace

void bmdbFreePosition(void* cell) { std::free(cell); }

// Builds recordset, cursor and file in turn, each step running only if the one before succeeded.
// On failure the first two are undone, but the template stays the caller's.
int32_t btrvCreateMemFile(BtrvFile** out, MdbTemplate* t, const char* name) {
  if (!out) return kBmdbMemFileFailed;
  *out = nullptr;
  if (!name) name = "noname";
  btrvSetMemoryOps(&kOps);
  MdbRecordset* rs = t ? mdbCreateRecordsetEx(t, nullptr) : nullptr;
  MdbCursor* c = rs ? mdbCursorNew(rs) : nullptr;
  // The key buffers and the name share the file's allocation. With a key length of 10 and the name
  // "abc", the keys start at 0, 10 and 20 and the name at 30, 34 bytes in all behind the BtrvFile.
  // A longest key under 4 bytes still gets 4.
  const uint32_t keyLen = t ? std::max(mdbLongestKey(t), 4u) : 0;
  const size_t nameLen = std::strlen(name) + 1;
  BtrvFile* file = c ? btrvAllocFile(sizeof(BtrvFile) + 3 * size_t{keyLen} + nameLen) : nullptr;
  if (!file) {
    mdbCursorFree(c);
    if (rs) mdbDeleteRecordsetEx(rs, nullptr, nullptr);
    return failed(name);
  }
  auto* tail = reinterpret_cast<char*>(file + 1);
  std::memcpy(file->pos, &c, sizeof c);
  // File and cursor share one buffer, so a record the cursor reads is in the file's data without a
  // copy.
  file->data = c->buffer;
  file->key = tail;
  file->key2 = tail + keyLen;
  file->key3 = tail + 2 * keyLen;
  file->name = tail + 3 * keyLen;
  std::memcpy(file->name, name, nameLen);
  file->keyLen = keyLen;
  file->bufLen = t->maxRecordLen;
  file->dataLen = t->recordLen;
  file->fixedLen = static_cast<int32_t>(t->recordLen);
  file->kind = BTRV_KIND_MEMORY;
  // The way back from recordset to file; synchronisation and confirm use it to reach the filter
  // callbacks.
  mdbSetRecordsetFile(rs, file);
  *out = file;
  return settle(0);
}

int32_t btrvCreateMemFile(BtrvFile** out, MdbTemplate* t) {
  return btrvCreateMemFile(out, t, "noname");
}

int32_t btrvCreateMemFileFromDict(BtrvFile** out, const char* structName, const char* dictName,
                                  int32_t flag) {
  if (out) *out = nullptr;
  if (!structName) return failed("");
  bool cached = false;
  DictStruct* d = structOf(structName, dictName, &cached);
  MdbTemplate* t = d ? templateOf(d, structName) : nullptr;
  if (cached)
    dictReleaseStruct(&d);
  else
    std::free(d);
  if (!t) return failed(structName);
  t->dictFlag = flag;
  const int32_t status = btrvCreateMemFile(out, t, structName);
  if (status != 0) {
    // Ownership has not passed to a recordset yet, so the template must be freed here.
    mdbTemplateFree(t);
    return status;
  }
  mdbSetOwnsTemplate(btrvMemFileRecordset(*out), true);
  return 0;
}

// The kind is tested first because the position block of another kind of file does not hold a
// cursor pointer.
MdbRecordset* btrvMemFileRecordset(const BtrvFile* memFile) {
  MdbCursor* c = memFile && memFile->kind == BTRV_KIND_MEMORY ? cursorOf(memFile) : nullptr;
  return c ? c->rs : nullptr;
}

MdbCursor* btrvMemFileCursor(const BtrvFile* memFile) {
  return memFile && memFile->kind == BTRV_KIND_MEMORY ? cursorOf(memFile) : nullptr;
}

BtrvFile* btrvMemFileBinding(const BtrvFile* memFile) {
  const MdbRecordset* rs = btrvMemFileRecordset(memFile);
  return rs ? bmdbBoundFile(rs) : nullptr;
}

BtrvFile* bmdbBoundFile(const MdbRecordset* rs) {
  const auto* b = static_cast<const BmdbBinding*>(mdbRecordsetBinding(rs));
  return b ? b->file : nullptr;
}

// An existing binding is refused, not replaced; unassign first to bind to another file.
int32_t bmdbAssign(MdbRecordset* rs, BtrvFile* file) {
  int32_t result = 0;
  if (mdbRecordsetBinding(rs)) {
    result = kBmdbBound;
  } else if (auto* b = static_cast<BmdbBinding*>(std::malloc(sizeof(BmdbBinding)))) {
    b->file = file;
    mdbSetRecordsetBinding(rs, b);
  } else {
    result = -1;
  }
  mdbTrace("bmdb", "Caching", "$0", "bmdbAssign: struct=%s rs=%p file=%p result=%d",
           mdbStructName(mdbRecordsetTemplate(rs)), static_cast<void*>(rs),
           static_cast<void*>(file), result);
  return result;
}

int32_t bmdbUnassign(MdbRecordset* rs) {
  BtrvFile* file = bmdbBoundFile(rs);
  const int32_t result = mdbRecordsetBinding(rs) ? 0 : kBmdbUnbound;
  if (result == 0) {
    freeBinding(mdbRecordsetBinding(rs));
    mdbSetRecordsetBinding(rs, nullptr);
  }
  mdbTrace("bmdb", "Caching", "$0", "bmdbUnassign: struct=%s rs=%p file=%p result=%d",
           mdbStructName(mdbRecordsetTemplate(rs)), static_cast<void*>(rs),
           static_cast<void*>(file), result);
  return result;
}

int32_t btrvAssignMemFile(BtrvFile* memFile, BtrvFile* file) {
  MdbRecordset* rs = btrvMemFileRecordset(memFile);
  if (!rs || !file) return settle(kBmdbMemFileFailed);
  const int32_t status = bmdbAssign(rs, file);
  if (status == 0) {
    // A file may serve several memory files. The first becomes the alias target, and later ones
    // merely raise the count.
    ++file->bindings;
    if (!file->aliasTarget) file->aliasTarget = memFile;
  }
  return settle(status);
}

int32_t btrvUnassignMemFile(BtrvFile* memFile) {
  MdbRecordset* rs = btrvMemFileRecordset(memFile);
  if (!rs) return settle(kBmdbMemFileFailed);
  // Fetched before bmdbUnassign, which frees the binding that names the file.
  BtrvFile* file = bmdbBoundFile(rs);
  const int32_t status = bmdbUnassign(rs);
  if (status == 0 && file) {
    --file->bindings;
    // If the target leaves, the alias is switched off and no other bound memory file takes its
    // place. When a different one leaves, the alias stays.
    if (file->aliasTarget == memFile) {
      file->aliasTarget = nullptr;
      file->aliasFlag = 0;
    }
  }
  return settle(status);
}

void btrvSetAlias(BtrvFile* file, int flag) {
  if (file) file->aliasFlag = flag != 0;
}

int32_t btrvPrecacheMemFile(BtrvFile* memFile, bool merge, BmdbPrecacheFn callback, intptr_t user) {
  MdbRecordset* rs = btrvMemFileRecordset(memFile);
  return settle(rs ? bmdbPrecacheEx(rs, merge, callback, user) : kBmdbMemFileFailed);
}

int32_t btrvSyncMemFile(BtrvFile* memFile, bool noCheck, BmdbSyncFn handler, intptr_t user,
                        bool filtered) {
  MdbRecordset* rs = btrvMemFileRecordset(memFile);
  return settle(rs ? bmdbSyncEx2(rs, noCheck, handler, user, filtered) : kBmdbMemFileFailed);
}

int32_t btrvConfirmMemFile(BtrvFile* memFile, bool filtered) {
  MdbRecordset* rs = btrvMemFileRecordset(memFile);
  return settle(rs ? bmdbConfirmSyncEx(rs, filtered) : kBmdbMemFileFailed);
}

int32_t btrvClearMemFile(BtrvFile* memFile) {
  MdbCursor* c = btrvMemFileCursor(memFile);
  if (!c) return settle(kBmdbMemFileFailed);
  mdbClearRecordsetEx(c->rs, bmdbFreePosition);
  // These pointers led to records that have just been freed, so they must be cleared before the
  // cursor is used again.
  c->current = nullptr;
  c->prev = c->next = c->prevDistinct = c->nextDistinct = nullptr;
  memFile->savedPos = 0;
  return settle(0);
}

int32_t btrvPurgeMemFile(BtrvFile* memFile) {
  MdbCursor* c = btrvMemFileCursor(memFile);
  if (!c) return settle(kBmdbMemFileFailed);
  const int included = mdbSetIncludeDeleted(c, 1);
  // Starts from the first record again after each deletion, because the one the cursor stood on is
  // gone. With three records, three deletions succeed and the next mdbFirst answers 4 or 9, which
  // ends the loop and is returned as 0. The cursor's include-deleted setting is restored on
  // failure too.
  int32_t status = mdbFirst(c);
  while (status == 0 && (status = mdbDeleteEx(c, bmdbFreePosition)) == 0) status = mdbFirst(c);
  mdbSetIncludeDeleted(c, included);
  return settle(status == 4 || status == 9 ? 0 : status);
}
