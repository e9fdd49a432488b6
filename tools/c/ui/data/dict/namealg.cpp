/*
 * Finds algorithm names by group and number and offers one group's names in a pick list, both on
 * the process-wide namealgFile. The pick list narrows the file with namealgSetFilter, whose
 * outsideGroup callback compares records with rangeGroup, and lifts that limit at its end.
 * namealgGetName closes the file if it opened it, while algDict leaves it open.
 */
#include "ui/data/dict/namealg.h"

#include <cstring>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/data/dict/dictfile.h"
#include "ui/tools/toolsreslib.h"

BtrvFile* namealgFile = nullptr;

namespace {

constexpr uint32_t kKeyLen = 4;
constexpr int32_t kReadOnly = -2;
constexpr BtrvOp kGetEqual = 5, kGetFirst = 12;
constexpr int kDefaultX = 25, kDefaultY = 6;
constexpr uint32_t kPickFrame = 0xFE00;
constexpr auto kDictText = cp866Lit("Алгоритмы");

// The group outsideGroup tests against; it must stay unchanged while a range is in use.
int16_t rangeGroup = 0;
// One byte longer than the field, so a name that fills all 41 bytes still ends in a zero.
char nameBuffer[sizeof NameAlgRecord::name + 1];

const NameAlgRecord* recordOf(BtrvFile* file) {
  return static_cast<const NameAlgRecord*>(file->data);
}

int outsideGroup(BtrvFile* file) { return recordOf(file)->group != rangeGroup; }

// Lays out key 0: the group in bytes 0 and 1, the number in bytes 2 and 3, which is the whole of
// kKeyLen.
void putKey(void* key, int16_t group, int16_t number) {
  std::memcpy(key, &group, sizeof group);
  std::memcpy(static_cast<char*>(key) + sizeof group, &number, sizeof number);
}

void copyName(char* out, const NameAlgRecord* r) {
  std::memcpy(out, r->name, sizeof r->name);
  out[sizeof r->name] = 0;
}

// The pick list sized by the group's first record.
void sizeList(BrowsePanel* browser, const NameAlgRecord& first) {
  Panel& p = browser->panel;
  const int cols = conState().cols > 0 ? conState().cols : 80;
  // The low eight flag bits survive and the rest is replaced: 0x0106 becomes 0xFE06.
  p.flags = (p.flags & 0xFF) | kPickFrame;
  if (first.width < 1 || first.width > cols - 2 || p.fieldCount < 1) return;
  p.fields[0].width = first.width;
  browser->list.rowWidth = first.width;
  // One column is added on each side of the text: a width of 30 at x1 = 25 gives x2 = 56, 32
  // columns in all. That is why the width may be at most cols - 2.
  p.x2 = static_cast<int16_t>(p.x1 + first.width + 1);
}

}  // namespace

int32_t namealgOpen(int32_t mode) {
  return dictOpenFile(&namealgFile, "namealg", mode, kNameAlgBuffer, kKeyLen);
}

// key2 and key3 are the lower and upper bound; the smallest and largest 16-bit numbers take in
// every number of the group. On a closed file nothing is set.
void namealgSetFilter(int32_t key, int32_t group) {
  if (!namealgFile) return;
  namealgFile->keyNum = key;
  rangeGroup = static_cast<int16_t>(group);
  putKey(namealgFile->key2, rangeGroup, INT16_MIN);
  putKey(namealgFile->key3, rangeGroup, INT16_MAX);
  namealgFile->rangeLimit = outsideGroup;
}

// The next call overwrites the returned text, so a caller that needs it longer must copy it.
const char* namealgGetName(int32_t group, int32_t number) {
  nameBuffer[0] = 0;
  const bool wasOpen = namealgFile != nullptr;
  if (namealgOpen(kReadOnly) != 0) return nameBuffer;
  BtrvFile* f = namealgFile;
  // The file may be in use on another key path, so its key number is put back after the look-up on
  // key 0.
  const int32_t keyNum = f->keyNum;
  f->keyNum = 0;
  putKey(f->key, static_cast<int16_t>(group), static_cast<int16_t>(number));
  if (btrvGetOp(f, kGetEqual) == 0) copyName(nameBuffer, recordOf(f));
  f->keyNum = keyNum;
  if (!wasOpen) btrvClose(&namealgFile);
  return nameBuffer;
}

int32_t algDict(int32_t group, int32_t defaultNumber, char* name, int x, int y) {
  if (namealgOpen(0) != 0) {
    btrvShowError(kDictText.data());
    return defaultNumber;
  }
  ResLib* library = toolsResLib();
  BrowsePanel* browser = library ? browseLoadPanel(library, "L_NMALG") : nullptr;
  if (!browser) return defaultNumber;
  static char shownName[sizeof NameAlgRecord::name + 1];
  BrowseSetup setup{};
  setup.file = namealgFile;
  // The name goes through a static buffer because the field is bound to a fixed address and the
  // callback captures nothing.
  setup.records.onFillRow = [](BrowsePanel* b) { copyName(shownName, recordOf(b->browse.file)); };
  void* const values[] = {shownName};
  browseInit(browser, setup, values, 1);
  namealgSetFilter(0, group);
  int32_t answer = defaultNumber;
  if (btrvGetRecord(namealgFile, kGetFirst, nullptr) == 0) {
    // A copy, because further reads replace the file's record buffer while the width and height
    // are still needed.
    const NameAlgRecord first = *recordOf(namealgFile);
    const ConsoleState& s = conState();
    const int cols = s.cols > 0 ? s.cols : 80, rows = s.rows > 0 ? s.rows : 25;
    if (x < 0 || x >= cols) x = kDefaultX;
    if (y < 0 || y >= rows) y = kDefaultY;
    sizeList(browser, first);
    // The pick list hands out the whole record buffer.
    alignas(NameAlgRecord) char picked[kNameAlgBuffer] = {};
    if (browsePickRecord(browser, x, y, first.height, picked) == 0) {
      const auto* chosen = reinterpret_cast<const NameAlgRecord*>(picked);
      if (name) {
        // At most 40 characters are taken, so the name and its zero fit the caller's 41 bytes.
        const std::size_t n = strnlen(chosen->name, sizeof chosen->name - 1);
        std::memcpy(name, chosen->name, n);
        name[n] = 0;
      }
      answer = chosen->number;
    }
  }
  namealgFile->rangeLimit = nullptr;
  browseFree(browser);
  return answer;
}
