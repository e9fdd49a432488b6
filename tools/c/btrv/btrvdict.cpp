// The file layer's uses of the structure dictionary: files created from a
// structure, key limits and the description of the current key.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictload.h"
#include "btrv/dict/dictrec.h"
#include "core/cpcase.h"

namespace {

// Turns structure descriptions from the dictionary into what the file layer needs: a create buffer
// for a new file, limit values for a key or record buffer, and a list of the current key's
// segments. Each function fetches a structure, copies what it needs and gives the structure back
// before returning. Structures that come from the list are released, while one loaded from a named
// dictionary is freed.
constexpr int32_t kStatusBadName = 11;
constexpr int32_t kStatusBadKeyCount = 26;
constexpr int32_t kStatusNoStruct = -12;
constexpr size_t kSpecBytes = 2185;
constexpr size_t kSpecHeadBytes = 16;
constexpr size_t kSegmentBytes = 16;
constexpr size_t kAcsBytes = 1 + 8 + 256;
constexpr unsigned char kAcsMark = 0xAC;
constexpr char kAcsName[] = "CASENSEN";
constexpr CodePageId kAcsCodePage = cpKtOem;

// Stores the low byte first on any host: 0x0102 becomes 02 01.
void putU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// The structure from the named dictionary file alone, not cached.
DictStruct* loadFrom(const char* dictionary, const char* structName) {
  std::string opened;
  BtrvFile* file = dictOpenFile(dictionary, nullptr, &opened);
  if (!file) return nullptr;
  DictStruct* desc = nullptr;
  dictLoadStruct(file, opened.c_str(), structName, false, &desc);
  btrvClose(&file);
  return desc;
}

// The create buffer of the structure; false when its segments do not fit.
bool fileDefOf(const DictStruct* desc, unsigned char* fileDef) {
  // Room for the collating table is asked for even when no segment uses one. 119 segments fit
  // exactly, 16 + 119 * 16 + 265 = 2185; 120 are refused.
  if (kSpecHeadBytes + size_t{desc->segCount} * kSegmentBytes + kAcsBytes > kSpecBytes)
    return false;
  uint16_t keys = 0;
  bool acs = false;
  unsigned char* seg = fileDef + kSpecHeadBytes;
  for (uint16_t i = 0; i < desc->segCount; ++i, seg += kSegmentBytes) {
    const DictSegment& s = desc->segments[i];
    // A key ends at its first segment without the continue flag, so flags of set, clear, clear
    // count as two keys.
    if (!(s.flags & kDictSegContinues)) ++keys;
    acs |= (s.flags & kDictSegAcs) != 0;
    // Dictionary offsets start at 0, positions in the create buffer at 1.
    putU16(seg, static_cast<uint16_t>(desc->fields[s.field].offset + 1));
    putU16(seg + 2, s.size);
    putU16(seg + 4, s.flags);
    seg[10] = static_cast<unsigned char>(s.type);
    seg[11] = s.nullValue;
  }
  putU16(fileDef, desc->fixedLen);
  putU16(fileDef + 2, desc->pageSize);
  putU16(fileDef + 4, keys);
  putU16(fileDef + 10, desc->fileFlags);
  // seg now stands just behind the last segment, where the single table goes: one mark byte, 8
  // name characters without terminator, and the upper-case form of each of the 256 codes.
  if (acs) {
    seg[0] = kAcsMark;
    std::memcpy(seg + 1, kAcsName, 8);
    for (int b = 0; b < 256; ++b)
      seg[9 + b] = static_cast<unsigned char>(cpToUpper(b, kAcsCodePage));
  }
  return true;
}

// fromList must tell where the structure came from, as the two sources are given back in different
// ways.
void giveBack(DictStruct* desc, bool fromList) {
  if (fromList)
    dictReleaseStruct(&desc);
  else
    std::free(desc);
}

}  // namespace

int32_t btrvCreateFromDict(const char* structName, const char* dictionary, const char* fileName) {
  if (!fileName || !*fileName) return btrvRefuseNamed(kBtrvOpCreate, kStatusBadName, structName);
  const bool fromList = !dictionary;
  DictStruct* desc = !structName ? nullptr
                     : fromList  ? dictFindStruct(structName, 0)
                                 : loadFrom(dictionary, structName);
  if (!desc) return btrvRefuseNamed(kBtrvOpCreate, kStatusNoStruct, structName);
  // The vector starts zeroed, and fileDefOf relies on that for the bytes it does not write.
  std::vector<unsigned char> fileDef(kSpecBytes);
  const bool fits = fileDefOf(desc, fileDef.data());
  // The buffer now holds all that the create needs, so the structure goes back before either exit.
  giveBack(desc, fromList);
  if (!fits) return btrvRefuseNamed(kBtrvOpCreate, kStatusBadKeyCount, structName);
  uint32_t len = kSpecBytes;
  const int32_t status = btrvCreate(fileName, fileDef.data(), &len, 0);
  // btrvCreate left the file name as the failure name; the structure's name replaces it.
  if (status != 0) btrvSetFailName(structName);
  return status;
}

