// The physical keys of a PC keyboard as the console layer's back ends name
// them: Windows virtual-key codes, set-1 scan codes (F1 59, the numeric pad
// 71-83) and the enhanced flag of the grey navigation keys.
//
// Key names: Esc Enter Tab BS Space Ins Del Home End PgUp PgDn Up Down Left
// Right F1-F12 Pad0-Pad9 PadDot PadStar PadPlus PadMinus PadSlash A-Z 0-9.
// Characters map to the key and Shift that type them on the US layout
// (ASCII) or on the standard Russian layout (Cyrillic); the OEM byte is the
// character in CP866, "?" when it has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct ConPhysKey {
  uint16_t vk;
  uint16_t scan;
  bool enhanced;
};

std::optional<ConPhysKey> conKeyByName(std::string_view name);
// The scan code of a virtual key (0 when none), not enhanced.
uint16_t conScanOfVk(uint16_t vk);

// The character a key delivers with Shift and Ctrl under the lock states
// (kConCapsLock, kConNumLock), 0 when none.
uint8_t conKeyChar(const ConPhysKey& key, bool shift, bool ctrl, uint32_t locks);

struct ConTypedChar {
  uint16_t vk;  // 0 when no key types it
  bool shift;
  uint8_t oem;
};
ConTypedChar conTypeChar(char32_t c);
