// The inside of recordsets and records, shared by the memory database's
// units: one doubly linked list per key in the key's order, and beside it
// an ordered index of the records not flagged deleted.
#pragma once

#include <algorithm>
#include <memory>
#include <set>

#include "mdb/mdb.h"
#include "mdb/mdbcompare.h"

// Orders records (and probes, a record's bytes) by one key; equal keys
// stay in insertion order because a multiset inserts at the upper bound.
struct MdbKeyLess {
  using is_transparent = void;
  const MdbTemplate* t;
  const MdbKey* key;
  bool operator()(const MdbRecord* a, const MdbRecord* b) const;
  bool operator()(const MdbRecord* a, const unsigned char* b) const;
  bool operator()(const unsigned char* a, const MdbRecord* b) const;
};

using MdbIndex = std::multiset<MdbRecord*, MdbKeyLess>;

struct MdbLink {
  MdbRecord* prev = nullptr;
  MdbRecord* next = nullptr;
  MdbIndex::iterator at;
  bool indexed = false;
};

struct MdbRecord {
  uint32_t flags = 0;
  std::unique_ptr<MdbLink[]> links;
  unsigned char* data = nullptr;
  unsigned char* before = nullptr;
  int32_t id = 0;
  void* user = nullptr;
  uint32_t dataLen = 0;
  uint32_t beforeLen = 0;
};

struct MdbKeyList {
  MdbRecord* first = nullptr;
  MdbRecord* last = nullptr;
  MdbIndex index;
};

struct MdbRecordset {
  MdbTemplate* t = nullptr;
  std::unique_ptr<MdbKeyList[]> lists;
  int32_t lastId = 0;
  void* binding = nullptr;
  int64_t autoExtreme = 0;
  bool ownsTemplate = false;
  void* file = nullptr;
  size_t count = 0;
};

// Every recordset keeps one list at least: without keys, records stay in
// insertion order.
inline uint32_t mdbListCount(const MdbRecordset* rs) {
  return rs->t->keyCount > 0 ? rs->t->keyCount : 1;
}

// The end marker of a neighbour slot: no such neighbour exists.
extern MdbRecord* const kMdbEnd;

inline const unsigned char* mdbBytes(const MdbRecord* r) { return r->data; }

// Links the record into every key list by the order rule; false (and
// nothing linked) without memory.
bool mdbLinkAll(MdbRecordset* rs, MdbRecord* rec);
void mdbUnlinkAll(MdbRecordset* rs, MdbRecord* rec);
// Takes a record out of the indexes when it becomes flagged deleted.
void mdbUnindexAll(MdbRecordset* rs, MdbRecord* rec);
// Puts the record back in order in each list after its data changed.
bool mdbReorder(MdbRecordset* rs, MdbRecord* rec, const unsigned char* oldData);
void mdbFreeRecord(MdbRecord* rec, MdbUserFree freeUser);
