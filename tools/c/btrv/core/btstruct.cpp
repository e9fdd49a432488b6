// Structures: loading from the dictionary records, the database's list of
// structures and their references, and the lookups by name and index.
#include "btrv/core/btstruct.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btdictrec.h"
#include "core/cpcase.h"

namespace {

using namespace btdict;

// Packs the dictionary records of one structure into a single block (BtStruct, then its arrays,
// then its texts) and answers lookups from it. StrucLoad_x measures the records, allocates once
// and lets fillFields and then fillSegments write the texts, so measuring and filling must count
// the same bytes. Lookups by name add a reference and StrucRelease drops one; the last drop takes
// the structure off the database's list, closes the tables still attached and frees the block.
// Texts are found by walking terminated strings, key segments by scanning runs of one key number.
constexpr uint16_t kVariableRecords = 0x1;
constexpr uint16_t kAnyVarRoom = 0xFFFF;
constexpr int32_t kAnyVarRoomBytes = 61440;
constexpr uint16_t kNotCandidate = 0x001 | 0x008 | 0x200;

const uint8_t* bytesOf(void* rec) { return static_cast<BshRec*>(rec)->bytes; }
// Bounded by the field, because a text that fills its field has no terminator in the record.
size_t textLen(const uint8_t* p, size_t field) {
  return strnlen(reinterpret_cast<const char*>(p), field);
}

// Copies a text field with its terminator; answers the place after it.
char* putText(char* to, const uint8_t* p, size_t field) {
  // Writes the text and one byte more: "AB" in a 24-byte field takes 3 bytes.
  const size_t n = textLen(p, field);
  std::memcpy(to, p, n);
  to[n] = '\0';
  return to + n + 1;
}

// Must count exactly what putText writes. An empty text still counts 1, which keeps the n-th text
// in step with the n-th record.
size_t textBytes(RingList* list, size_t at, size_t field) {
  size_t n = 0;
  for (void* r = ringFirst(list); r; r = ringNext(list, r))
    n += textLen(bytesOf(r) + at, field) + 1;
  return n;
}

// The n-th of the terminated texts.
const char* nthText(const char* texts, int32_t n) {
  // Has no bound of its own; callers check the index first.
  for (; n > 0; --n) texts += std::strlen(texts) + 1;
  return texts;
}

// Closes the structure's tables and frees it; it has left the list.
void destroy(BtStruct* s) {
  // The table is already off the ring when tblDetach runs, so strucP is cleared to keep tblDetach
  // from removing it a second time.
  while (auto* t = static_cast<BtStrucTable*>(ringPopFirst(&s->tables))) {
    t->strucP = nullptr;
    tblDetach(t);
  }
  s->db->release(s);
}

// Sizes 4, 13 and 2 give offsets 0, 4 and 17. The text cursor is passed by reference so that
// fillSegments goes on where this stops.
void fillFields(BtStruct* s, BshStructRecs* recs, char*& text, bool comments) {
  int32_t i = 0, offset = 0;
  for (void* d = ringFirst(&recs->fields); d; d = ringNext(&recs->fields, d), ++i) {
    const uint8_t* r = bytesOf(d);
    s->fields[i] = {r[kFieldTypeAt], get16(r + kFieldSizeAt), offset};
    offset += s->fields[i].size;
    const uint8_t scrol = r[kViewScrolAt];
    s->views[i] = {get16(r + kFieldWidthAt), r[kScaleAt], uint8_t(scrol == 0 || scrol == ' ')};
  }
  s->names = text;
  for (void* d = ringFirst(&recs->fields); d; d = ringNext(&recs->fields, d))
    text = putText(text, bytesOf(d) + kFieldNameAt, kFieldNameLen);
  // The comment pointers then stay null from the clearing in StrucLoad_x, which the comment
  // lookups answer with "".
  if (!comments) return;
  s->fileComment = text;
  text = putText(text, recs->file + kFileContentsAt, kFileContentsLen);
  s->fieldComments = text;
  for (void* d = ringFirst(&recs->fields); d; d = ringNext(&recs->fields, d))
    text = putText(text, bytesOf(d) + kFieldContentsAt, kFieldContentsLen);
}

// Matches the id in the first four bytes of the field record and answers the position in the list,
// which is also the index into the structure's fields.
int16_t fieldById(BshStructRecs* recs, int32_t id) {
  int16_t i = 0;
  for (void* d = ringFirst(&recs->fields); d; d = ringNext(&recs->fields, d), ++i)
    if (get32(bytesOf(d)) == id) return i;
  return -1;
}

void fillSegments(BtStruct* s, BshStructRecs* recs, char*& text, bool comments) {
  int32_t i = 0, key = 0, seg = 0, candidate = -1;
  for (void* k = ringFirst(&recs->keys); k; k = ringNext(&recs->keys, k), ++i) {
    const uint8_t* r = bytesOf(k);
    // Later segments of a key cannot change its number. Three one-segment keys with bytes 0, 5 and
    // 0 become keys 0, 5 and 6, since counting goes on from the fixed number.
    if (r[kKeyNumberAt] != 0 && seg == 0) key = r[kKeyNumberAt];
    const uint16_t flags = get16(r + kKeyFlagsAt);
    s->segs[i] = {uint16_t(key), uint16_t(seg), fieldById(recs, get32(r + kKeyFieldAt)),
                  get16(r + kKeySizeAt)};
    s->keyAttrs[i] = {flags, r[kKeyTypeAt], r[kKeyNullAt]};
    if (r[kPrimaryAt] != 0 && s->primaryKey == -1) s->primaryKey = int16_t(key);
    // Tested per segment while no key is marked primary: flags 0x002 qualify, 0x003 do not because
    // of bit 0x001. A marked key found later still wins over the candidate.
    if (s->primaryKey == -1 && candidate == -1 && !(flags & kNotCandidate)) candidate = key;
    if (flags & kSegContinues) {
      ++seg;
    } else {
      ++key;
      seg = 0;
    }
  }
  if (s->primaryKey == -1) s->primaryKey = int16_t(candidate);
  if (!comments) return;
  s->keyComments = text;
  for (void* k = ringFirst(&recs->keys); k; k = ringNext(&recs->keys, k))
    text = putText(text, bytesOf(k) + kKeyContentsAt, kKeyContentsLen);
}

// Equals segs when there are no segments, so the loops over them do not run.
const BtStrucSeg* segEnd(const BtStruct* s) { return s->segs + s->segCount; }

}  // namespace

