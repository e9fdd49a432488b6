// The pick-list texts of the tools (CP866) and the parsers of help kinds,
// resource kinds and resource types.
//
// Resource kinds 0-3: codes "", "LBR", "MSG", "ITEMSYST", names "Все",
// "Ресурсы", "Сообщения", "Системные модули".  Resource types 0-4: codes
// "M", "P", "S", "B", "L", names "MENU", "PANEL", "SCROL", "BSCROL",
// "LSCROL", type numbers 15, 8, 9, 11, 12 (those of the resource library).
//
// resKindParse (kind, code, name): a non-zero *kind gives its code and name;
// kind 0 is found from the first letter of *code ("I" 3, "L" 1, "M" 2, case
// ignored; an empty or null code gives kind 0).  resTypeParse (type, code,
// name) the same by type number, or for type 0 by the code's first letter
// ("M", "P", "S", "B", "L"), the type number going to *type.  Both answer
// 0, or 1 for a value outside the table, whose code is "???" (kinds) or "?"
// (types) and whose name is "???".
#pragma once

#include <cstdint>

inline constexpr int kResKinds = 4;
inline constexpr int kResTypes = 5;
inline constexpr int kHelpKinds = 2;

// The pick list, indexes 1-20 as the tools number them (0 unused), and
// where its runs start.
const char* const* toolsPickTexts();
inline constexpr int kPickHelpKinds = 1;
inline constexpr int kPickKindCodes = 3;
inline constexpr int kPickKindNames = 7;
inline constexpr int kPickTypeCodes = 11;
inline constexpr int kPickTypeNames = 16;

// Text of help kind 0 ("Источник") or 1 ("Справка"): 0; 1 for another index.
int helpKindName(int index, const char** text);
int resKindParse(int32_t* kind, const char** code, const char** name);
int resTypeParse(int32_t* type, const char** code, const char** name);
// Type number of an index, -1 for an index outside 0-4.
int32_t resTypeByIndex(int index);
// Index of a type number, -1 when none.
int resTypeIndex(int32_t type);
// toIndex set: resTypeIndex (value), else resTypeByIndex (value).
int32_t resTypeLookup(int32_t value, bool toIndex);
