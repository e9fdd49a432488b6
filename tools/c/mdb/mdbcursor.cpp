// Cursors: navigation, gets by key value, insert, update and delete.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mdb/mdbinternal.h"
#include "mdb/mdbtrace.h"

namespace {

constexpr int32_t kNotFound = 4;
constexpr int32_t kDuplicate = 5;
constexpr int32_t kBadKey = 6;
constexpr int32_t kNoCurrent = 8;
constexpr int32_t kEnd = 9;
constexpr int32_t kBadLength = 22;
constexpr int32_t kNoMemory = -1;

bool visible(const MdbCursor* c, const MdbRecord* r) {
  return c->includeDeleted || !(r->flags & kMdbDeleted);
}
// Key number 0 is usable even without keys, because a recordset keeps at least one list.
MdbKeyList& listOf(const MdbCursor* c) { return c->rs->lists[c->keyNum]; }
const MdbKey* keyOf(const MdbCursor* c) { return c->rs->t->keys[c->keyNum]; }
int compare(const MdbCursor* c, const unsigned char* a, const unsigned char* b) {
  return mdbCompareKey(c->rs->t, keyOf(c), a, b);
}

// The four slots describe the gap left by a delete in one key's order. They lose their meaning
// once the cursor gets a record or changes key.
void clearSlots(MdbCursor* c) { c->prev = c->next = c->prevDistinct = c->nextDistinct = nullptr; }

MdbRecord* step(const MdbCursor* c, const MdbRecord* r, bool forward) {
  const MdbLink& l = r->links[c->keyNum];
  return forward ? l.next : l.prev;
}

// The first record from r on (r included) that the cursor sees and, with
// distinct, whose key differs from the bytes.
MdbRecord* seek(const MdbCursor* c, MdbRecord* r, bool forward, const unsigned char* distinct) {
  // A null result means the list ran out before a suitable record turned up.
  while (r && (!visible(c, r) || (distinct && compare(c, r->data, distinct) == 0)))
    r = step(c, r, forward);
  return r;
}

// The record becomes current: its data goes into the cursor's buffer.
int32_t take(MdbCursor* c, MdbRecord* r) {
  c->current = r;
  std::memcpy(c->buffer, r->data, r->dataLen);
  c->dataLen = r->dataLen;
  clearSlots(c);
  return 0;
}

// Common exit for most operations: it traces the outcome and, on success with a current record,
// dumps that record's primary key.
int32_t report(const char* name, MdbCursor* c, int32_t result) {
  mdbTraceOp(name, c, result);
  if (result == 0 && c->current) DumpPrimaryKey(c->rs->t, c->current->data);
  return result;
}

// With no record the given status is returned, and position, buffer and slots stay as they were.
int32_t found(const char* name, MdbCursor* c, MdbRecord* r, int32_t none) {
  return report(name, c, r ? take(c, r) : none);
}

// The autoincrement field as a signed integer of its length.
int64_t autoValue(const MdbField& f, const unsigned char* data) {
  const unsigned char* p = data + f.offset;
  switch (f.length) {
    case 1:
      return static_cast<int8_t>(p[0]);
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 8: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void putAutoValue(const MdbField& f, unsigned char* data, int64_t v) {
  unsigned char* p = data + f.offset;
  const size_t n = f.length == 1 || f.length == 2 || f.length == 8 ? f.length : 4;
  // Copying the first n bytes of the 64-bit value relies on little-endian order: 258 in a 2-byte
  // field is stored as 02 01.
  std::memcpy(p, &v, n);
}

// Keeps the furthest value seen in the direction of the step. With step 1 and an extreme of 10, a
// given 7 changes nothing, while 15 makes 16 the next generated value.
void followExtreme(MdbRecordset* rs, int64_t v) {
  rs->autoExtreme =
      rs->t->autoIncStep > 0 ? std::max(rs->autoExtreme, v) : std::min(rs->autoExtreme, v);
}

// A record other than self, not flagged deleted, with a unique key equal
// to the bytes'.
bool clashes(const MdbRecordset* rs, const unsigned char* data, const MdbRecord* self) {
  for (uint32_t k = 0; k < rs->t->keyCount; ++k) {
    if (!(rs->t->keys[k]->flags & kMdbKeyUnique)) continue;
    const MdbIndex& index = rs->lists[k].index;
    // Deleted-flagged records are not in the index, so their keys can be used again. During an
    // update the range may hold the record itself, which must not count as a duplicate.
    for (auto [it, to] = index.equal_range(data); it != to; ++it)
      if (*it != self) return true;
  }
  return false;
}

// Gets by key value through the index of records not flagged deleted, or
// by a scan of the list for a cursor that sees them.
enum class Match { kEqual, kGreater, kGreaterEqual, kLess, kLessEqual };

MdbRecord* scanFor(const MdbCursor* c, Match m) {
  // Greater and equal matches walk from the front and less matches from the back, so the first hit
  // is also the nearest one.
  const bool forward = m == Match::kEqual || m == Match::kGreater || m == Match::kGreaterEqual;
  for (MdbRecord* r = forward ? listOf(c).first : listOf(c).last; r; r = step(c, r, forward)) {
    if (!visible(c, r)) continue;
    const int cmp = compare(c, r->data, c->buffer);
    if ((m == Match::kEqual && cmp == 0) || (m == Match::kGreater && cmp > 0) ||
        (m == Match::kGreaterEqual && cmp >= 0) || (m == Match::kLess && cmp < 0) ||
        (m == Match::kLessEqual && cmp <= 0))
      return r;
  }
  return nullptr;
}

MdbRecord* indexFor(const MdbCursor* c, Match m) {
  // With keys 10, 20, 20, 30 and probe 20, equal and greater-or-equal give the first 20, greater
  // gives 30, less gives 10 and less-or-equal gives the second 20.
  const MdbIndex& index = listOf(c).index;
  const unsigned char* probe = c->buffer;
  switch (m) {
    case Match::kEqual: {
      auto it = index.lower_bound(probe);
      // The lower bound may land on a greater key, so equality has to be checked.
      return it != index.end() && compare(c, (*it)->data, probe) == 0 ? *it : nullptr;
    }
    case Match::kGreater: {
      auto it = index.upper_bound(probe);
      return it != index.end() ? *it : nullptr;
    }
    case Match::kGreaterEqual: {
      auto it = index.lower_bound(probe);
      return it != index.end() ? *it : nullptr;
    }
    case Match::kLess: {
      auto it = index.lower_bound(probe);
      return it != index.begin() ? *std::prev(it) : nullptr;
    }
    case Match::kLessEqual: {
      auto it = index.upper_bound(probe);
      return it != index.begin() ? *std::prev(it) : nullptr;
    }
  }
  return nullptr;
}

int32_t getBy(const char* name, MdbCursor* c, Match m) {
  MdbRecord* r = c->includeDeleted ? scanFor(c, m) : indexFor(c, m);
  return found(name, c, r, m == Match::kEqual ? kNotFound : kEnd);
}

// Steps from the current record, or from the slots a delete left when there is none. Running off
// the end answers 9 and keeps the cursor where it was, so the opposite direction still works.
int32_t move(const char* name, MdbCursor* c, bool forward, bool distinct) {
  if (!c->current) {
    MdbRecord* slot =
        forward ? (distinct ? c->nextDistinct : c->next) : (distinct ? c->prevDistinct : c->prev);
    // A null slot means no delete left a neighbour here, whereas the end marker means a delete
    // found none on that side.
    if (!slot) return report(name, c, kNoCurrent);
    if (slot == kMdbEnd) return report(name, c, kEnd);
    // The slot is checked for visibility again, as its record may have been flagged deleted since.
    // No key bytes are passed because the distinct slots were already chosen with a different key.
    return found(name, c, seek(c, slot, forward, nullptr), kEnd);
  }
  MdbRecord* r =
      seek(c, step(c, c->current, forward), forward, distinct ? c->current->data : nullptr);
  if (!r) return report(name, c, kEnd);
  return found(name, c, r, kEnd);
}

// Turns "no neighbour" into the end marker, since null in a slot already means that no delete took
// place.
MdbRecord* orEnd(MdbRecord* r) { return r ? r : kMdbEnd; }

}  // namespace

MdbCursor* mdbCursorNew(MdbRecordset* rs) {
  if (!rs) return nullptr;
  // Zeroed memory starts the cursor on key 0 with no current record, empty slots and deleted
  // records hidden.
  auto* c = static_cast<MdbCursor*>(std::calloc(1, sizeof(MdbCursor)));
  if (!c) return nullptr;
  // At least one byte is requested because an allocation of size zero may return null, which would
  // look like a lack of memory.
  c->buffer = static_cast<unsigned char*>(std::calloc(1, std::max(rs->t->maxRecordLen, 1u)));
  if (!c->buffer) {
    std::free(c);
    return nullptr;
  }
  c->rs = rs;
  c->dataLen = rs->t->recordLen;
  return c;
}

void mdbCursorFree(MdbCursor* c) {
  if (!c) return;
  std::free(c->buffer);
  std::free(c);
}

// Returns the former setting so that a caller can put it back.
int mdbSetIncludeDeleted(MdbCursor* c, int include) {
  const int old = c->includeDeleted;
  c->includeDeleted = include;
  return old;
}

int32_t mdbSetKeyNum(MdbCursor* c, int32_t key) {
  if (key < 0 || static_cast<uint32_t>(key) >= c->rs->t->keyCount) return kBadKey;
  c->keyNum = key;
  // The current record is kept, so next and previous go on from it in the new key's order. The
  // slots belong to the old order, so after a delete a plain next answers 8 once the key is
  // changed.
  clearSlots(c);
  mdbTrace("mdb", "Navigate", "$0", "mdbSetKeyNum: struct=%s rs=%p rec=%p keyNum=%d",
           mdbStructName(c->rs->t), static_cast<void*>(c->rs), static_cast<void*>(c->current), key);
  return 0;
}

int32_t mdbFirst(MdbCursor* c) {
  return found("mdbFirst", c, seek(c, listOf(c).first, true, nullptr), kEnd);
}

int32_t mdbLast(MdbCursor* c) {
  return found("mdbLast", c, seek(c, listOf(c).last, false, nullptr), kEnd);
}

int32_t mdbNextEx(MdbCursor* c, bool distinct) { return move("mdbNextEx", c, true, distinct); }
int32_t mdbPrevEx(MdbCursor* c, bool distinct) { return move("mdbPrevEx", c, false, distinct); }
int32_t mdbGetEQ(MdbCursor* c) { return getBy("mdbGetEQ", c, Match::kEqual); }
int32_t mdbGetGT(MdbCursor* c) { return getBy("mdbGetGT", c, Match::kGreater); }
int32_t mdbGetGE(MdbCursor* c) { return getBy("mdbGetGE", c, Match::kGreaterEqual); }
int32_t mdbGetLT(MdbCursor* c) { return getBy("mdbGetLT", c, Match::kLess); }
int32_t mdbGetLE(MdbCursor* c) { return getBy("mdbGetLE", c, Match::kLessEqual); }

// Checks for duplicates first, then allocates, and only then touches the recordset. The new record
// becomes current on success; on failure the recordset's counters are as before and the user word
// still belongs to the caller.
int32_t mdbInsertEx(MdbCursor* c, uint32_t flags, void* user) {
  MdbRecordset* rs = c->rs;
  const MdbTemplate* t = rs->t;
  if (clashes(rs, c->buffer, nullptr)) return report("mdbInsertEx", c, kDuplicate);
  auto* rec = new (std::nothrow) MdbRecord;
  if (rec) {
    rec->links.reset(new (std::nothrow) MdbLink[mdbListCount(rs)]);
    rec->data = static_cast<unsigned char*>(std::calloc(1, std::max(t->maxRecordLen, 1u)));
    // The extra byte keeps the request above zero when the data length is 0, so null can only mean
    // a failed allocation.
    if (flags & kMdbHasBefore)
      rec->before = static_cast<unsigned char*>(std::malloc(c->dataLen + 1));
  }
  if (!rec || !rec->links || !rec->data || ((flags & kMdbHasBefore) && !rec->before)) {
    if (rec) mdbFreeRecord(rec, nullptr);
    return report("mdbInsertEx", c, kNoMemory);
  }
  // Remembered so that a failed link can take back the change made below.
  const int64_t extreme = rs->autoExtreme;
  if (t->autoIncField >= 0) {
    const MdbField& f = t->fields[t->autoIncField];
    const int64_t v = autoValue(f, c->buffer);
    // Zero asks for a generated value; anything else was given by the caller and only moves the
    // extreme. With extreme 10 and step 1, a zero field becomes 11.
    if (v != 0) {
      flags |= kMdbAutoGiven;
      followExtreme(rs, v);
    } else {
      rs->autoExtreme += t->autoIncStep;
      // Written into the cursor's buffer before the copies below, so the record, its before-image
      // and the caller all see the generated value.
      putAutoValue(f, c->buffer, rs->autoExtreme);
    }
  }
  rec->flags = flags;
  rec->user = user;
  rec->dataLen = c->dataLen;
  std::memcpy(rec->data, c->buffer, c->dataLen);
  if (flags & kMdbHasBefore) {
    std::memcpy(rec->before, c->buffer, c->dataLen);
    rec->beforeLen = c->dataLen;
  }
  rec->id = rs->lastId + 1;
  if (!mdbLinkAll(rs, rec)) {
    // Detached before the record is freed, because ownership passes to the recordset only with a
    // successful insert.
    rec->user = nullptr;
    mdbFreeRecord(rec, nullptr);
    rs->autoExtreme = extreme;
    return report("mdbInsertEx", c, kNoMemory);
  }
  // Advanced only after linking, so a failed insert uses up no identifier.
  rs->lastId = rec->id;
  c->current = rec;
  clearSlots(c);
  return report("mdbInsertEx", c, 0);
}

// Writes the cursor's buffer over the current record and moves it to its new place in the lists.
// Duplicates are checked before anything changes.
int32_t mdbUpdate(MdbCursor* c) {
  MdbRecord* rec = c->current;
  if (!rec) return report("mdbUpdate", c, kNoCurrent);
  MdbRecordset* rs = c->rs;
  if (clashes(rs, c->buffer, rec)) return report("mdbUpdate", c, kDuplicate);
  std::vector<unsigned char> old;
  try {
    // mdbReorder takes the old bytes beside the changed record, so they must be copied before the
    // overwrite below.
    old.assign(rec->data, rec->data + rs->t->maxRecordLen);
  } catch (const std::bad_alloc&) {
    return report("mdbUpdate", c, kNoMemory);
  }
  if (rs->t->autoIncField >= 0) {
    const MdbField& f = rs->t->fields[rs->t->autoIncField];
    const int64_t v = autoValue(f, c->buffer);
    // Zero or an unchanged value is not a newly given one and leaves the extreme alone. Unlike
    // insert, update generates no value for a zero field.
    if (v != 0 && v != autoValue(f, rec->data)) {
      rec->flags |= kMdbAutoGiven;
      followExtreme(rs, v);
    }
  }
  rec->dataLen = c->dataLen;
  std::memcpy(rec->data, c->buffer, c->dataLen);
  if (!mdbReorder(rs, rec, old.data())) return report("mdbUpdate", c, kNoMemory);
  rec->flags |= kMdbChanged;
  return report("mdbUpdate", c, 0);
}

// Leaves the cursor without a current record but with neighbours in its present key's order, so
// that a loop can delete and then step on.
int32_t mdbDeleteEx(MdbCursor* c, MdbUserFree freeUser) {
  MdbRecord* rec = c->current;
  if (!rec) return report("mdbDeleteEx", c, kNoCurrent);
  // The neighbours must be found while the record's links and data still exist. Deleting the first
  // 20 from 10, 20, 20, 30 sets next to the second 20, nextDistinct to 30, and both previous slots
  // to 10.
  c->next = orEnd(seek(c, step(c, rec, true), true, nullptr));
  c->prev = orEnd(seek(c, step(c, rec, false), false, nullptr));
  c->nextDistinct = orEnd(seek(c, step(c, rec, true), true, rec->data));
  c->prevDistinct = orEnd(seek(c, step(c, rec, false), false, rec->data));
  // Traced before the current record is cleared and possibly freed, so the line can still refer to
  // it.
  mdbTraceOp("mdbDeleteEx", c, 0);
  c->current = nullptr;
  if ((rec->flags & kMdbInFile) && !c->includeDeleted) {
    rec->flags |= kMdbDeleted;
    // The record stays linked and keeps its user word, but leaving the indexes hides it from
    // lookups and uniqueness checks.
    mdbUnindexAll(c->rs, rec);
  } else {
    // It must leave every list before being freed, or its neighbours would point at released
    // memory.
    mdbUnlinkAll(c->rs, rec);
    mdbFreeRecord(rec, freeUser);
  }
  return 0;
}

MdbRecord* mdbGetPos(MdbCursor* c) {
  mdbTraceOp("mdbGetPos", c, c->current ? 0 : kNoCurrent);
  return c->current;
}

// A null record answers 8 and leaves the present position unchanged.
int32_t mdbSetPos(MdbCursor* c, MdbRecord* rec) { return found("mdbSetPos", c, rec, kNoCurrent); }

int32_t mdbGetById(MdbCursor* c, int32_t id) {
  // Identifiers have no index, so this walks the current key's list and its cost grows with the
  // number of records.
  for (MdbRecord* r = listOf(c).first; r; r = step(c, r, true))
    if (r->id == id && visible(c, r)) return take(c, r);
  return kNotFound;
}

// Identifiers start at 1, so 0 can stand for no current record.
int32_t mdbCurrentId(const MdbCursor* c) { return c->current ? c->current->id : 0; }
uint32_t mdbGetDataLen(const MdbCursor* c) { return c->dataLen; }

int32_t mdbSetDataLen(MdbCursor* c, uint32_t length) {
  // Record data and cursor buffers are sized by the maximum record length, and this bound keeps
  // copies of dataLen bytes inside them.
  if (length > c->rs->t->maxRecordLen) return kBadLength;
  c->dataLen = length;
  return 0;
}

int32_t mdbRenewBefore(MdbRecord* rec) {
  auto* before = static_cast<unsigned char*>(std::realloc(rec->before, rec->dataLen + 1));
  // A failed realloc leaves the old block valid, and rec->before still points to it, so the
  // earlier before-image survives.
  if (!before) return kNoMemory;
  std::memcpy(before, rec->data, rec->dataLen);
  rec->before = before;
  // The flags are not touched; setting kMdbHasBefore is left to the caller.
  rec->beforeLen = rec->dataLen;
  return 0;
}
