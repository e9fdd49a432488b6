// The named bits and codes of panels, shared by everything that builds,
// draws or runs one.
#pragma once

#include <cstdint>

// Panel flags: low byte the colour set (0..6), second byte the frame kind.
inline constexpr uint32_t kFlagColorSetMask = 0xFF;
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameDouble = 1;
inline constexpr int kFrameSingle = 2;
inline constexpr int kFrameSolid = 3;
inline constexpr int kFrameDoubleAlt = 4;
inline constexpr int kFrameSingleAlt = 5;
inline constexpr int kFrameSingleMark = 254;
inline constexpr int kFrameNoneMark = 255;

// Panel style bits.
inline constexpr uint32_t kStyleFixedLinks = 0x2000;
inline constexpr uint32_t kStyleNoShadow = 0x8000;
inline constexpr uint32_t kStyleListFullHeight = 0x10000;
inline constexpr uint32_t kStyleListAutoColumns = 0x20000;
inline constexpr uint32_t kStyleListHeader = 0x40000;
inline constexpr uint32_t kStyleLeaving = 0x100000;
inline constexpr uint32_t kStyleProcRunning = 0x200000;
inline constexpr uint32_t kStyleEditState = 0x800000;
inline constexpr uint32_t kStyleMenu = 0x1000000;
inline constexpr uint32_t kStyleListInner = 0x2000000;     // also quick search of a scroll panel
inline constexpr uint32_t kStyleBrowserInner = 0x4000000;  // also marking of a scroll panel
inline constexpr uint32_t kStyleItemCursor = 0x8000000;
inline constexpr uint32_t kStyleNoFieldFocus = 0x10000000;
inline constexpr uint32_t kStyleEditorWindow = 0x20000000;
inline constexpr uint32_t kStyleListKinds = kStyleListInner | kStyleBrowserInner | kStyleItemCursor;

// Field kinds: the low 4 bits of the kind byte, then its two bits of
// "not selectable".
inline constexpr uint8_t kKindMask = 0x0F;
inline constexpr uint8_t kFieldInert = 0;
inline constexpr uint8_t kFieldInput = 1;
inline constexpr uint8_t kFieldItem = 2;
inline constexpr uint8_t kFieldButton = 3;
inline constexpr uint8_t kFieldEditor = 4;
inline constexpr uint8_t kFieldScrollText = 5;
inline constexpr uint8_t kFieldShownText = 6;
inline constexpr uint8_t kFieldColorItem = 7;
inline constexpr uint8_t kFieldReadOnlyText = 8;
inline constexpr uint8_t kFieldListCells = 15;
inline constexpr uint8_t kKindSkip = 0x10;
inline constexpr uint8_t kKindHidden = 0x20;

// Field state bits of the value texts: no text at all, an FT_NUMERIC field
// with a free number of decimals, a date read without date checks.
inline constexpr uint32_t kStateNoText = 0x4000;
inline constexpr uint32_t kStateFreeDecimals = 0x8000;
inline constexpr uint32_t kStateRawDate = 0x40000000;

// Field state bits acted on by the engine.
inline constexpr uint32_t kStateMasked = 0x80000;
inline constexpr uint32_t kStateTree = 0x200000;
inline constexpr uint32_t kStateOffset = 0x400000;
inline constexpr uint32_t kStateDisabled = 0x1000000;
inline constexpr uint32_t kStateType25 = 0x10000000;  // also: thousands separators
inline constexpr uint32_t kStateNoKeyboard = 0x20000000;
inline constexpr uint32_t kStateAnsi = 0x80000000;

// Colour word of fields and labels: bits 8-15 the colour set + 1 (0: the
// panel's), 0x800 an explicit colour in bits 28-31; labels add alignment in
// bits 16-17 (1 right, 2 or 3 centred).
inline constexpr uint32_t kColorExplicit = 0x800;
inline constexpr uint32_t kLabelAlignShift = 16;

// Screen elements of uiColor.
enum UiElement {
  kElemBackground = 0,
  kElemLabel = 1,
  kElemShadow = 2,
  kElemZero = 3,
  kElemHotKey = 4,
  kElemButton = 5,
  kElemButtonFocused = 6,
  kElemColorItem = 7,
  kElemItemFocused = 8,
  kElemFrame = 9,
  kElemInput = 10,
  kElemEditing = 11,
  kElemByte10 = 12,
  kElemByte9 = 13,
  kElemExtraFirst = 14,  // 14-21: bytes 11-18
  kElemExtraLast = 21,
};

inline constexpr uint8_t kNoField = 255;  // initial and requested field: none
