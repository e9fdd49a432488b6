// The record manager's operations served on a memory cursor.
#include <cstring>
#include <new>
#include <vector>

#include "mdb/mdbinternal.h"

namespace {

constexpr int32_t kNoCurrent = 8;
constexpr int32_t kNoMemory = -1;
constexpr int32_t kKeyOnly = 50;

// Operations whose search value comes from the caller's key buffer. Insert and update are absent
// because their keys already sit in the record buffer.
bool takesKey(int32_t op) {
  return op == 5 || (op >= 8 && op <= 11) || op == 55 || (op >= 58 && op <= 61);
}
bool keyOnly(int32_t op) { return op >= 55 && op <= 63; }
bool givesKey(int32_t op) {
  return op == 2 || op == 3 || (op >= 5 && op <= 13) || op == 23 || (op >= 55 && op <= 63);
}

int32_t run(int32_t op, MdbCursor* c) {
  // Key-only forms share the handler 50 below them, so 55 runs as 5 and 63 as 13. 56 and 57 are
  // exempt, since subtracting would turn them into plain next and previous.
  switch (op >= 55 && op <= 63 && op != 56 && op != 57 ? op - kKeyOnly : op) {
    case 2:
      return mdbInsertEx(c, 0, nullptr);
    case 3:
      return mdbUpdate(c);
    case 4:
      return mdbDeleteEx(c, nullptr);
    case 5:
      return mdbGetEQ(c);
    case 6:
      return mdbNextEx(c, false);
    case 7:
      return mdbPrevEx(c, false);
    case 8:
      return mdbGetGT(c);
    case 9:
      return mdbGetGE(c);
    case 10:
      return mdbGetLT(c);
    case 11:
      return mdbGetLE(c);
    case 12:
      return mdbFirst(c);
    case 13:
      return mdbLast(c);
    case 23: {
      int32_t id;
      std::memcpy(&id, c->buffer, sizeof id);
      return mdbGetById(c, id);
    }
    case 56:
      return mdbNextEx(c, true);
    case 57:
      return mdbPrevEx(c, true);
    default:
      return 0;
  }
}

bool known(int32_t op) { return (op >= 2 && op <= 13) || op == 23 || (op >= 55 && op <= 63); }

}  // namespace

// The key buffer is packed: segment fields follow one another in key order, wherever they lie in
// the record. With segments of lengths 4 and 10, the second starts at key byte 4. The buffer must
// therefore hold the sum of the segment lengths.
void mdbKeyCopy(MdbCursor* c, void* key, bool toRecord) {
  const MdbTemplate* t = c->rs->t;
  if (!key || static_cast<uint32_t>(c->keyNum) >= t->keyCount) return;
  auto* k = static_cast<unsigned char*>(key);
  const MdbKey* desc = t->keys[c->keyNum];
  for (uint32_t s = 0; s < desc->segCount; ++s) {
    const MdbField& f = t->fields[desc->segments[s].field];
    unsigned char* field = c->buffer + f.offset;
    std::memcpy(toRecord ? field : k, toRecord ? k : field, static_cast<size_t>(f.length));
    k += f.length;
  }
}

int32_t mdbBtrvCall(int32_t op, MdbCursor* c, void* key, int32_t keyNum, uint32_t* dataLen) {
  if (!known(op)) return 0;
  const MdbTemplate* t = c->rs->t;
  const uint32_t length = dataLen ? *dataLen : t->recordLen;
  std::vector<unsigned char> saved;
  try {
    // The whole buffer is saved before the key is copied in, so the restore below also undoes that
    // copy.
    saved.assign(c->buffer, c->buffer + t->maxRecordLen);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const uint32_t savedLen = c->dataLen;
  if (keyNum != c->keyNum) mdbSetKeyNum(c, keyNum);
  if (takesKey(op)) mdbKeyCopy(c, key, true);
  // A length above the template's maximum gives 22 here and the operation is not run.
  int32_t status = mdbSetDataLen(c, length);
  if (status == 0) status = run(op, c);
  if (status == 0 && givesKey(op)) {
    // Key and length must go out before the restore below, which overwrites both for key-only
    // forms.
    mdbKeyCopy(c, key, false);
    if (dataLen) *dataLen = c->dataLen;
  }
  if (status != 0 || keyOnly(op)) {
    std::memcpy(c->buffer, saved.data(), saved.size());
    c->dataLen = savedLen;
  }
  return status;
}

int32_t mdbGetPosition(const MdbCursor* c, int32_t* position) {
  if (!c->current) return kNoCurrent;
  // The identifier reported here is the value operation 23 expects at the start of the record
  // buffer.
  if (position) *position = c->current->id;
  return 0;
}