// Adds a new list entry without looking for one of the same name; StrucGet does that search first.
// The caller owns one reference to the result.
BtStruct* StrucLoad_x(BtDatabase* db, const char* name, bool withComments, bool keep) {
  if (!db || !name) return nullptr;
  BshStructRecs* recs = bshGetStruct(db, name);
  if (!recs) return nullptr;
  const auto fields = size_t(ringCount(&recs->fields));
  const auto segs = size_t(ringCount(&recs->keys));
  // A field costs 12 + 5 bytes and a segment 8 + 4, so 3 fields and 2 segments need 75 bytes
  // besides the BtStruct and the texts.
  size_t size = sizeof(BtStruct) + fields * (sizeof(BtStrucField) + sizeof(BtFieldView)) +
                segs * (sizeof(BtStrucSeg) + sizeof(BtKeyAttr)) +
                textBytes(&recs->fields, kFieldNameAt, kFieldNameLen);
  if (withComments)
    size += textLen(recs->file + kFileContentsAt, kFileContentsLen) + 1 +
            textBytes(&recs->fields, kFieldContentsAt, kFieldContentsLen) +
            textBytes(&recs->keys, kKeyContentsAt, kKeyContentsLen);
  auto* s = static_cast<BtStruct*>(db->alloc(size));
  if (!s) {
    bshFreeStructRecs(recs, db);
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("StrucLoad_x"));
    return nullptr;
  }
  std::memset(s, 0, size);
  s->db = db;
  s->loaded = 1;
  ringInit(&s->tables, 0, int32_t(offsetof(BtStrucTable, link)));
  ringAppend(&db->structs, s);
  // Copies at most 24 characters; the last byte stays zero from the memset and ends the name.
  std::memcpy(s->name, name, strnlen(name, sizeof s->name - 1));
  putText(s->owner, recs->file + kFileOwnerAt, sizeof s->owner - 1);
  if (get16(recs->file + kFileFlagsAt) & kVariableRecords) {
    const uint16_t room = get16(recs->file + kMaxVarLenAt);
    s->varRoom = room == kAnyVarRoom ? kAnyVarRoomBytes : room;
    s->blobKind = recs->file[kUseBlobAt] ? 2 : 1;
  }
  auto* area = reinterpret_cast<unsigned char*>(s + 1);
  s->fieldCount = int32_t(fields);
  s->segCount = int32_t(segs);
  // The arrays follow each other by falling alignment (4, 2, 2, then packed views and characters),
  // so no padding is needed and the computed size holds. Reordering them could misalign one.
  s->fields = reinterpret_cast<BtStrucField*>(area);
  s->segs = reinterpret_cast<BtStrucSeg*>(s->fields + fields);
  s->keyAttrs = reinterpret_cast<BtKeyAttr*>(s->segs + segs);
  s->views = reinterpret_cast<BtFieldView*>(s->keyAttrs + segs);
  char* text = reinterpret_cast<char*>(s->views + fields);
  // The second reference of a kept structure belongs to the list and is given back by
  // StrucDropKept.
  s->refCount = keep ? 2 : 1;
  s->kept = keep;
  s->primaryKey = -1;
  fillFields(s, recs, text, withComments);
  fillSegments(s, recs, text, withComments);
  bshFreeStructRecs(recs, db);
  return s;
}

// A hit raises the count, so the caller owes a StrucRelease. Entries whose loaded flag is clear
// are passed over.
BtStruct* StrucFind(BtDatabase* db, const char* name) {
  if (!db || !name) return nullptr;
  for (void* e = ringFirst(&db->structs); e; e = ringNext(&db->structs, e)) {
    auto* s = static_cast<BtStruct*>(e);
    if (s->loaded && cpStrICmp(s->name, name, cpKtOem) == 0) {
      ++s->refCount;
      return s;
    }
  }
  return nullptr;
}

