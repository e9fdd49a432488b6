/*
 * Maps key names and characters to virtual keys and scan codes, and keys back to the characters
 * they deliver. Constant tables hold the layouts, and ranges with regular codes are computed
 * instead. conKeyByName and conKeyChar serve keys given by name, conTypeChar starts from a
 * character and finds the key and Shift for it, and conScanOfVk adds the scan code where only the
 * virtual key is known. No state is kept between calls; lock states come in as an argument.
 */
#include "console/conphyskeys.h"

#include <string>

#include "codepage/cpgconvert.h"
#include "console/conbackend.h"

namespace {

struct Named {
  const char* name;
  ConPhysKey key;
};

// F11 and F12 stand here because their scan codes 87 and 88 do not go on from F10's 68; F1 to F10
// are computed. conScanOfVk searches this table too.
constexpr Named kNamed[] = {
    {"Esc", {27, 1, false}},       {"Enter", {13, 28, false}},    {"Tab", {9, 15, false}},
    {"BS", {8, 14, false}},        {"Space", {32, 57, false}},    {"Ins", {45, 82, true}},
    {"Del", {46, 83, true}},       {"Home", {36, 71, true}},      {"End", {35, 79, true}},
    {"PgUp", {33, 73, true}},      {"PgDn", {34, 81, true}},      {"Up", {38, 72, true}},
    {"Down", {40, 80, true}},      {"Left", {37, 75, true}},      {"Right", {39, 77, true}},
    {"F11", {122, 87, false}},     {"F12", {123, 88, false}},     {"PadDot", {110, 83, false}},
    {"PadStar", {106, 55, false}}, {"PadPlus", {107, 78, false}}, {"PadMinus", {109, 74, false}},
    {"PadSlash", {111, 53, true}},
};

// Set-1 scan codes of the letters A-Z and of the digits 0-9.
constexpr uint16_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Indexed by the digit's value, so 0 comes first although its key follows 9 in scan order.
constexpr uint16_t kDigitScan[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr uint16_t kPadScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

struct Punctuation {
  uint16_t vk, scan;
  char plain, shifted;
};
constexpr Punctuation kPunctuation[] = {
    {186, 39, ';', ':'},  {187, 13, '=', '+'}, {188, 51, ',', '<'},  {189, 12, '-', '_'},
    {190, 52, '.', '>'},  {191, 53, '/', '?'}, {192, 41, '`', '~'},  {219, 26, '[', '{'},
    {220, 43, '\\', '|'}, {221, 27, ']', '}'}, {222, 40, '\'', '"'},
};
constexpr char kDigitShift[] = ")!@#$%^&*(";

// The standard Russian layout: the Cyrillic letter of each key, in the
// order of the letters A-Z, then [ ] ; ' , . and the grave accent.
constexpr char16_t kRussian[] = u"фисвуапршолдьтщзйкыегмцчняхъжэбюё";
// Runs parallel to kRussian, 33 entries each: a letter and its key must stand at the same index,
// or conTypeChar names the wrong key.
constexpr uint16_t kRussianKeys[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K',
                                     'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
                                     'W', 'X', 'Y', 'Z', 219, 221, 186, 222, 188, 190, 192};

// The capitals А to Я lie 20 hex below their small letters; Ё is outside that run and needs its
// own case.
char16_t lowerCyrillic(char16_t c) {
  if (c >= u'А' && c <= u'Я') return c + 0x20;
  if (c == u'Ё') return u'ё';
  return c;
}

// A result of "?" can mean the question mark itself or a character CP866 lacks. Callers tell them
// apart by the virtual key, which the real question mark has.
uint8_t oemOf(char32_t c) {
  if (c > 0xFFFF) return '?';
  const char16_t unit = static_cast<char16_t>(c);
  char byte = '?';
  int usedDefault = 0;
  if (cpgWideToMulti(866, 0, &unit, 1, &byte, 1, "?", &usedDefault) != 1) return '?';
  return static_cast<uint8_t>(byte);
}

}  // namespace

uint16_t conScanOfVk(uint16_t vk) {
  if (vk >= 'A' && vk <= 'Z') return kLetterScan[vk - 'A'];
  if (vk >= '0' && vk <= '9') return kDigitScan[vk - '0'];
  if (vk >= 96 && vk <= 105) return kPadScan[vk - 96];
  // F1 to F10 run without a gap: vk 116 (F5) gives 59 + 116 - 112 = 63.
  if (vk >= 112 && vk <= 121) return static_cast<uint16_t>(59 + vk - 112);
  for (const Punctuation& p : kPunctuation)
    if (p.vk == vk) return p.scan;
  for (const Named& n : kNamed)
    if (n.key.vk == vk) return n.key.scan;
  return 0;
}

std::optional<ConPhysKey> conKeyByName(std::string_view name) {
  for (const Named& n : kNamed)
    if (name == n.name) return n.key;
  // Names are case-sensitive, so a small letter is no key name. For these characters the ASCII
  // code is the virtual-key code.
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    const auto vk = static_cast<uint16_t>(name[0]);
    return ConPhysKey{vk, conScanOfVk(vk), false};
  }
  // F alone was taken as the letter above, and F11 and F12 by the table, so 1 to 10 are left: F5
  // gives vk 116 and scan 63. F0 and F13 find no key.
  if (name.size() >= 2 && name[0] == 'F' && name.find_first_not_of("0123456789", 1) == name.npos) {
    const int n = std::stoi(std::string(name.substr(1)));
    if (n >= 1 && n <= 10)
      return ConPhysKey{static_cast<uint16_t>(111 + n), static_cast<uint16_t>(58 + n), false};
  }
  if (name.size() == 4 && name.substr(0, 3) == "Pad" && name[3] >= '0' && name[3] <= '9') {
    const auto vk = static_cast<uint16_t>(96 + name[3] - '0');
    return ConPhysKey{vk, conScanOfVk(vk), false};
  }
  return std::nullopt;
}

