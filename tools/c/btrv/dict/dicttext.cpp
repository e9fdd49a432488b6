// Dictionary values rendered for display.
#include <algorithm>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictrec.h"

namespace {

constexpr int kShownAsString = 7;
constexpr int kNoRendering = -1;
constexpr BtrvOp kGetEqual = 5;
constexpr int32_t kReadOnly = -2;

// One letter per bit from bit 0, a blank for a clear bit.
std::string bitLetters(unsigned value, const char* letters) {
  std::string out;
  // The letters set both the width and the bits looked at: value 5 with "ABC" gives "A C". The
  // shift binds before the and, and both before the choice.
  for (unsigned bit = 0; letters[bit]; ++bit) out += value >> bit & 1 ? letters[bit] : ' ';
  return out;
}

// The name of the record with the identifier, read from the dictionary.
template <class Rec>
bool nameById(const char* dictName, int32_t id, std::string* name) {
  // Opens the dictionary anew for each lookup and closes it again whether or not the record is
  // found. Rec must have a name member, so key records cannot be looked up this way.
  BtrvFile* file = nullptr;
  if (btrvOpen(&file, dictName, kReadOnly, kDictRecordLen, kDictKeyLen, kDictKeyById, nullptr,
               nullptr, nullptr, nullptr) != 0)
    return false;
  // The identifier fills the first 4 bytes of the key buffer and the rest is cleared, so nothing
  // from an earlier key stays behind.
  std::memset(file->key, 0, kDictKeyLen);
  std::memcpy(file->key, &id, sizeof id);
  const bool found = btrvGet(file, kGetEqual) == 0;
  if (found) {
    Rec rec{};
    // The record is copied out before the close below, and a short one leaves zeros in the rest of
    // rec.
    std::memcpy(&rec, file->data, std::min<uint32_t>(file->dataLen, sizeof rec));
    *name = std::string(rec.name, strnlen(rec.name, sizeof rec.name));
  }
  btrvClose(&file);
  return found;
}

// A type without a name leaves out unchanged and counts as not rendered.
bool typeName(const char* name, std::string* out) {
  if (name) *out = name;
  return name != nullptr;
}

// The offset of a field inside the record selects the rendering, and only the two bit fields have
// one here. typeOwner 2 shows as " E".
bool renderFile(const DictFileRec& rec, int offset, std::string* out) {
  if (offset == offsetof(DictFileRec, typeOwner))
    *out = bitLetters(rec.typeOwner & 0x3, "RE");
  else if (offset == offsetof(DictFileRec, flags))
    *out = bitLetters(rec.flags & 0xFF, "VTPCK123");
  else
    return false;
  return true;
}

bool renderField(const char* dictName, const DictFieldRec& rec, int offset, std::string* out) {
  // The identifier alone says little to a reader, so the name of the file it refers to is fetched
  // from the same dictionary.
  if (offset == offsetof(DictFieldRec, codeFile))
    return nameById<DictFileRec>(dictName, rec.codeFile, out);
  if (offset == offsetof(DictFieldRec, type)) return typeName(dictFieldTypeName(rec.type), out);
  return false;
}

bool renderKey(const char* dictName, const DictKeyRec& rec, int offset, std::string* out) {
  switch (offset) {
    case offsetof(DictKeyRec, codeFile):
      return nameById<DictFileRec>(dictName, rec.codeFile, out);
    case offsetof(DictKeyRec, codeField):
      return nameById<DictFieldRec>(dictName, rec.codeField, out);
    // Ten bits, ten letters: flags 0x110 set bits 4 and 8 and show as four blanks, S, three
    // blanks, E and a blank.
    case offsetof(DictKeyRec, flags):
      *out = bitLetters(rec.flags & 0x3FF, "DMBNSAOUEL");
      return true;
    case offsetof(DictKeyRec, type):
      return typeName(dictKeyTypeName(rec.type), out);
    default:
      return false;
  }
}

template <class Rec>
Rec recordAt(const void* record) {
  // The whole structure is copied, so the caller's record must hold all 87 bytes, whichever field
  // is asked for.
  Rec rec;
  std::memcpy(&rec, record, sizeof rec);
  return rec;
}

}  // namespace

int dictTypeText(const char* dictName, const void* record, int offset, char* out, size_t size) {
  if (!record || !out || size == 0) return kNoRendering;
  *out = '\0';
  std::string text;
  bool rendered = false;
  // The letter at offset 4 is common to the three kinds of record, so it can be read before the
  // kind is known.
  switch (static_cast<const char*>(record)[4]) {
    case kDictFileLetter:
      rendered = renderFile(recordAt<DictFileRec>(record), offset, &text);
      break;
    case kDictFieldLetter:
      rendered = offset < static_cast<int>(kDictRecordLen) &&
                 renderField(dictName, recordAt<DictFieldRec>(record), offset, &text);
      break;
    case kDictKeyLetter:
      rendered = renderKey(dictName, recordAt<DictKeyRec>(record), offset, &text);
      break;
    default:
      break;
  }
  if (!rendered) return kNoRendering;
  // Text that is too long is cut to leave room for the terminator and still counts as rendered; a
  // size of 1 gives an empty string and the answer 7.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return kShownAsString;
}