// Buffer and length may be left out. A negative key number then picks the record buffer; otherwise
// the sign of limit picks key2, key3 or the working key.
int32_t btrvFillKeyLimits(const BtrvKeyLimits* request) {
  if (!request || !request->file) return btrvNoFile(kBtrvOpStat);
  BtrvFile* file = request->file;
  const bool record = request->keyNum < 0;
  void* buffer = request->buffer;
  if (!buffer)
    buffer = record               ? file->data
             : request->limit < 0 ? file->key2
             : request->limit > 0 ? file->key3
                                  : file->key;
  // A null length pointer and a length of -1 both ask for the file's own length; the length used
  // is written back at the end.
  int32_t length = request->length ? *request->length : -1;
  if (length == -1) length = static_cast<int32_t>(record ? file->bufLen : file->keyLen);
  // Limit 0, a memory file or a file without a structure leaves desc null, and the buffer is then
  // filled with zeros under status 0.
  DictStruct* desc =
      request->limit == 0 || file->kind == BTRV_KIND_MEMORY ? nullptr : dictFileStruct(file);
  int32_t status = 0;
  if (desc) {
    status = dictKeyLimits(desc, request->keyNum, request->limit, buffer, &length);
    dictReleaseStruct(&desc);
  } else if (length > 0) {
    std::memset(buffer, 0, static_cast<size_t>(length));
  }
  if (request->length) *request->length = length;
  return status;
}

// Returns the number of segments, 0 without a current key or a structure, and -1 for a null path
// or a failed allocation.
int32_t btrvGetKeySegments(BtrvFile* file, BtrvKeyPath** path) {
  if (!path) return -1;
  *path = nullptr;
  if (!file || file->keyNum < 0) return 0;
  DictStruct* desc = dictFileStruct(file);
  if (!desc) return 0;
  std::vector<const DictSegment*> segs;
  // Counts every string copied below, terminators included. Table "CUST" with fields "ID" and
  // "NAME" needs 2 + 5 + 3 + 5 = 15 bytes, so a string added there must be counted here.
  size_t texts = 2 + std::strlen(desc->name) + 1;
  for (uint16_t i = 0; i < desc->segCount; ++i) {
    if (desc->segments[i].keyNum != file->keyNum) continue;
    segs.push_back(&desc->segments[i]);
    texts += std::strlen(desc->fields[desc->segments[i].field].name) + 1;
  }
  // Header, segment items and texts share one block, in that order.
  const size_t head = sizeof(BtrvKeyPath) + segs.size() * sizeof(BtrvKeySegment);
  auto* bytes = segs.empty() ? nullptr : static_cast<char*>(std::calloc(1, head + texts));
  int32_t count = bytes ? static_cast<int32_t>(segs.size()) : segs.empty() ? 0 : -1;
  if (bytes) {
    auto* out = reinterpret_cast<BtrvKeyPath*>(bytes);
    auto* items = reinterpret_cast<BtrvKeySegment*>(bytes + sizeof(BtrvKeyPath));
    char* text = bytes + head;
    const char* alias = std::strcpy(text, "t");
    const char* table = std::strcpy(text + 2, desc->name);
    text += 2 + std::strlen(desc->name) + 1;
    for (size_t i = 0; i < segs.size(); ++i) {
      const DictField& field = desc->fields[segs[i]->field];
      const char* name = std::strcpy(text, field.name);
      text += std::strlen(field.name) + 1;
      // The last member points into the file's data buffer, so it shows the current record and is
      // valid only while that buffer lives.
      items[i] = {alias, table, name,
                  static_cast<uint8_t>((segs[i]->flags & kDictSegDescending) != 0),
                  static_cast<char*>(file->data) + field.offset};
    }
    *out = {items, count, 0};
    *path = out;
  }
  dictReleaseStruct(&desc);
  return count;
}

// One free is enough, because the path is the start of the block that holds the items and texts.
void btrvFreeKeySegments(BtrvKeyPath* path) { std::free(path); }
