/*
 * Stores operator passwords as salted hashes and checks typed ones against them. operPassSet
 * derives a hash and writes the record; operPassLookup fetches that record, and operPassMatches
 * derives again with the record's own salt and iteration count and compares. Each lookup or store
 * opens the file through its own PassFile, which closes it on return. Only a store may create the
 * file.
 */
#include "ui/data/oper/operpass.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cstring>

#include "btrv/btrvfile.h"
#include "ui/data/oper/operfiles.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr int32_t kNotFound = 4, kNoFile = 12, kBadName = 11, kIoError = 2;
constexpr BtrvOp kInsert = 2, kUpdate = 3, kGetEqual = 5;
// Bounds the work a damaged count could cause, and keeps the count within int for the cast in
// derive.
constexpr uint32_t kMostIterations = 10000000;
constexpr uint32_t kKeyLen = sizeof(int16_t);

// The open "operpass" file, closed when the holder ends.
class PassFile {
 public:
  ~PassFile() {
    if (file_) btrvClose(&file_);
  }
  int32_t open(int32_t mode, bool create) {
    char name[kToolsPathMax];
    if (toolsDbtName(name, sizeof name, "operpass") != 0) return kBadName;
    int32_t status = btrvOpen(&file_, name, mode, sizeof(OperPassRec), kKeyLen, 0, nullptr,
                              nullptr, nullptr, nullptr);
    if (status == kNoFile && create) {
      const OperKeySeg key[] = {{0, 2, 0, 1}};
      status = operCreateFile(name, sizeof(OperPassRec), key, 1, 1);
      // The mode is narrowed before the file is opened again, so no record is written until that
      // has succeeded.
      if (status == 0 && chmod(name, 0600) != 0) status = kIoError;
      if (status == 0)
        status = btrvOpen(&file_, name, mode, sizeof(OperPassRec), kKeyLen, 0, nullptr, nullptr,
                          nullptr, nullptr);
    }
    // A null handle keeps the destructor from closing a file whose open failed. find and file may
    // be used only after open returned 0.
    if (status != 0) file_ = nullptr;
    return status;
  }
  // Reads the operator's record into the data buffer.
  int32_t find(int16_t oper) {
    std::memset(file_->key, 0, kKeyLen);
    std::memcpy(file_->key, &oper, sizeof oper);
    file_->dataLen = sizeof(OperPassRec);
    return btrvGet(file_, kGetEqual);
  }
  BtrvFile* file() const { return file_; }

 private:
  BtrvFile* file_ = nullptr;
};

bool derive(const char* password, const unsigned char* salt, uint32_t iterations,
            unsigned char* out) {
  // The 16 and 32 are the sizes of salt and hash in OperPassRec, so out must hold 32 bytes. The
  // password must be non-null and zero-terminated.
  return PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), salt, 16,
                           static_cast<int>(iterations), EVP_sha256(), 32, out) == 1;
}

}  // namespace

void operPassWipe(void* buffer, std::size_t size) {
  if (buffer && size) OPENSSL_cleanse(buffer, size);
}

int32_t operPassLookup(int16_t oper, OperPassRec* out) {
  PassFile pass;
  if (const int32_t status = pass.open(-2, false)) return status;
  const int32_t status = pass.find(oper);
  if (status == 0) {
    // A short record still answers 0, so the caller sees an operator who has a hash, not one
    // without a password. The zeroed iteration count then makes operPassMatches refuse. On any
    // other status out is left untouched.
    if (pass.file()->dataLen < sizeof(OperPassRec))
      std::memset(out, 0, sizeof *out);  // damaged: matches nothing
    else
      std::memcpy(out, pass.file()->data, sizeof *out);
  }
  return status;
}

bool operPassMatches(const OperPassRec& record, const char* password) {
  if (!password || record.iterations == 0 || record.iterations > kMostIterations) return false;
  unsigned char hash[32];
  // The comparison runs only if the derivation succeeded, as hash is not filled otherwise.
  bool same = derive(password, record.salt, record.iterations, hash) &&
              CRYPTO_memcmp(hash, record.hash, sizeof hash) == 0;
  operPassWipe(hash, sizeof hash);
  return same;
}

int32_t operPassSet(int16_t oper, const char* password) {
  OperPassRec record{};
  record.oper = oper;
  record.iterations = kOperPassIterations;
  // Salt and hash are made before the file is opened, so a failure here leaves the old record in
  // force. A null password is hashed as an empty one.
  if (RAND_bytes(record.salt, sizeof record.salt) != 1 ||
      !derive(password ? password : "", record.salt, record.iterations, record.hash))
    return kIoError;
  PassFile pass;
  int32_t status = pass.open(0, true);
  if (status == 0) {
    // The search decides between update and insert, and also makes the existing record the current
    // one for the update.
    status = pass.find(oper);
    const bool update = status == 0;
    if (status == 0 || status == kNotFound) {
      std::memcpy(pass.file()->data, &record, sizeof record);
      pass.file()->dataLen = sizeof record;
      status = btrvDoOp(pass.file(), update ? kUpdate : kInsert);
    }
  }
  operPassWipe(&record, sizeof record);
  return status;
}
