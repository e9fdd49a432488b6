/*
 * Opens the type file, narrows it to a group and a set of letters, and reads single types by their
 * full key. The restriction lives in typeacFile and the variables beside it, so there is one at a
 * time for the whole process. typeacOpen must come before the filter calls, and the lists clear
 * the callbacks when they end.
 */
#include "ui/data/dict/typeac.h"

#include <cstring>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/dict/dictfile.h"

BtrvFile* typeacFile = nullptr;

namespace {

constexpr BtrvOp kGetEqual = 5;
constexpr int32_t kKeyNotFound = 4;
constexpr std::size_t kNamePart = kTypeacKeyLen - sizeof(int16_t);
constexpr auto kMenuText = cp866Lit("Меню типов");

int16_t rangeGroup = 0;
// Borrowed, not copied: the text must live as long as the filter, and a change made in it counts
// for the next record tested.
const char* letterSet = nullptr;
bool letterInverse = false;

const TypeRecord* recordOf(BtrvFile* file) { return static_cast<const TypeRecord*>(file->data); }

int outsideGroup(BtrvFile* file) { return recordOf(file)->group != rangeGroup; }

// Nonzero leaves the record out. For the set "AB" without inverse, 'A' gives in = true and the
// answer 0, so it passes. A zero letter is excluded first because strchr would find the
// terminator.
int rejectedLetter(BtrvFile* file) {
  const char letter = recordOf(file)->letter;
  const bool in = letter != 0 && std::strchr(letterSet, letter) != nullptr;
  return in == letterInverse;
}

// The 18 bytes after the group are all 0 for the lower bound and all 0xFF for the upper.
void putBound(void* key, int16_t group, unsigned char fill) {
  std::memcpy(key, &group, sizeof group);
  std::memset(static_cast<char*>(key) + sizeof group, fill, kNamePart);
}

}  // namespace

int32_t typeacOpen(int32_t mode) {
  return dictOpenFile(&typeacFile, "typeac", mode, sizeof(TypeRecord), kTypeacKeyLen);
}

void typeacSetFilter(int32_t key, int32_t group) {
  if (!typeacFile) return;
  typeacFile->keyNum = key;
  rangeGroup = static_cast<int16_t>(group);
  putBound(typeacFile->key2, rangeGroup, 0);
  putBound(typeacFile->key3, rangeGroup, 0xFF);
  typeacFile->rangeLimit = outsideGroup;
}

void typeacSetLetters(const char* letters, bool inverse) {
  letterSet = letters;
  letterInverse = inverse;
  if (typeacFile) typeacFile->filter = letters ? rejectedLetter : nullptr;
}

int32_t typeacRead(int32_t group, char letter, TypeRecord* out) {
  if (int32_t status = typeacOpen(0)) return status;
  BtrvFile* f = typeacFile;
  // A list may be using key 1, so the key number is restored after the read on key 0.
  const int32_t keyNum = f->keyNum;
  const int16_t g = static_cast<int16_t>(group);
  std::memset(f->key, 0, kTypeacKeyLen);
  std::memcpy(f->key, &g, sizeof g);
  static_cast<char*>(f->key)[sizeof g] = letter;
  f->keyNum = 0;
  const int32_t status = btrvGetOp(f, kGetEqual);
  f->keyNum = keyNum;
  if (status == 0 && out) std::memcpy(out, f->data, sizeof *out);
  return status;
}

int32_t operTypeGet(int32_t group, char letter, TypeRecord* out) {
  const int32_t status = typeacRead(group, letter, out);
  if (status != 0 && status != kKeyNotFound) btrvShowError(kMenuText.data());
  return status;
}
