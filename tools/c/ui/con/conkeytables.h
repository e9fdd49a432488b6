// The three keyboard tables of the console port: Latin (layout 0), Russian
// (1) and the alternative Russian (2).  A row is {virtual key, code alone,
// with Shift, with Ctrl, with Alt}, -1 where the combination gives nothing;
// a table ends with a row whose key is -1.
//
// The Latin rows stand in this order: digits 0-9, letters A-Z, [ ] ; ' , . /,
// Backspace, Tab, Enter, Esc, Space, PgUp, PgDn, End, Home, Left, Up, Right,
// Down, Ins, Del, pad 0-9, pad * + - . /, F1-F12, \, a second / (never
// reached), -, =, grave accent.  The Cyrillic tables start with the 47
// character keys (digits 0-9, letters A-Z, [ ] ; ' , . /, - = \ and the
// grave accent), whose plain and Shift columns the key map may replace,
// followed by the Latin table's other rows.  The alternative table gives
// nothing for Ctrl with the digits but 2 and 6.
#pragma once

#include <cstdint>

struct KeyMapRow {
  int16_t vk;
  int16_t plain;
  int16_t shift;
  int16_t ctrl;
  int16_t alt;
};

inline constexpr int kCharacterKeys = 47;

// The table of a layout (0 to 2); writable for the key map.
KeyMapRow* conKeyTable(int layout);
// The row of a virtual key in a table, null when it has none.
const KeyMapRow* conKeyRow(const KeyMapRow* table, int vk);
