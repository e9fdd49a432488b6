// Recordsets: their key lists and indexes, and their life.
#include <cstdlib>
#include <cstring>
#include <new>

#include "mdb/mdbinternal.h"
#include "mdb/mdbtrace.h"

namespace {

// Keeps the records of a recordset in one doubly linked list per key, each list paired with an
// ordered index of the same records. The list holds the full order, including records taken out of
// the index, and the index finds the place where a record is linked. mdbLinkAll and mdbUnlinkAll
// add and remove a record in all lists, mdbUnindexAll drops it from the indexes only, and
// mdbReorder moves it after its bytes change. Clearing walks list 0 to free the records; deleting
// clears first, then releases the binding, an owned template and the recordset.
MdbRecord endMarker;

// Equal keys are allowed, so the key only narrows the search to a range and the pointer picks out
// the record itself.
MdbIndex::iterator findIn(MdbIndex& index, MdbRecord* rec) {
  auto [from, to] = index.equal_range(rec);
  for (auto it = from; it != to; ++it)
    if (*it == rec) return it;
  return index.end();
}

// The list order of the key: before the anchor (null: at the end).
void linkBefore(MdbKeyList& list, uint32_t k, MdbRecord* rec, MdbRecord* anchor) {
  MdbLink& l = rec->links[k];
  l.next = anchor;
  // Must be read before the anchor's prev is overwritten below: putting B before C in A, C gives B
  // the prev A.
  l.prev = anchor ? anchor->links[k].prev : list.last;
  (l.prev ? l.prev->links[k].next : list.first) = rec;
  (anchor ? anchor->links[k].prev : list.last) = rec;
}

// The record must be in the list: a null prev is read as "first" and a null next as "last", so a
// second call would clear both ends of the list.
void unlink(MdbKeyList& list, uint32_t k, MdbRecord* rec) {
  MdbLink& l = rec->links[k];
  (l.prev ? l.prev->links[k].next : list.first) = l.next;
  (l.next ? l.next->links[k].prev : list.last) = l.prev;
  l.prev = l.next = nullptr;
  if (l.indexed) list.index.erase(l.at);
  l.indexed = false;
}

// Indexes the record and links it before the first strictly greater
// record not flagged deleted.
void linkOrdered(MdbKeyList& list, uint32_t k, MdbRecord* rec) {
  MdbLink& l = rec->links[k];
  // The insert comes first because it may throw, and then neither the link nor the list has
  // changed. An equal key lands after its equals: a new 20 among 10, 20, 30 is linked before 30.
  l.at = list.index.insert(rec);
  l.indexed = true;
  auto after = std::next(l.at);
  linkBefore(list, k, rec, after == list.index.end() ? nullptr : *after);
}

}  // namespace

// A marker address that equals neither null nor any other record.
MdbRecord* const kMdbEnd = &endMarker;

bool MdbKeyLess::operator()(const MdbRecord* a, const MdbRecord* b) const {
  return mdbCompareKey(t, key, a->data, b->data) < 0;
}
// The overloads with raw key bytes allow a search without a record, as the upper_bound in
// mdbReorder does.
bool MdbKeyLess::operator()(const MdbRecord* a, const unsigned char* b) const {
  return mdbCompareKey(t, key, a->data, b) < 0;
}
bool MdbKeyLess::operator()(const unsigned char* a, const MdbRecord* b) const {
  return mdbCompareKey(t, key, a, b->data) < 0;
}

// All or nothing: if the index of key 2 runs out of memory, keys 1 and 0 are unlinked again, key 2
// was not yet touched, and the count stays as it was.
bool mdbLinkAll(MdbRecordset* rs, MdbRecord* rec) {
  uint32_t k = 0;
  try {
    for (; k < mdbListCount(rs); ++k) linkOrdered(rs->lists[k], k, rec);
  } catch (const std::bad_alloc&) {
    while (k-- > 0) unlink(rs->lists[k], k, rec);
    return false;
  }
  ++rs->count;
  return true;
}

void mdbUnlinkAll(MdbRecordset* rs, MdbRecord* rec) {
  for (uint32_t k = 0; k < mdbListCount(rs); ++k) unlink(rs->lists[k], k, rec);
  --rs->count;
}

// The record keeps its place in every list and in the count, so list neighbours stay reachable
// from it.
void mdbUnindexAll(MdbRecordset* rs, MdbRecord* rec) {
  for (uint32_t k = 0; k < mdbListCount(rs); ++k) {
    MdbLink& l = rec->links[k];
    if (l.indexed) rs->lists[k].index.erase(l.at);
    l.indexed = false;
  }
}

