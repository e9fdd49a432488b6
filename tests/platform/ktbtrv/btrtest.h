// Calls into the real libktbtrv.so from build/bin, and the small fixtures the
// record-manager tests share: layouts built field by field, one open
// file with its position block, and the sqlite3 shell on a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktbtrv.h"
#include "kttest.h"

namespace btrtest {

// The library's two entries, loaded once.
BtrCallFn btrCall();
BtrCallIdFn btrCallId();

struct Seg {
  uint16_t position;  // from 1
  uint16_t length;
  uint16_t flags;
  uint8_t type = 0;
  uint8_t nullValue = 0;
  uint8_t keyNumber = 0;
};

// A create buffer: file layout, segments, and the collating
// sequence when acs is not empty (265 bytes).
std::string layout(uint16_t recordLength, uint16_t keys, const std::vector<Seg>& segs,
                   uint16_t fileFlags = 0, const std::string& acs = "", uint16_t pageSize = 1024);
// The "CASENSEN" sequence: 0xAC, the name, ASCII letters folded to upper case.
std::string upperAcs();

std::string le32(uint32_t v);
std::string le16(uint16_t v);
uint32_t le32At(const std::string& s, size_t at);

// A name terminated as open and create read it.
std::string cname(const std::string& path);

// Creates path from a layout with key number keyNum; the status.
int16_t create(const std::string& path, const std::string& layout, int8_t keyNum = 0);

// One open file.  Every call passes a data buffer of the given capacity (or
// of the data's size) and a key buffer of 255 bytes; data and key hold what
// the call gave back.
class File {
 public:
  File() = default;
  // A file of the client with this 16-byte identifier (BTRCALLID).
  explicit File(const std::string& clientId) : client_(clientId) {}
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int16_t open(const std::string& path, int8_t mode = 0);
  int16_t close();
  // A call on this file's position block.
  int16_t call(uint16_t op, int8_t keyNum, uint32_t capacity = 0);
  int16_t insert(const std::string& record, int8_t keyNum = 0);
  int16_t update(const std::string& record, int8_t keyNum = 0);
  // Gets with a key value in the key buffer (the rest zero).
  int16_t get(uint16_t op, int8_t keyNum, const std::string& keyValue = "",
              uint32_t capacity = 4096);
  // The records' first byte, walking a key (get first/last, then next or
  // previous) or the positions (step first/last, then next or previous).
  std::string walk(int8_t keyNum, bool forward = true);
  std::string stepWalk(bool forward = true);
  // Get position; 0 when it fails.
  uint32_t position();

  uint8_t pos[128] = {};
  std::string data;
  std::string key = std::string(255, '\0');
  uint32_t dataLen = 0;

 private:
  int16_t raw(uint16_t op, void* data, uint32_t* len, void* key, uint8_t keyLen, int8_t keyNum);
  std::string client_;
  bool opened_ = false;
};

// The identifier of client slot n as the record-access library makes it.
std::string clientId(uint16_t n);
// A call without a file (begin, end, abort, stop) for a client ("" the
// default one).
int16_t clientCall(uint16_t op, const std::string& client = "");

// Runs python3 with the arguments (a script and its own); its exit status,
// with what it wrote in out.  asNobody runs it as user and group 65534.
int python(const std::vector<std::string>& args, std::string* out, bool asNobody = false);
// The statuses a second process's calls on a file answer (see peer.py).
std::string peer(const std::string& path, const std::vector<std::string>& cmds,
                 bool asNobody = false);
// A create buffer in hex, as peer.py takes it.
std::string hex(const std::string& bytes);

// One statement through the sqlite3 shell on a file; its output.
std::string shell(const std::string& path, const std::string& sql);
// How many copies in the first key's table (k0) differ from the record at
// their position or have none: "0\n" when every copy is its record's.
std::string copyMismatches(const std::string& path);

}  // namespace btrtest
