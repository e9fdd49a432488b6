// The Windows virtual keys the dialogs answer to.
#pragma once

#include <cstdint>

// DlgList::key takes the arrow, page, Home and End codes and returns false for the others here, so
// its caller can tell that Tab, Return, Escape and the rest are still to be handled.
inline constexpr uint16_t kDlgVkBack = 8;
inline constexpr uint16_t kDlgVkTab = 9;
inline constexpr uint16_t kDlgVkReturn = 13;
inline constexpr uint16_t kDlgVkEscape = 27;
inline constexpr uint16_t kDlgVkSpace = 32;
inline constexpr uint16_t kDlgVkPrior = 33;
inline constexpr uint16_t kDlgVkNext = 34;
inline constexpr uint16_t kDlgVkEnd = 35;
inline constexpr uint16_t kDlgVkHome = 36;
inline constexpr uint16_t kDlgVkLeft = 37;
inline constexpr uint16_t kDlgVkUp = 38;
inline constexpr uint16_t kDlgVkRight = 39;
inline constexpr uint16_t kDlgVkDown = 40;
inline constexpr uint16_t kDlgVkDelete = 46;
inline constexpr uint16_t kDlgVkF4 = 115;