uint8_t conKeyChar(const ConPhysKey& key, bool shift, bool ctrl, uint32_t locks) {
  const uint16_t vk = key.vk;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<uint8_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other: with both on, A gives "a". Digits below heed Shift
    // alone.
    return static_cast<uint8_t>(shift != ((locks & kConCapsLock) != 0) ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') return ctrl ? 0 : shift ? kDigitShift[vk - '0'] : vk;
  if (vk >= 96 && vk <= 105) return (locks & kConNumLock) ? static_cast<uint8_t>('0' + vk - 96) : 0;
  switch (vk) {
    case 13:
      return ctrl ? 10 : 13;
    case 8:
      return ctrl ? 127 : 8;
    case 9:
    case 27:
    case 32:
      return static_cast<uint8_t>(vk);
    case 106:
      return '*';
    case 107:
      return '+';
    case 109:
      return '-';
    case 110:
      return '.';
    case 111:
      return '/';
    // Navigation and function keys deliver no character, which is what key scripts rely on for pad
    // keys with Num Lock off.
    default:
      return 0;
  }
}

ConTypedChar conTypeChar(char32_t c) {
  const uint8_t oem = oemOf(c);
  if (c >= 'a' && c <= 'z') return {static_cast<uint16_t>(c - 'a' + 'A'), false, oem};
  if (c >= 'A' && c <= 'Z') return {static_cast<uint16_t>(c), true, oem};
  if (c >= '0' && c <= '9') return {static_cast<uint16_t>(c), false, oem};
  if (c == ' ') return {32, false, oem};
  for (int d = 0; d < 10; ++d)
    if (c == static_cast<char32_t>(kDigitShift[d]))
      return {static_cast<uint16_t>('0' + d), true, oem};
  for (const Punctuation& p : kPunctuation) {
    if (c == static_cast<char32_t>(p.plain)) return {p.vk, false, oem};
    if (c == static_cast<char32_t>(p.shifted)) return {p.vk, true, oem};
  }
  if (c <= 0xFFFF) {
    // Shift is needed exactly when lowering changed the letter: U+0424 becomes U+0444, found at
    // index 0, so it is A with Shift.
    const char16_t lower = lowerCyrillic(static_cast<char16_t>(c));
    for (int i = 0; kRussian[i]; ++i)
      if (kRussian[i] == lower) return {kRussianKeys[i], lower != c, oem};
  }
  // No key types it, yet the byte may be real: the box line U+2500 comes back as vk 0 with C4 hex.
  return {0, false, oem};
}
