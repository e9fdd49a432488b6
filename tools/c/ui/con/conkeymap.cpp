/*
 * Loads keyboard settings from fs32.ini into the shared input state and the two Russian tables.
 * iniWalk feeds onKey, which changes the table columns, the number of layouts and the layout in
 * force at once. The switch key and its combination only gather in a record, since the mask that
 * decides whether they count may stand after them in the file.
 */
#include "ui/con/conkeymap.h"

#include <cstdlib>
#include <cstring>

#include "config/iniwalk.h"
#include "core/codepage.h"
#include "ui/con/coninputstate.h"
#include "ui/con/conkeytables.h"

namespace {

struct KeyMapRecord {
  int mask;
  int switchKey;
  int combination;
};

// The decimal value of a text, false when it starts with no number.
bool decimal(const char* text, int& out) {
  // Text after the digits is ignored, so "12x" gives 12; on failure out keeps its old value.
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  out = static_cast<int>(value);
  return true;
}

// Counts on the character keys being the table's first 47 rows, which holds for layouts 1 and 2;
// in the Latin table row 43 is already Backspace.
void setColumn(int layout, bool shift, const char* chars) {
  KeyMapRow* table = conKeyTable(layout);
  for (int i = 0; i < kCharacterKeys && chars[i]; ++i)
    (shift ? table[i].shift : table[i].plain) = static_cast<unsigned char>(chars[i]);
}

int onKey(const char* key, const char* value, void* user) {
  auto& record = *static_cast<KeyMapRecord*>(user);
  ConInputState& in = conInput();
  if (!std::strcmp(key, "MASK"))
    decimal(value, record.mask);
  else if (!std::strcmp(key, "VIRTKEY"))
    decimal(value, record.switchKey);
  else if (!std::strcmp(key, "SHIFT"))
    decimal(value, record.combination);
  else if (!std::strcmp(key, "RNORM"))
    setColumn(1, false, value);
  else if (!std::strcmp(key, "RSHIFT"))
    setColumn(1, true, value);
  else if (!std::strcmp(key, "ALTRNORM"))
    setColumn(2, false, value);
  else if (!std::strcmp(key, "ALTRSHIFT"))
    setColumn(2, true, value);
  else if (!std::strcmp(key, "USEALTTAB"))
    in.threeLayouts = value[0] == 'Y' || value[0] == 'y';
  else if (!std::strcmp(key, "DEFLANG")) {
    int layout = 0;
    if (decimal(value, layout) && layout >= 0 && layout <= 2) in.layout = layout;
  }
  return 0;
}

}  // namespace

int conLoadKeyMap(int switchKey, int combination, int platformMask) {
  KeyMapRecord record{platformMask, switchKey, combination};
  iniWalk("fs32.ini", onKey, &record, nullptr);
  ConInputState& in = conInput();
  // A mask of 6 passes whatever the platform id, a mask of 2 only when the id is not 4.
  const int familyBit = sysPlatformId() == 4 ? 4 : 2;
  if (record.mask != 0 && (record.mask & familyBit)) {
    in.switchKey = record.switchKey;
    in.switchCombo = record.combination;
  }
  return in.switchKey;
}
