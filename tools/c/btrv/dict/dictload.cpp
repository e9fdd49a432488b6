// One description read from one dictionary file and laid out in one
// allocation: header, field entries, segment entries, texts.
#include "btrv/dict/dictload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "appsvc/bapp.h"
#include "btrv/btrvfile.h"
#include "btrv/dict/dictrec.h"

namespace {

constexpr BtrvOp kGetEqual = 5;
constexpr BtrvOp kGetNext = 6;
constexpr BtrvOp kGetGreaterOrEqual = 9;
constexpr int32_t kStatusNotFound = 4;
constexpr int32_t kStatusEndOfFile = 9;
constexpr uint16_t kDefaultScale = 4;

template <size_t N>
std::string textOf(const char (&field)[N]) {
  // A text that fills its field has no terminator, so the length is bounded by the array size.
  return std::string(field, strnlen(field, N));
}

template <class Rec>
Rec recordOf(const BtrvFile* file) {
  // A record shorter than Rec keeps zeros in its tail, and a longer one is cut. The copy also
  // outlives the next read, which reuses the file's data buffer.
  Rec rec{};
  std::memcpy(&rec, file->data, std::min<uint32_t>(file->dataLen, sizeof rec));
  return rec;
}

// The 'd' or 'k' records of one file in number order; 0 at the normal end
// of the scan, else the status that broke it.
template <class Rec>
int32_t scan(BtrvFile* file, int32_t codeFile, char letter, std::vector<Rec>& out) {
  // Builds the key from the file identifier, the letter and a number left at zero, so that
  // greater-or-equal lands on the lowest number. Identifier 7 with 'd' gives 07 00 00 00 64 00 00.
  auto* key = static_cast<unsigned char*>(file->key);
  std::memset(key, 0, kDictKeyLen);
  std::memcpy(key, &codeFile, sizeof codeFile);
  key[sizeof codeFile] = static_cast<unsigned char>(letter);
  file->keyNum = kDictKeyByFile;
  for (int32_t status = btrvGet(file, kGetGreaterOrEqual);; status = btrvGet(file, kGetNext)) {
    // Both statuses mean that no record lies at or after the key, which is an ordinary end: a
    // structure without keys gives an empty list, not a failure.
    if (status == kStatusNotFound || status == kStatusEndOfFile) return 0;
    if (status != 0) return status;
    const Rec rec = recordOf<Rec>(file);
    // The key order keeps the records of one file and letter together, so the first foreign record
    // ends the walk.
    if (rec.codeFile != codeFile || rec.group != letter) return 0;
    out.push_back(rec);
  }
}

// The texts of a description, gathered before its one allocation.
class TextPool {
 public:
  // Returns an offset and not a pointer, because the string may move as it grows. build turns
  // offsets into pointers once the final block exists.
  size_t add(const std::string& text) {
    const size_t at = bytes_.size();
    bytes_ += text;
    bytes_ += '\0';
    return at;
  }
  size_t size() const { return bytes_.size(); }
  const char* data() const { return bytes_.data(); }

