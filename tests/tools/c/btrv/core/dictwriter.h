// Dictionary files for the record-access tests: 'f', 'd' and 'k' records
// of 87 bytes written through the call gate into a record-manager file
// with the three keys the readers use, and optionally the VERSION record.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "intfile.h"

// Builds a small dictionary file from in-memory descriptions and writes it through the record
// manager. writeDict creates and opens the file, turns every file, field and key segment into an
// 87-byte record, inserts the records in that order and closes the file. The three record builders
// start from zeroed bytes and patch values in at fixed offsets, so whatever they do not set reads
// as zero. One position block carries the open file from call to call.
struct DictField {
  int32_t id;
  std::string name;
  uint8_t type;
  uint16_t size;
  std::string comment = "";
  uint8_t scale = 0;  // byte 84
  char scrol = 'Y';   // ViewScrol
  uint16_t width = 10;
};

struct DictSeg {
  int32_t fieldId;  // the 'd' identifier, or one no field has
  uint16_t size;
  uint16_t flags;
  uint8_t type;         // KS_Type
  uint8_t number = 0;   // byte 53
  uint8_t primary = 0;  // PrimaryKey
  std::string comment = "";
};

struct DictFile {
  int32_t id;
  std::string name;
  std::vector<DictField> fields;
  std::vector<DictSeg> segs;
  uint16_t fileFlags = 0;
  uint16_t maxVarLen = 0;
  uint8_t useBlob = 0;
  std::string owner = "";
  std::string comment = "";
};

namespace dictwriter {

// Replaces as many bytes as it inserts, so a record stays at 87 bytes only while the offset plus
// the length does not pass its end.
inline void put(std::string& r, size_t at, const std::string& bytes) {
  r.replace(at, bytes.size(), bytes);
}
// Cuts the text to one byte less than the field: a 40-character name in the 24-byte field at
// offset 11 keeps 23 characters, and byte 34 stays zero.
inline void putText(std::string& r, size_t at, const std::string& text, size_t field) {
  put(r, at, text.substr(0, field - 1));
}

inline std::string fileRecord(const DictFile& f) {
  std::string r(87, '\0');
  uint16_t length = 0;
  for (const auto& d : f.fields) length = uint16_t(length + d.size);
  put(r, 0, le32(uint32_t(f.id)));
  r[4] = 'f';
  putText(r, 5, f.name, 14);
  putText(r, 18, f.owner, 9);
  putText(r, 29, f.comment, 33);
  put(r, 62, le16(length) + le16(1024));
  put(r, 72, le16(f.fileFlags));
  put(r, 78, le16(f.maxVarLen));
  r[80] = char(f.useBlob);
  return r;
}

inline std::string fieldRecord(const DictFile& f, const DictField& d, uint16_t number) {
  std::string r(87, '\0');
  put(r, 0, le32(uint32_t(d.id)));
  r[4] = 'd';
  put(r, 5, le32(uint32_t(f.id)) + le16(number));
  putText(r, 11, d.name, 24);
  r[35] = char(d.type);
  put(r, 38, le16(d.width) + le16(d.size));
  putText(r, 42, d.comment, 37);
  r[79] = d.scrol;
  r[84] = char(d.scale);
  return r;
}

inline std::string keyRecord(const DictFile& f, const DictSeg& k, uint16_t number) {
  std::string r(87, '\0');
  // Identifiers of all record kinds share the unique key 0, so the derived one must not meet
  // another: segment 2 of file 7 gets 7002, which no file or field may use.
  put(r, 0, le32(uint32_t(f.id * 1000 + number)));
  r[4] = 'k';
  put(r, 5, le32(uint32_t(f.id)) + le16(number) + le32(uint32_t(k.fieldId)));
  putText(r, 17, k.comment, 22);
  put(r, 41, le16(k.size) + le16(k.flags));
  r[49] = char(k.type);
  r[53] = char(k.number);
  r[55] = char(k.primary);
  return r;
}

// Key 0 identifier; key 1 letter + name (14 bytes); key 2 file identifier,
// letter, number.  Duplicates on 1 and 2.
inline std::string layout() {
  const auto seg = [](uint16_t pos, uint16_t len, uint16_t flags, uint8_t type) {
    return le16(pos) + le16(len) + le16(flags) + le32(0) + char(type) + char(0) + le16(0) +
           char(0) + char(0);
  };
  // Sixteen header bytes and six segments of sixteen make 112 bytes. Positions count from 1, so
  // position 5 is the letter at offset 4. Flag 0x10 says that the next segment continues the same
  // key, which joins the six segments into three keys.
  return le16(87) + le16(1024) + le16(3) + le32(0) + le16(0) + le16(0) + le16(0) +
         seg(1, 4, 0x100, 1) + seg(5, 1, 0x113, 0) + seg(6, 13, 0x103, 0) + seg(6, 4, 0x113, 1) +
         seg(5, 1, 0x113, 0) + seg(10, 2, 0x103, 1);
}

inline int32_t call(BtrvOp op, uint8_t* pos, std::string& data, const std::string& key,
                    int32_t keyNum = 0) {
  uint32_t len = uint32_t(data.size());
  std::string k = key;
  return btrvCall(op, pos, data.data(), &len, k.data(), int32_t(k.size()), keyNum, 0);
}

}  // namespace dictwriter

// Writes the dictionary; a version adds the VERSION record.  0 or the
// first failing status.
inline int32_t writeDict(const std::string& path, const std::vector<DictFile>& files,
                         std::optional<int32_t> version = std::nullopt) {
  using namespace dictwriter;
  uint8_t pos[128] = {};
  std::string fileDef = layout();
  if (int32_t s = call(14, pos, fileDef, path + '\0')) return s;
  std::string none;
  if (int32_t s = call(0, pos, none, path + '\0')) return s;
  std::vector<std::string> records;
  for (const auto& f : files) {
    records.push_back(fileRecord(f));
    for (size_t i = 0; i < f.fields.size(); ++i)
      records.push_back(fieldRecord(f, f.fields[i], uint16_t(i)));
    for (size_t i = 0; i < f.segs.size(); ++i)
      records.push_back(keyRecord(f, f.segs[i], uint16_t(i)));
  }
  if (version) {
    std::string r(87, '\0');
    // The letter at offset 4 stays zero here, which sets this record apart from the 'f', 'd' and
    // 'k' ones.
    put(r, 0, le32(999999));
    put(r, 5, "VERSION");
    put(r, 18, le32(uint32_t(*version)));
    records.push_back(r);
  }
  int32_t status = 0;
  // The first failure ends the inserts but still reaches the close, whose own status is dropped in
  // favour of this one.
  for (auto& r : records)
    if ((status = call(2, pos, r, std::string(14, '\0'))) != 0) break;
  std::string empty;
  call(1, pos, empty, "");
  return status;
}
