// Operator passwords, kept only as hashes: PBKDF2-HMAC-SHA256 over the
// password with 16 bytes of random salt, the iteration count kept beside
// the hash, in the record-manager file "operpass" of the tools folder (54
// bytes: i16 operator, unique key 0; u32 iterations; salt; hash).  The file
// is made, mode 0600, at the first write.  Comparisons run in constant
// time; every buffer that held a password or a derived key is wiped.
//
// operPassLookup (operator, out): 0 with the record, 4 when the operator
// has no hash, another status when the file cannot be read (12: no file).
// operPassMatches (record, password): true only for an intact record
// (iterations 1..10,000,000) whose hash the password gives.
// operPassSet (operator, password): stores a new salt and hash (inserted or
// updated); the status.
// operPassWipe (buffer, size): clears a password buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OperPassRec {
  int16_t oper;
  uint32_t iterations;
  unsigned char salt[16];
  unsigned char hash[32];
};
#pragma pack(pop)
static_assert(sizeof(OperPassRec) == 54);

inline constexpr uint32_t kOperPassIterations = 100000;

int32_t operPassLookup(int16_t oper, OperPassRec* out);
bool operPassMatches(const OperPassRec& record, const char* password);
int32_t operPassSet(int16_t oper, const char* password);
void operPassWipe(void* buffer, std::size_t size);