 private:
  std::string bytes_;
};

uint16_t pointOf(const DictFieldRec& rec) {
  // NUMERIC fields carry their scale in the high byte, above the point value, unless SQL mode is
  // on. Point 2 with a stored scale of 0 gives 2 | 4 << 8 = 0x0402; the shift binds before the or.
  if (rec.type != kDictTypeNumeric || bappSqlMode) return rec.point;
  const uint16_t scale = rec.numericScale ? rec.numericScale : kDefaultScale;
  return static_cast<uint16_t>(rec.point | scale << 8);
}

// Turns the records into one block that a single free releases. Whatever can throw bad_alloc
// happens before the calloc, so a throw cannot leak the block; keep it so when adding steps. *out
// is set only on success.
DictLoad build(const DictFileRec& head, const std::vector<DictFieldRec>& fieldRecs,
               const std::vector<DictKeyRec>& keyRecs, const char* dictName, DictStruct** out) {
  std::vector<DictSegment> segments;
  // Keys are numbered by counting from 0 in record order. The number moves on after a segment
  // without the continues flag, so flags 0x10, 0x10, 0 make three segments of key 0 and the next
  // record starts key 1.
  uint16_t keyNum = 0;
  for (const DictKeyRec& k : keyRecs) {
    const auto at = std::find_if(fieldRecs.begin(), fieldRecs.end(),
                                 [&](const DictFieldRec& f) { return f.codeField == k.codeField; });
    // A segment whose field is not among the field records fails the whole load, since its field
    // index could not be filled in.
    if (at == fieldRecs.end()) return DictLoad::kFailed;
    segments.push_back({static_cast<uint16_t>(at - fieldRecs.begin()),
                        keyNum,
                        k.type,
                        k.size,
                        k.flags,
                        k.nullValue,
                        {0, 0}});
    if (!(k.flags & kDictSegContinues)) ++keyNum;
  }
  TextPool pool;
  const size_t name = pool.add(textOf(head.name));
  const size_t owner = pool.add(textOf(head.owner));
  const size_t comment = pool.add(textOf(head.contents));
  const size_t dict = pool.add(dictName);
  // Two offsets per field, the name at 2 * i and the contents at 2 * i + 1; the loop that fills
  // the field entries relies on this pairing.
  std::vector<size_t> fieldTexts;
  for (const DictFieldRec& f : fieldRecs) {
    fieldTexts.push_back(pool.add(textOf(f.name)));
    fieldTexts.push_back(pool.add(textOf(f.contents)));
  }
  // Byte offsets of the parts inside the block. The texts come last, as characters need no
  // alignment.
  const size_t fieldsAt = sizeof(DictStruct);
  const size_t segmentsAt = fieldsAt + fieldRecs.size() * sizeof(DictField);
  const size_t textsAt = segmentsAt + segments.size() * sizeof(DictSegment);
  // The block must come from the malloc family because the manager gives descriptions back with
  // std::free.
  auto* bytes = static_cast<char*>(std::calloc(1, textsAt + pool.size()));
  if (!bytes) return DictLoad::kFailed;
  char* texts = bytes + textsAt;
  std::memcpy(texts, pool.data(), pool.size());
  auto* desc = new (bytes) DictStruct{};
  auto* fields = reinterpret_cast<DictField*>(bytes + fieldsAt);
  // Fields lie without gaps, each starting where the one before it ends: sizes 4, 2 and 8 give
  // offsets 0, 4 and 6. The final sum, 14 here, goes into the header.
  uint16_t offset = 0;
  for (size_t i = 0; i < fieldRecs.size(); ++i) {
    const DictFieldRec& f = fieldRecs[i];
    fields[i] = {texts + fieldTexts[2 * i],
                 texts + fieldTexts[2 * i + 1],
                 f.type,
                 f.size,
                 offset,
                 f.width,
                 pointOf(f),
                 static_cast<uint8_t>(f.viewScrol[0] == 0)};
    offset = static_cast<uint16_t>(offset + f.size);
  }
  if (!segments.empty())
    std::memcpy(bytes + segmentsAt, segments.data(), segments.size() * sizeof(DictSegment));
  *desc = {texts + name,
           texts + owner,
           texts + comment,
           head.flags,
           head.typeOwner,
           head.maxVarLen,
           offset,
           static_cast<uint8_t>(head.useBlob != 0),
           texts + dict,
           static_cast<uint16_t>(fieldRecs.size()),
           static_cast<uint16_t>(segments.size()),
           fieldRecs.empty() ? nullptr : fields,
           segments.empty() ? nullptr : reinterpret_cast<DictSegment*>(bytes + segmentsAt),
           head.pageSize};
  *out = desc;
  return DictLoad::kFound;
}

}  // namespace

// Finds the 'f' record by name, then collects its field and key records and hands everything to
// build. With headerOnly the two scans are skipped, so the description has zero fields and
// segments and null pointers for both.
DictLoad dictLoadStruct(BtrvFile* file, const char* dictName, const char* name, bool headerOnly,
                        DictStruct** out) {
  *out = nullptr;
  auto* key = static_cast<char*>(file->key);
  std::memset(key, 0, kDictKeyLen);
  key[0] = kDictFileLetter;
  // At most 13 characters of the name take part. strncpy fills the rest of the key with zeros,
  // matching the padding of the stored names.
  std::strncpy(key + 1, name, kDictKeyLen - 1);
  file->keyNum = kDictKeyByName;
  // Whatever status the read gives, other than 0, counts as absent, which lets the manager go on
  // to the next dictionary.
  if (btrvGet(file, kGetEqual) != 0) return DictLoad::kAbsent;
  // The head must be copied out now, because the scans read other records through the same file.
  const DictFileRec head = recordOf<DictFileRec>(file);
  std::vector<DictFieldRec> fields;
  std::vector<DictKeyRec> keys;
  try {
    if (!headerOnly && (scan(file, head.codeFile, kDictFieldLetter, fields) != 0 ||
                        scan(file, head.codeFile, kDictKeyLetter, keys) != 0))
      return DictLoad::kFailed;
    return build(head, fields, keys, dictName, out);
  } catch (const std::bad_alloc&) {
    return DictLoad::kFailed;
  }
}
