// The fixed bytes that every program reading or writing the suite's
// libraries shares: the mask XOR-ed over every index byte on disk and the
// 7-byte key XOR-ed cyclically over help texts.  They keep the catalogue and
// the help texts from being read at a glance; they are obfuscation, not
// protection.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint8_t kResIndexMask = 0xA7;
inline constexpr std::array<uint8_t, 7> kResTextKey = {0x3C, 0x91, 0x5E, 0xC2, 0x07, 0xB8, 0x6D};
