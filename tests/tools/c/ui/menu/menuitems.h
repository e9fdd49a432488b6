// Menu items built in a test: a command and a pop-up over an item array,
// both without hot key.
#pragma once

#include "ui/menu/menuitem.h"

inline MenuItem command(const char* text, int code) {
  MenuItem item{};
  item.text = text;
  item.command = code;
  item.hotKey = kMenuNoHotKey;
  return item;
}

inline MenuItem popup(const char* text, MenuItem* items, int count) {
  MenuItem item = command(text, 0);
  item.subItems = items;
  item.subCount = static_cast<uint8_t>(count);
  return item;
}
