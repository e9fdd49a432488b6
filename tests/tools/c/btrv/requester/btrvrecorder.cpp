// A requester that records what reaches it, built only for the tests.
//
// Every call appends one line to the file named by KTBTRV_RECORDER_LOG:
//   BTRCALL op=<op> keynum=<n> keylen=<n> key=<key> datalen=<n>
//   BTRCALLID op=<op> keynum=<n> keylen=<n> key=<key> datalen=<n> id=<32 hex digits>
// The key of an open (0) or create (14) is the name up to its terminator in
// double quotes, as a record manager reads it; any other key is keylen
// bytes in hex; a null key is "null".  KTBTRV_RECORDER_ANSWER scripts the
// answer: "<status>" or "<status>,<data length to write back>"; without it
// every call answers 0 and leaves the data length.
#include <cstdio>
#include <cstdlib>
#include <string>

#pragma GCC visibility push(default)
#include "ktbtrv/ktbtrv.h"
#pragma GCC visibility pop

namespace {

std::string hex(const void* p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
    out += b;
  }
  return out;
}

std::string keyText(uint16_t op, const void* key, uint8_t keyLen) {
  if (!key) return "null";
  if (op == 0 || op == 14) return "\"" + std::string(static_cast<const char*>(key)) + "\"";
  return hex(key, keyLen);
}

int16_t record(const char* entry, uint16_t op, uint32_t* dataLen, void* key, uint8_t keyLen,
               int8_t keyNum, const uint8_t* id) {
  if (const char* path = std::getenv("KTBTRV_RECORDER_LOG")) {
    std::string line = std::string(entry) + " op=" + std::to_string(op) +
                       " keynum=" + std::to_string(keyNum) + " keylen=" + std::to_string(keyLen) +
                       " key=" + keyText(op, key, keyLen) +
                       " datalen=" + std::to_string(dataLen ? *dataLen : 0);
    if (id) line += " id=" + hex(id, 16);
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  int status = 0;
  unsigned long newLen = 0;
  const char* answer = std::getenv("KTBTRV_RECORDER_ANSWER");
  int fields = answer ? std::sscanf(answer, "%d,%lu", &status, &newLen) : 0;
  if (fields == 2 && dataLen) *dataLen = static_cast<uint32_t>(newLen);
  return static_cast<int16_t>(status);
}

}  // namespace

int16_t BTRCALL(uint16_t op, void*, void*, uint32_t* dataLen, void* key, uint8_t keyLen,
                int8_t keyNum) {
  return record("BTRCALL", op, dataLen, key, keyLen, keyNum, nullptr);
}

int16_t BTRCALLID(uint16_t op, void*, void*, uint32_t* dataLen, void* key, uint8_t keyLen,
                  int8_t keyNum, const uint8_t clientId[16]) {
  return record("BTRCALLID", op, dataLen, key, keyLen, keyNum, clientId);
}
