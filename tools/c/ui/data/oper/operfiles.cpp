/*
 * Opens, closes and creates the record files behind the operator menus and sets the key ranges by
 * which they are read. Each file has one global handle that is null while it is closed: opening an
 * open file does nothing, and setting a filter on a closed one does nothing either. A filter
 * writes the lowest and highest key into key buffers 2 and 3 and installs a test that compares the
 * current key with them part by part. A file must therefore be open before its filter is set.
 */
#include "ui/data/oper/operfiles.h"

#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "money/cp866lit.h"
#include "ui/app/usermsg.h"
#include "ui/data/browse/btrverror.h"
#include "ui/tools/toolsdirs.h"

BtrvFile* operMenuFile = nullptr;
BtrvFile* operItemSystFile = nullptr;
BtrvFile* operItemUserFile = nullptr;
BtrvFile* operParmFile = nullptr;
BtrvFile* operFile = nullptr;

namespace {

constexpr int32_t kReadOnly = -2;
constexpr int32_t kBadName = 11;
constexpr auto kMenuCaption = cp866Lit("Справочник выборов");

// One part of a key: its offset in the key and whether it is a byte.
struct KeyPart {
  // Keys are packed without padding, so a 16-bit part can stand at an odd offset, as the item
  // number does at 1.
  uint8_t at;
  bool byte;
};

// Widens both sorts of part to one signed type so that they compare alike: a byte gives 0..255, a
// 16-bit part -32768..32767. The copy through memcpy is needed because the part may be unaligned.
int32_t partValue(const void* key, KeyPart part) {
  const auto* p = static_cast<const unsigned char*>(key) + part.at;
  if (part.byte) return *p;
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Tests each part against its own bounds, both inclusive, and answers 1 as soon as one is outside.
// This is stricter than comparing whole keys: with the parts held to 5..5 and 1..3, the key (5, 9)
// fails on its second part alone.
int beyond(BtrvFile* file, const KeyPart* parts, int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t v = partValue(file->key, parts[i]);
    if (v < partValue(file->key2, parts[i]) || v > partValue(file->key3, parts[i])) return 1;
  }
  return 0;
}

constexpr KeyPart kMenuParts[] = {{0, false}, {2, false}, {4, false}};
constexpr KeyPart kItemParts[] = {{0, true}, {1, false}};
constexpr KeyPart kParmParts[] = {{0, false}, {2, true}, {3, false}, {5, true}};

// Key 0 ends with the letter; only key 1 has the entry as a third part, so bytes 4 and 5 are
// compared for key 1 alone.
int menuBeyond(BtrvFile* file) { return beyond(file, kMenuParts, file->keyNum == 1 ? 3 : 2); }
int itemBeyond(BtrvFile* file) { return beyond(file, kItemParts, 2); }
int parmBeyond(BtrvFile* file) { return beyond(file, kParmParts, 4); }

void put16(void* key, std::size_t at, int16_t v) {
  std::memcpy(static_cast<unsigned char*>(key) + at, &v, sizeof v);
}
void put8(void* key, std::size_t at, uint8_t v) { static_cast<unsigned char*>(key)[at] = v; }

// A 16-bit part: the value, or any.
void range16(BtrvFile* file, std::size_t at, bool any, int16_t v) {
  put16(file->key2, at, any ? INT16_MIN : v);
  put16(file->key3, at, any ? INT16_MAX : v);
}
void range8(BtrvFile* file, std::size_t at, bool any, uint8_t v) {
  put8(file->key2, at, any ? 0 : v);
  put8(file->key3, at, any ? 255 : v);
}

int32_t openFile(BtrvFile** file, const char* stem, int32_t mode, uint32_t recordLen,
                 uint32_t keyLen) {
  // A file already open is kept as it is, and the mode asked for now has no effect on it.
  if (*file) return 0;
  char name[kToolsPathMax];
  if (toolsDbtName(name, sizeof name, stem) != 0) return kBadName;
  const int32_t status =
      btrvOpen(file, name, mode, recordLen, keyLen, 0, nullptr, nullptr, nullptr, nullptr);
  // The handle is reset so that the next call tries again instead of taking a failed open for an
  // open file.
  if (status != 0) *file = nullptr;
  return status;
}

void closeFile(BtrvFile** file) {
  if (*file) btrvClose(file);
  *file = nullptr;
}

// There is one slot: a second save overwrites the first. The set flag is not cleared by a restore,
// so the same filter can be restored repeatedly.
struct SavedFilter {
  bool set = false;
  int32_t keyNum = 0;
  BtrvFileTest rangeLimit = nullptr;
  unsigned char low[kOperMenuKeyLen] = {};
  unsigned char high[kOperMenuKeyLen] = {};
} savedMenuFilter;

// Low byte first whatever the machine's own order: 1024 is written as the bytes 0 and 4.
void putLe16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

constexpr uint16_t kPageSize = 1024, kExtendedType = 0x100;
constexpr uint8_t kText = 0, kInteger = 1;

}  // namespace

