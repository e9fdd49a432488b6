// The key codes (KeyCode, keyqueue.h) the panel loops and dialogs act on by
// name: characters and control codes as themselves, extended keys 256 plus
// the scan code, mouse codes from 508.
#pragma once

inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyShiftTab = 271;
inline constexpr int kKeyF1 = 315;
inline constexpr int kKeyF3 = 317;
inline constexpr int kKeyF10 = 324;
inline constexpr int kKeyUp = 328;
inline constexpr int kKeyLeft = 331;
inline constexpr int kKeyRight = 333;
inline constexpr int kKeyDown = 336;
inline constexpr int kKeyShiftF1 = 340;
inline constexpr int kKeyShiftF3 = 342;
inline constexpr int kKeyCtrlF1 = 350;
inline constexpr int kKeyCtrlF3 = 352;
inline constexpr int kKeyAltF1 = 360;
inline constexpr int kKeyAltF3 = 362;
inline constexpr int kKeyCtrlLeft = 371;
inline constexpr int kKeyCtrlRight = 372;
inline constexpr int kKeyAltEquals = 387;
inline constexpr int kKeyCtrlF12 = 394;

inline constexpr int kMouseLeftDown = 513;
inline constexpr int kMouseLeftUp = 515;
inline constexpr int kMouseRightDown = 517;
inline constexpr int kMouseMiddleDown = 508;
inline constexpr int kMouseMiddleUp = 509;
inline constexpr int kMouseDouble = 520;
