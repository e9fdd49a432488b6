// Templates: the record layout of a memory recordset.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mdb/mdb.h"

namespace {

// Builds and frees templates: the record lengths, the fields, the keys with their segments, and
// the field names packed one after another as terminated strings. A template starts zeroed, so the
// arrays can grow from null and an incomplete one can be freed. Fields are added one by one and
// widen the record as needed; keys are added next to them and refer to fields by index. The
// template owns all of this memory until mdbTemplateFree.
constexpr char kNoName[] = "(none)";

}  // namespace

MdbTemplate* mdbTemplateNew(uint32_t recordLen, uint32_t maxRecordLen, const char* structName) {
  auto* t = static_cast<MdbTemplate*>(std::calloc(1, sizeof(MdbTemplate)));
  if (!t) return nullptr;
  t->recordLen = recordLen;
  t->maxRecordLen = std::max(recordLen, maxRecordLen);
  // Field 0 is a valid index, so -1 stands for no auto-increment field.
  t->autoIncField = -1;
  t->autoIncStep = 1;
  if (structName && !(t->structName = strdup(structName))) {
    std::free(t);
    return nullptr;
  }
  return t;
}

MdbTemplate* mdbTemplateNew(uint32_t recordLen, uint32_t maxRecordLen) {
  return mdbTemplateNew(recordLen, maxRecordLen, nullptr);
}

MdbTemplate* mdbTemplateNew(uint32_t recordLen) { return mdbTemplateNew(recordLen, recordLen); }

void mdbTemplateFree(MdbTemplate* t) {
  if (!t) return;
  for (uint32_t k = 0; k < t->keyCount; ++k) std::free(t->keys[k]);
  std::free(t->fields);
  std::free(t->fieldNames);
  std::free(t->structName);
  std::free(t);
}

// Returns -1 for bad arguments or lack of memory and -4 for a second auto-increment field. The
// field count rises only after both arrays have grown, so a failure adds no field.
int32_t mdbTemplateAddField(MdbTemplate* t, const char* name, int32_t type, int32_t length,
                            int32_t offset) {
  if (!t || length < 0) return -1;
  if (type == kMdbTypeAutoInc && t->autoIncField >= 0) return -4;
  const char* text = name && *name ? name : kNoName;
  const size_t n = std::strlen(text) + 1;
  auto* fields =
      static_cast<MdbField*>(std::realloc(t->fields, (t->fieldCount + 1) * sizeof(MdbField)));
  if (!fields) return -1;
  // Stored at once, because realloc may have moved the block and the old pointer is then dead,
  // even if the names fail to grow next.
  t->fields = fields;
  auto* names = static_cast<char*>(std::realloc(t->fieldNames, t->namesLen + n));
  if (!names) return -1;
  t->fieldNames = names;
  std::memcpy(names + t->namesLen, text, n);
  t->namesLen += static_cast<uint32_t>(n);
  // A negative offset places the field right behind the previous one: after offset 4 and length 8
  // it becomes 12; a first field gets 0.
  if (offset < 0)
    offset =
        t->fieldCount ? fields[t->fieldCount - 1].offset + fields[t->fieldCount - 1].length : 0;
  fields[t->fieldCount] = {type, offset, length};
  if (type == kMdbTypeAutoInc) t->autoIncField = static_cast<int32_t>(t->fieldCount);
  ++t->fieldCount;
  const auto end = static_cast<uint32_t>(offset + length);
  t->recordLen = std::max(t->recordLen, end);
  t->maxRecordLen = std::max(t->maxRecordLen, end);
  return 0;
}

// Setting the same field again succeeds; a different one gives -4, and a missing field or
// unsuitable type gives -5.
int32_t mdbTemplateSetAutoInc(MdbTemplate* t, int32_t field) {
  if (!t || field < 0 || static_cast<uint32_t>(field) >= t->fieldCount) return -5;
  const int32_t type = t->fields[field].type;
  if (type != kMdbTypeInteger && type != kMdbTypeAutoInc) return -5;
  if (t->autoIncField >= 0 && t->autoIncField != field) return -4;
  t->autoIncField = field;
  return 0;
}

// Each key is a separate block, so the returned pointer stays valid while further keys are added.
// The template frees it.
MdbKey* mdbTemplateAddKey(MdbTemplate* t, uint32_t flags) {
  if (!t || t->keyCount >= kMdbMaxKeys) return nullptr;
  auto* key = static_cast<MdbKey*>(std::calloc(1, sizeof(MdbKey)));
  if (!key) return nullptr;
  key->flags = flags;
  t->keys[t->keyCount++] = key;
  return key;
}

// The field index is stored unchecked; mdbLongestKey uses it directly, so it must name an existing
// field by then.
int32_t mdbTemplateAddSegment(MdbKey* key, uint32_t field, uint32_t flags) {
  if (!key) return -1;
  if (key->segCount >= kMdbMaxSegments) return -2;
  key->segments[key->segCount++] = {flags, field};
  return 0;
}

// Skips one packed name per field: with "id", "name", "sum", field 2 starts at 3 + 5 = 8. The
// pointer may go stale when mdbTemplateAddField grows the names.
const char* mdbFieldName(const MdbTemplate* t, uint32_t field) {
  const char* p = t->fieldNames;
  if (!p || field >= t->fieldCount) return kNoName;
  for (uint32_t i = 0; i < field; ++i) p += std::strlen(p) + 1;
  return p;
}

// Adds up the segment lengths of each key and takes the largest: segments of 4 and 8 against a
// single 10 give 12. Without keys the result is 0.
uint32_t mdbLongestKey(const MdbTemplate* t) {
  uint32_t longest = 0;
  for (uint32_t k = 0; k < t->keyCount; ++k) {
    uint32_t sum = 0;
    for (uint32_t s = 0; s < t->keys[k]->segCount; ++s)
      sum += static_cast<uint32_t>(t->fields[t->keys[k]->segments[s].field].length);
    longest = std::max(longest, sum);
  }
  return longest;
}