void operUserMessage(int number) {
  char name[kToolsPathMax];
  if (toolsMsgFileName(name, sizeof name) == 0) userMsgShow(name, number);
}

int32_t operMenuFileOpen(int32_t mode) {
  return openFile(&operMenuFile, "opermenu", mode, sizeof(OperMenuRec), kOperMenuKeyLen);
}

int32_t operMenuOpen() {
  const int32_t status = operMenuFileOpen(0);
  if (status != 0) btrvShowError(kMenuCaption.data());
  return status;
}

void operMenuClose() { closeFile(&operMenuFile); }

int32_t operItemSystOpen(int32_t mode) {
  return openFile(&operItemSystFile, "itemsyst", mode, sizeof(OperItemRec), kOperItemKeyLen);
}

int32_t operItemUserOpen(int32_t mode) {
  return openFile(&operItemUserFile, "itemuser", mode, sizeof(OperItemRec), kOperItemKeyLen);
}

int32_t operParmOpen(int32_t mode) {
  return openFile(&operParmFile, "operparm", mode, sizeof(OperParmRec), kOperParmKeyLen);
}

// The caller's folder is restored on failure as well. If the item file fails to open, the
// parameter file stays open, so the caller must call operItemFilesClose after a failure too.
int32_t operItemFilesOpen(int selector) {
  toolsDirSetDefault();
  int32_t status = operParmOpen(kReadOnly);
  if (status == 0) status = selector ? operItemSystOpen(kReadOnly) : operItemUserOpen(kReadOnly);
  toolsDirRestore();
  return status;
}

void operItemFilesClose(int selector) {
  closeFile(&operParmFile);
  closeFile(selector ? &operItemSystFile : &operItemUserFile);
}

void operMenuSetFilter(int mode, int16_t oper, int16_t letter, int16_t entry) {
  BtrvFile* file = operMenuFile;
  if (!file) return;
  file->keyNum = mode == 1 ? 1 : 0;
  // Mode 0 fills only the first two parts, so the rest of both keys is zeroed to leave nothing of
  // an earlier filter behind.
  std::memset(file->key2, 0, kOperMenuKeyLen);
  std::memset(file->key3, 0, kOperMenuKeyLen);
  range16(file, 0, false, oper);
  range16(file, 2, false, letter);
  if (mode == 1) range16(file, 4, entry < 0, entry);
  file->rangeLimit = menuBeyond;
}

void operMenuSaveFilter() {
  BtrvFile* file = operMenuFile;
  if (!file) return;
  savedMenuFilter.set = true;
  savedMenuFilter.keyNum = file->keyNum;
  savedMenuFilter.rangeLimit = file->rangeLimit;
  std::memcpy(savedMenuFilter.low, file->key2, kOperMenuKeyLen);
  std::memcpy(savedMenuFilter.high, file->key3, kOperMenuKeyLen);
}

// Does nothing until a filter has been saved. Both keys, the key number and the range test go back
// together, because menuBeyond picks its parts by the key number.
void operMenuRestoreFilter() {
  BtrvFile* file = operMenuFile;
  if (!file || !savedMenuFilter.set) return;
  file->keyNum = savedMenuFilter.keyNum;
  file->rangeLimit = savedMenuFilter.rangeLimit;
  std::memcpy(file->key2, savedMenuFilter.low, kOperMenuKeyLen);
  std::memcpy(file->key3, savedMenuFilter.high, kOperMenuKeyLen);
}

