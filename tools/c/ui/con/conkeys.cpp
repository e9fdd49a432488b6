// Key events become key codes.
#include "ui/con/coninputstate.h"
#include "ui/con/conkeytables.h"

namespace {

constexpr int kVkAlt = 18;
constexpr int kVkDelete = 46;

// These ranges hold 10 + 26 + 7 + 4 = 47 keys, the same ones as the first 47 rows of the Cyrillic
// tables.
bool isCharacterKey(int vk) {
  return (vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90) || (vk >= 186 && vk <= 192) ||
         (vk >= 219 && vk <= 222);
}

// Keys on which Caps Lock inverts Shift in the port's own tables.
bool capsInvertsShift(int vk) {
  return (vk >= 65 && vk <= 90) || vk == 186 || vk == 188 || vk == 190 || vk == 192 || vk == 219 ||
         vk == 221 || vk == 222;
}

// The digit an Alt+pad scan code adds, -1 for any other key.
int padDigit(int scan) {
  // Goes by scan code, which stays the same whether Num Lock makes the pad key a digit or an
  // arrow.
  switch (scan) {
    case 71:
      return 7;
    case 72:
      return 8;
    case 73:
      return 9;
    case 75:
      return 4;
    case 76:
      return 5;
    case 77:
      return 6;
    case 79:
      return 1;
    case 80:
      return 2;
    case 81:
      return 3;
    case 82:
      return 0;
    default:
      return -1;
  }
}

int heldCombination(uint32_t control) {
  int combo = 0;
  if (control & kConShift) combo |= 3;
  if (control & (kConLeftCtrl | kConRightCtrl)) combo |= 4;
  if (control & (kConLeftAlt | kConRightAlt)) combo |= 8;
  return combo;
}

int nextLayout(const ConInputState& in) {
  if (in.layout == 0) return 1;
  if (in.layout == 1 && in.threeLayouts) return 2;
  return 0;
}

// A character key without Ctrl and Alt.
int characterOf(const ConKeyEvent& key, const KeyMapRow& row) {
  const ConInputState& in = conInput();
  const bool shift = key.control & kConShift;
  const bool caps = key.control & kConCapsLock;
  if (!in.switchKey) {
    if (key.ch == '?' && (key.vk == 'F' || key.vk == 'O')) {
      // Shift and Caps Lock cancel each other: F gives 242 with just one of them and 243 with both
      // or neither, O likewise 244 and 245.
      const bool upper = shift != caps;
      return (key.vk == 'F' ? 242 : 244) + (upper ? 0 : 1);
    }
    return key.ch;
  }
  const bool useShift = capsInvertsShift(key.vk) && caps ? !shift : shift;
  return (useShift ? row.shift : row.plain) & 0xFF;
}

}  // namespace

int conTranslateKey(const ConKeyEvent& key) {
  ConInputState& in = conInput();
  if (!key.down) {
    if (key.vk != kVkAlt) return 0;
    // Typing 3, 0, 0 collects 300, and 300 % 256 gives 44. When another key has ended the entry,
    // altNumber is -1 and the release gives nothing.
    const int value = in.altNumber >= 0 && in.altDigits > 0 ? in.altNumber % 256 : 0;
    in.altNumber = -1;
    return value;
  }
  in.scan = key.scan;
  const bool enhanced = key.control & kConEnhanced;
  int vk = key.vk;
  // With Num Lock on, the pad's Del key has to give "." from row 110; row 46 would give 339.
  if (vk == kVkDelete && (key.control & kConNumLock) && !enhanced) vk = 110;
  // The enhanced slash is the one on the pad: row 111 gives "/" in each layout, while row 191
  // gives "." in the Russian tables as built.
  if (vk == 191 && enhanced) vk = 111;
  if (vk == kVkAlt) {
    in.altNumber = 0;
    in.altDigits = 0;
    return 0;
  }
  // The separate arrow keys share scan codes with the pad but are marked enhanced, so they add no
  // digit and end the entry below.
  if (in.altNumber >= 0 && !enhanced) {
    const int digit = padDigit(key.scan);
    if (digit >= 0) {
      if (in.altDigits < 4) {
        in.altNumber = in.altNumber * 10 + digit;
        ++in.altDigits;
      }
      return 0;
    }
  }
  in.altNumber = -1;
  // A character no key of the layouts types (pasted, or from a keyboard of
  // its own) comes without a virtual key: its code-page byte is the code.
  if (vk == 0) return key.ch >= 0x20 ? key.ch : 0;
  const KeyMapRow* row = conKeyRow(conKeyTable(in.layout), vk);
  if (!row) return 0;
  const bool alt = key.control & (kConLeftAlt | kConRightAlt);
  const bool ctrl = key.control & (kConLeftCtrl | kConRightCtrl);
  const int value = alt                         ? row->alt
                    : ctrl                      ? row->ctrl
                    : (key.control & kConShift) ? row->shift
                                                : row->plain;
  // Returns before the switch-key test, so a character key can switch layouts only in a
  // combination with Ctrl or Alt.
  if (isCharacterKey(vk) && !ctrl && !alt) return characterOf(key, *row);
  // The match is exact: with a combination of 7 (Shift 3, Ctrl 4), holding Alt as well makes 15
  // and does not switch.
  if (in.switchKey && in.switchKey == vk && heldCombination(key.control) == in.switchCombo) {
    in.layout = nextLayout(in);
    if (in.layoutProc) in.layoutProc(in.layout);
    return 0;
  }
  return value < 0 ? 0 : value;
}
