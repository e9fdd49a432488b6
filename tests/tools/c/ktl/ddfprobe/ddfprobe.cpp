// ddfprobe: writes module texts into a module dictionary.
//
//   ddfprobe put DDF MODULE PART CRC TEXT [FLAGS [STAMP]]
//
// Creates DDF when it is missing (41-byte records with a variable part,
// key 0 the 25-byte module name and the 16-bit part number; the owner name
// of the BTRMACOWNER setting, readable without it) and writes one part:
// MODULE cut to 24 characters and upper-cased, TEXT's bytes as the data,
// CRC, FLAGS and STAMP as given (decimal or 0x hex).  A part that exists is
// rewritten.  A failure prints the record manager's status and exits 1;
// bad arguments exit 2.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvreq.h"
#include "btrv/core/btcore.h"
#include "btrv/core/btdatabase.h"
#include "sys/rtinit.h"

namespace {

// The runtime's start reads "ktreq.ini" and binds the record manager.
const TRuntimeInit runtimeInit;

constexpr int32_t kOpInsert = 2, kOpUpdate = 3, kOpGetEqual = 5;
constexpr size_t kHead = 41;

int usage() {
  std::fprintf(stderr, "usage: ddfprobe put DDF MODULE PART CRC TEXT [FLAGS [STAMP]]\n");
  return 2;
}

bool number(const char* text, uint64_t max, uint64_t* out) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno || end == text || *end || *text == '-' || v > max) return false;
  *out = v;
  return true;
}

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

// The create buffer: the file layout, then the two segments of key 0.
std::string layout() {
  uint8_t b[48] = {};
  put16(b, kHead);
  put16(b + 2, 4096);
  put16(b + 4, 1);
  put16(b + 10, 0x1);  // a variable part
  uint8_t* s = b + 16;
  put16(s, 1), put16(s + 2, 25), put16(s + 4, 0x110);  // name, continued
  s += 16;
  put16(s, 26), put16(s + 2, 2), put16(s + 4, 0x100), s[10] = 1;  // part, integer
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

int failed(const char* what, int32_t status) {
  std::fprintf(stderr, "ddfprobe: %s: status %d\n", what, status);
  return 1;
}

int put(char** argv, int argc) {
  uint64_t part, crc, flags = 0, stamp = 0;
  if (!number(argv[2], 0xFFFF, &part) || part == 0 || !number(argv[3], 0xFFFFFFFF, &crc) ||
      (argc > 5 && !number(argv[5], 0xFF, &flags)) ||
      (argc > 6 && !number(argv[6], 0xFFFFFFFF, &stamp)))
    return usage();
  const char* path = argv[0];
  const std::string text = argv[4];
  if (text.size() > 4096) return usage();
  const char* owner = btrvReqSettings()->btrmacOwner;
  BtErrorInfo info{};
  BtDatabase* db = bshLoginEx4(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, &info, nullptr,
                               -1, nullptr);
  if (!db) return failed("login", info.code);
  struct Session {
    BtDatabase* db;
    BtTable* table = nullptr;
    ~Session() {
      if (table) btCloseTableFile(table);
      btCloseDatabase(db);
    }
  } session{db};
  btSetBlobBuffSize(db, 4096);
  BtTable* t = session.table = btOpenTableFile(db, path, owner, 0);
  if (!t) {
    std::string spec = layout();
    int32_t status = btCreateTableFile(db, path, spec.data(), uint32_t(spec.size()));
    if (status != 0) return failed("create", status);
    t = session.table = btOpenTableFile(db, path, nullptr, 0);
    if (!t) return failed("open", db->lastStatus);
    if ((status = btSetOwner(t, owner)) != 0) return failed("owner", status);
  }
  auto* r = static_cast<uint8_t*>(t->record);
  auto* key = static_cast<uint8_t*>(t->key);
  std::memset(key, 0, 27);
  const std::string module = argv[1];
  for (size_t i = 0; i < module.size() && i < 24; ++i)
    key[i] = uint8_t(std::toupper(static_cast<unsigned char>(module[i])));
  put16(key + 25, uint32_t(part));
  t->keyNum = 0;
  const bool exists = btGet(t, kOpGetEqual, 0) == 0;
  std::memset(r, 0, kHead + text.size());
  std::memcpy(r, key, 27);
  put16(r + 27, uint32_t(text.size()));
  put32(r + 29, uint32_t(crc));
  put32(r + 35, uint32_t(stamp));
  r[39] = uint8_t(flags);
  std::memcpy(r + kHead, text.data(), text.size());
  const int32_t status = btWrite(t, exists ? kOpUpdate : kOpInsert, int32_t(text.size()));
  return status == 0 ? 0 : failed("write", status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || argc > 9 || std::strcmp(argv[1], "put") != 0) return usage();
  return put(argv + 2, argc - 2);
}