// Expects the new bytes in rec->data already and the former ones in oldData; returns false when an
// index insert runs out of memory.
bool mdbReorder(MdbRecordset* rs, MdbRecord* rec, const unsigned char* oldData) {
  for (uint32_t k = 0; k < mdbListCount(rs); ++k) {
    MdbKeyList& list = rs->lists[k];
    MdbLink& l = rec->links[k];
    const MdbKey* key = rs->t->keys[k];
    // The index was ordered by the old bytes: take the record out by them.
    if (l.indexed) {
      unsigned char* now = rec->data;
      // The search compares through rec->data, so the old bytes must be in place while it runs.
      rec->data = const_cast<unsigned char*>(oldData);
      list.index.erase(findIn(list.index, rec));
      rec->data = now;
      l.indexed = false;
    }
    // Equal neighbours count as ordered. In 10, 20, 30 a change of 20 to 25 keeps its place, while
    // 35 forces a new link.
    const bool outOfOrder = (l.prev && mdbCompareKey(rs->t, key, l.prev->data, rec->data) > 0) ||
                            (l.next && mdbCompareKey(rs->t, key, l.next->data, rec->data) < 0);
    try {
      if (outOfOrder) {
        unlink(list, k, rec);
        if (!(rec->flags & kMdbDeleted)) {
          linkOrdered(list, k, rec);
        } else {
          // A deleted record gets a place in the list by its key but stays out of the index.
          auto anchor = list.index.upper_bound(rec->data);
          linkBefore(list, k, rec, anchor == list.index.end() ? nullptr : *anchor);
        }
      } else if (!(rec->flags & kMdbDeleted)) {
        // The nearest indexed record after this one serves as the insert hint, so that among equal
        // keys the index keeps the same order as the list; a plain insert would put the record
        // after all its equals.
        MdbRecord* next = l.next;
        while (next && !next->links[k].indexed) next = next->links[k].next;
        l.at = list.index.insert(next ? next->links[k].at : list.index.end(), rec);
        l.indexed = true;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

// Does not unlink: the caller must have taken the record out or, like mdbClearRecordsetEx, reset
// the lists itself.
void mdbFreeRecord(MdbRecord* rec, MdbUserFree freeUser) {
  if (freeUser && rec->user) freeUser(rec->user);
  std::free(rec->data);
  std::free(rec->before);
  delete rec;
}

MdbRecordset* mdbCreateRecordsetEx(MdbTemplate* t, void* binding) {
  if (!t) return nullptr;
  auto* rs = new (std::nothrow) MdbRecordset;
  if (rs) {
    rs->lists.reset(new (std::nothrow) MdbKeyList[kMdbMaxKeys]);
    if (!rs->lists) {
      delete rs;
      rs = nullptr;
    }
  }
  if (rs) {
    rs->t = t;
    rs->binding = binding;
    // Each index stores its key pointer now, so a key added to the template later is not seen by
    // its comparator, which keeps null.
    for (uint32_t k = 0; k < kMdbMaxKeys; ++k)
      rs->lists[k].index = MdbIndex(MdbKeyLess{t, k < t->keyCount ? t->keys[k] : nullptr});
  }
  mdbTraceRecordset("mdbCreateRecordsetEx", t, rs, rs ? 0 : -1);
  return rs;
}

int32_t mdbClearRecordsetEx(MdbRecordset* rs, MdbUserFree freeUser) {
  if (!rs) return -1;
  // The list is walked, not the index, because unindexed records must be freed too; next is read
  // before its record goes.
  for (MdbRecord* r = rs->lists[0].first; r;) {
    MdbRecord* next = r->links[0].next;
    mdbFreeRecord(r, freeUser);
    r = next;
  }
  for (uint32_t k = 0; k < mdbListCount(rs); ++k) {
    rs->lists[k].first = rs->lists[k].last = nullptr;
    rs->lists[k].index.clear();
  }
  rs->count = 0;
  mdbTraceRecordset("mdbClearRecordsetEx", rs->t, rs, 0);
  return 0;
}

int32_t mdbDeleteRecordsetEx(MdbRecordset* rs, MdbUserFree freeUser, MdbBindingFree freeBinding) {
  if (!rs) return -1;
  mdbClearRecordsetEx(rs, freeUser);
  if (freeBinding && rs->binding) freeBinding(rs->binding);
  // Traced before the template is freed, since the line prints the template's structure name.
  mdbTraceRecordset("mdbDeleteRecordsetEx", rs->t, rs, 0);
  if (rs->ownsTemplate) mdbTemplateFree(rs->t);
  delete rs;
  return 0;
}

MdbTemplate* mdbRecordsetTemplate(const MdbRecordset* rs) { return rs->t; }
void* mdbRecordsetBinding(const MdbRecordset* rs) { return rs->binding; }
void mdbSetRecordsetBinding(MdbRecordset* rs, void* binding) { rs->binding = binding; }
void mdbSetOwnsTemplate(MdbRecordset* rs, bool owns) { rs->ownsTemplate = owns; }
void* mdbRecordsetFile(const MdbRecordset* rs) { return rs->file; }
void mdbSetRecordsetFile(MdbRecordset* rs, void* file) { rs->file = file; }
size_t mdbRecordCount(const MdbRecordset* rs) { return rs->count; }

uint32_t mdbRecordFlags(const MdbRecord* rec) { return rec->flags; }
// Changes the flags only; it is mdbUnindexAll that takes a record out of the indexes.
void mdbSetRecordFlags(MdbRecord* rec, uint32_t flags) { rec->flags = flags; }
const unsigned char* mdbRecordData(const MdbRecord* rec, uint32_t* length) {
  if (length) *length = rec->dataLen;
  return rec->data;
}
const unsigned char* mdbRecordBefore(const MdbRecord* rec, uint32_t* length) {
  if (length) *length = rec->beforeLen;
  return rec->before;
}
void* mdbRecordUser(const MdbRecord* rec) { return rec->user; }
void mdbSetRecordUser(MdbRecord* rec, void* user) { rec->user = user; }
int32_t mdbRecordId(const MdbRecord* rec) { return rec->id; }
