/*
 * Builds and checks the 49-byte owner record: mode at byte 0, salt at 1 to 16, hash at 17 to 48.
 * Making and matching share one derivation, so a change to its constants makes existing records
 * stop matching.
 */
#include "btrowner.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include "btrstatus.h"

namespace {

constexpr int kSalt = 16, kHash = 32, kIterations = 10000;
constexpr size_t kRecord = 1 + kSalt + kHash;

void derive(const std::string& name, const unsigned char* salt, unsigned char* out) {
  if (PKCS5_PBKDF2_HMAC(name.data(), static_cast<int>(name.size()), salt, kSalt, kIterations,
                        EVP_sha256(), kHash, out) != 1)
    throw BtrFault{kBtrIoError};
}

}  // namespace

bool btrOwnerName(const uint8_t* buffer, uint32_t length, std::string& name) {
  if (!buffer) return false;
  // The count may reach 9, which tells a name that is too long from one of exactly 8; a name that
  // fills the buffer needs no NUL.
  size_t n = 0;
  while (n < length && n <= 8 && buffer[n]) ++n;
  if (n == 0 || n > 8) return false;
  name.assign(reinterpret_cast<const char*>(buffer), n);
  return true;
}

std::string btrOwnerRecord(const std::string& name, uint8_t mode) {
  std::string record(kRecord, '\0');
  auto* r = reinterpret_cast<unsigned char*>(record.data());
  r[0] = mode;
  if (RAND_bytes(r + 1, kSalt) != 1) throw BtrFault{kBtrIoError};
  derive(name, r + 1, r + 1 + kSalt);
  return record;
}

bool btrOwnerMatches(const std::string& record, const std::string& name) {
  if (record.size() != kRecord) return false;
  const auto* r = reinterpret_cast<const unsigned char*>(record.data());
  unsigned char hash[kHash];
  derive(name, r + 1, hash);
  bool same = CRYPTO_memcmp(hash, r + 1 + kSalt, kHash) == 0;
  explicit_bzero(hash, sizeof hash);
  return same;
}

// An absent record answers 0 just as mode 0 does, so emptiness has to be tested separately.
uint8_t btrOwnerMode(const std::string& record) {
  return record.empty() ? 0 : static_cast<uint8_t>(record[0]);
}

void btrForget(std::string& name) {
  // The wipe comes before clear, which would set the size to 0.
  explicit_bzero(name.data(), name.size());
  name.clear();
}
