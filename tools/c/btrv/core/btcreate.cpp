// A table file created from the dictionary's description of a structure.
#include <cstring>
#include <string>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btdictrec.h"
#include "files/fsname.h"

namespace {

using namespace btdict;

// Turns a structure's dictionary records into one create buffer and has the table file made from
// it. The buffer holds 16 bytes for the file, 16 for each key record and, if a segment wants it,
// 265 for the collating sequence. buildSpec copies the stored specifications first and then
// overwrites the values it derives from the field and key lists. bshCreateFile owns the records
// and the buffer and gives both back before it returns.
constexpr size_t kSpecBytes = 16;
constexpr size_t kAcsBytes = 265;
constexpr uint16_t kSegAcs = 0x20;
constexpr uint16_t kKeyNumbersGiven = 0x400;
constexpr uint16_t kWithContinues = 0x1200;

const uint8_t* bytesOf(void* rec) { return static_cast<BshRec*>(rec)->bytes; }

// The offset of the field whose 'd' identifier is id, and the record
// length; -1 when no field has it.
int32_t fieldOffset(RingList* fields, int32_t id, uint32_t* recordLen) {
  // The walk goes on after a match because the sum needs every field: with sizes 4, 10 and 2 and
  // the second matching, the offset is 4 and the length 16.
  int32_t found = -1;
  uint32_t at = 0;
  for (void* d = ringFirst(fields); d; d = ringNext(fields, d)) {
    if (found < 0 && get32(bytesOf(d)) == id) found = int32_t(at);
    at += get16(bytesOf(d) + kFieldSizeAt);
  }
  if (recordLen) *recordLen = at;
  return found;
}

// The create buffer: file specification, key specifications, and the
// alternate collating sequence when a segment asks for one.
void buildSpec(BtDatabase* db, BshStructRecs* recs, uint8_t* spec, bool acs) {
  std::memcpy(spec, recs->file + kFileSpecAt, kSpecBytes);
  uint32_t recordLen = 0;
  fieldOffset(&recs->fields, -1, &recordLen);
  uint8_t* at = spec + kSpecBytes;
  uint32_t keys = 0, keyNumber = 0;
  for (void* k = ringFirst(&recs->keys); k; k = ringNext(&recs->keys, k), at += kSpecBytes) {
    const uint8_t* r = bytesOf(k);
    std::memcpy(at, r + kKeySpecAt, kSpecBytes);
    if (r[kKeyNumberAt] != 0) keyNumber = r[kKeyNumberAt];
    const int32_t offset = fieldOffset(&recs->fields, get32(r + kKeyFieldAt), nullptr);
    // Positions count from 1, so offset 4 is stored as 5; without a matching field the copied
    // position stays.
    if (offset >= 0) put16(at, uint32_t(offset) + 1);
    at[14] = uint8_t(keyNumber);
    // Segments of one key share its number, which moves on only after the last: three records with
    // number byte 0, the first continuing, get 0, 0, 1 and count as 2 keys.
    if (!(get16(r + kKeyFlagsAt) & kSegContinues)) {
      ++keys;
      ++keyNumber;
    }
  }
  put16(spec, recordLen);
  put16(spec + 4, keys);
  uint16_t flags = get16(spec + 10) | kKeyNumbersGiven;
  if (flags & kSegContinues) flags |= kWithContinues;
  put16(spec + 10, flags);
  // The loop has left the pointer just past the last key specification, where the caller reserved
  // room under the same acs flag.
  if (acs && db->collate) db->collate(at, db->collateWord);
}

}  // namespace

int32_t bshCreateFile(BtDatabase* db, const char* structName, const char* fileName) {
  if (!db) return -1;
  db->lastStatus = -1;
  BshStructRecs* recs = bshGetStruct(db, structName);
  if (!recs) return -1;
  bool acs = false;
  for (void* k = ringFirst(&recs->keys); k; k = ringNext(&recs->keys, k))
    acs = acs || (get16(bytesOf(k) + kKeyFlagsAt) & kSegAcs);
  // Three key records with a collating sequence take 16 + 48 + 265 = 329 bytes.
  const size_t size =
      kSpecBytes + kSpecBytes * size_t(ringCount(&recs->keys)) + (acs ? kAcsBytes : 0);
  auto* spec = static_cast<uint8_t*>(db->alloc(size));
  if (!spec) {
    bshFreeStructRecs(recs, db);
    // Set again because the dictionary reads have stored their own statuses since the start.
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("bshCreateFile"));
    return -1;
  }
  buildSpec(db, recs, spec, acs);
  const std::string name =
      fileName ? std::string(fileName) : fsQualify(structName, db->dataDir, ".dbt");
  const int32_t status = btCreateTableFile(db, name.c_str(), spec, uint32_t(size));
  db->release(spec);
  bshFreeStructRecs(recs, db);
  return status;
}