// withComments and keep matter only for a fresh load; a structure already listed comes back as it
// is.
BtStruct* StrucGet(BtDatabase* db, const char* name, bool withComments, bool keep) {
  BtStruct* s = StrucFind(db, name);
  return s ? s : StrucLoad_x(db, name, withComments, keep);
}

BtStruct* StrucGetByName(BtDatabase* db, const char* name) {
  return StrucGet(db, name, false, false);
}

// Answers the structure while references remain and null once it is freed, so a caller can store
// the result over its pointer.
BtStruct* StrucRelease(BtStruct* s) {
  if (!s) return nullptr;
  if (--s->refCount > 0) return s;
  // The link lies inside the block, so the structure must leave the list before it is freed.
  ringRemove(&s->db->structs, s);
  destroy(s);
  return nullptr;
}

void StrucListAdd(BtDatabase* db, BtStruct* s) {
  if (db && s) ringAppend(&db->structs, s);
}

void StrucDropKept(BtDatabase* db) {
  if (!db) return;
  auto* s = static_cast<BtStruct*>(ringFirst(&db->structs));
  if (s && s->kept) {
    // Cleared before the release, which may free the structure.
    s->kept = 0;
    StrucRelease(s);
  }
}

// Ignores the reference counts: pointers to the structures or their tables are dead afterwards.
void StrucFreeAll(BtDatabase* db) {
  if (!db) return;
  while (auto* s = static_cast<BtStruct*>(ringPopFirst(&db->structs))) destroy(s);
}

int32_t StrucRecordLength(const BtStruct* s) {
  if (!s) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < s->fieldCount; ++i) n += s->fields[i].size;
  return n;
}

int32_t StrucMaxKeyLength(const BtStruct* s) {
  if (!s) return -1;
  int32_t longest = 0, current = 0;
  for (const BtStrucSeg* seg = s->segs; seg < segEnd(s); ++seg) {
    // The first test keeps seg[-1] inside the array. Sizes 4 and 2 for key 0 and 5 for key 1 run
    // 4, 6, 5 and answer 6.
    if (seg != s->segs && seg->keyNum != seg[-1].keyNum) current = 0;
    current += seg->size;
    longest = std::max(longest, current);
  }
  return longest;
}

int32_t StrucFieldIndex(const BtStruct* s, const char* name, bool ansi) {
  if (!s || !name) return -1;
  const char* n = s->names;
  for (int32_t i = 0; i < s->fieldCount; ++i, n += std::strlen(n) + 1)
    if (cpStrICmp(n, name, ansi ? cpKtAnsi : cpKtOem) == 0) return i;
  return -1;
}

int32_t StrucFieldIndexAnsi(const BtStruct* s, const char* name) {
  return StrucFieldIndex(s, name, true);
}

const char* StrucFieldName(const BtStruct* s, int32_t index) {
  if (!s || index < 0 || index >= s->fieldCount) return nullptr;
  return nthText(s->names, index);
}

const char* StrucFieldComment(const BtStruct* s, int32_t index) {
  // Without loaded comments the answer is "" for any index; with them, an index out of range gives
  // null.
  if (!s || !s->fieldComments) return "";
  if (index < 0 || index >= s->fieldCount) return nullptr;
  return nthText(s->fieldComments, index);
}

// The index counts segments, not keys.
const char* StrucKeyComment(const BtStruct* s, int32_t index) {
  if (!s || !s->keyComments) return "";
  if (index < 0 || index >= s->segCount) return nullptr;
  return nthText(s->keyComments, index);
}

// On failure the iterator is left untouched. It points into the structure, which must outlive it.
int32_t StrucKeySegFirst(BtKeySegIter* it, const BtStruct* s, int32_t keyNum) {
  if (!it || !s) return -1;
  for (const BtStrucSeg* seg = s->segs; seg < segEnd(s); ++seg)
    if (seg->keyNum == keyNum) {
      *it = {keyNum, seg, segEnd(s)};
      return 0;
    }
  return -1;
}

const BtStrucSeg* StrucKeySegNext(BtKeySegIter* it) {
  if (!it || !it->current || it->current >= it->end) return nullptr;
  const BtStrucSeg* seg = it->current++;
  // Jumps to the end once the next segment belongs to another key, so the next call answers null.
  // This needs the segments of a key to be adjacent, as fillSegments leaves them.
  if (it->current < it->end && it->current->keyNum != it->keyNum) it->current = it->end;
  return seg;
}

// Starts at the given segment and covers only the rest of its key; null means the first segment. A
// structure without segments gives -1.
int32_t StrucKeySegFrom(BtKeySegIter* it, const BtStruct* s, const BtStrucSeg* seg) {
  if (!it || !s) return -1;
  if (!seg) seg = s->segs;
  if (seg < s->segs || seg >= segEnd(s)) return -1;
  *it = {seg->keyNum, seg, segEnd(s)};
  return 0;
}