namespace {

void itemFilter(BtrvFile* file, int32_t keyNum, char letter) {
  if (!file) return;
  file->keyNum = keyNum;
  // Through uint8_t a letter above 127 keeps its value from 128 to 255, matching the unsigned
  // comparison in partValue.
  range8(file, 0, false, static_cast<uint8_t>(letter));
  range16(file, 1, true, 0);
  file->rangeLimit = itemBeyond;
}

}  // namespace

void operItemSystSetFilter(int32_t keyNum, char letter) {
  itemFilter(operItemSystFile, keyNum, letter);
}

void operItemUserSetFilter(int32_t keyNum, char letter) {
  itemFilter(operItemUserFile, keyNum, letter);
}

void operParmSetFilter(int32_t keyNum, int16_t oper, char letter, int16_t number, uint8_t marker) {
  BtrvFile* file = operParmFile;
  if (!file) return;
  file->keyNum = keyNum;
  range16(file, 0, false, oper);
  range8(file, 2, false, static_cast<uint8_t>(letter));
  range16(file, 3, number == 0, number);
  // Number 0 widens the marker together with the number: the low key then ends in -32768 and 0,
  // the high key in 32767 and 255. With number 1005 and marker 88 both keys are equal and one item
  // is left.
  range8(file, 5, number == 0, marker);
  file->rangeLimit = parmBeyond;
}

// Builds the layout as a 16-byte header followed by 16 bytes for each segment, so "operparm" with
// its 4 segments takes 80 bytes. The count is of segments, not keys: the menu file has 5 segments
// in 2 keys.
int32_t operCreateFile(const char* name, uint16_t recordLen, const OperKeySeg* segs, int count,
                       int keys) {
  std::string layout;
  putLe16(layout, recordLen);
  putLe16(layout, kPageSize);
  putLe16(layout, static_cast<uint16_t>(keys));
  layout.append(4, '\0');
  putLe16(layout, 0);
  layout.append(4, '\0');
  for (int i = 0; i < count; ++i) {
    // Segment positions are counted from 0 in OperKeySeg but from 1 in the layout, so the letter
    // of "operparm" at 2 is written as 3.
    putLe16(layout, static_cast<uint16_t>(segs[i].position + 1));
    putLe16(layout, segs[i].length);
    putLe16(layout, static_cast<uint16_t>(segs[i].flags | kExtendedType));
    layout.append(4, '\0');
    layout += static_cast<char>(segs[i].type);
    layout.append(5, '\0');
  }
  uint32_t length = static_cast<uint32_t>(layout.size());
  return btrvCreate(name, layout.data(), &length, 0);
}

int32_t operCreateMenuFiles() {
  constexpr uint16_t dup = kOperKeyDuplicates | kOperKeyModifiable, seg = kOperKeySegmented;
  // The first two segments form key 0 and the next three key 1. The last segment of a key lacks
  // the segmented flag, which is what ends the key; the duplicate flags are repeated on both
  // segments of key 0.
  const OperKeySeg menu[] = {{0, 2, uint16_t(dup | seg), kInteger}, {2, 2, dup, kInteger},
                             {0, 2, seg, kInteger},                 {2, 2, seg, kInteger},
                             {4, 2, 0, kInteger}};
  const OperKeySeg item[] = {{0, 1, seg, kText}, {1, 2, 0, kInteger}};
  const OperKeySeg parm[] = {
      {0, 2, seg, kInteger}, {2, 1, seg, kText}, {3, 2, seg, kInteger}, {5, 1, 0, kInteger}};
  struct File {
    const char* stem;
    uint16_t length;
    const OperKeySeg* segs;
    int count, keys;
  } files[] = {{"opermenu", sizeof(OperMenuRec), menu, 5, 2},
               {"itemsyst", sizeof(OperItemRec), item, 2, 1},
               {"itemuser", sizeof(OperItemRec), item, 2, 1},
               {"operparm", sizeof(OperParmRec), parm, 4, 1}};
  for (const File& f : files) {
    char name[kToolsPathMax];
    if (toolsDbtName(name, sizeof name, f.stem) != 0) return kBadName;
    // The first failure stops the run, and the files made before it stay in place.
    if (const int32_t status = operCreateFile(name, f.length, f.segs, f.count, f.keys)) return status;
  }
  return 0;
}
