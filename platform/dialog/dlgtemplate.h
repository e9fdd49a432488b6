// A dialog resource as the installer libraries keep it: the window and its
// controls in dialog units (x and width in quarters of a character, y and
// height in eighths of a line), texts in CP1251.  The items are in tab
// order; an '&' in a button's or static's text marks the letter that Alt
// chooses it with ("&&" is an '&' of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DlgKind : uint8_t { staticText, button, listBox, comboBox };

// Item flags.
inline constexpr uint32_t kDlgDefault = 0x01;  // the default push button
inline constexpr uint32_t kDlgCentre = 0x02;   // a static centred in its place
inline constexpr uint32_t kDlgHScroll = 0x04;  // a list with a horizontal scroll bar
inline constexpr uint32_t kDlgVScroll = 0x08;  // a list or drop-down with a vertical one
inline constexpr uint32_t kDlgSorted = 0x10;   // a combo keeping its entries sorted
// How an item gives way when the dialog is larger than the screen
// (dlglayout.h): it gives up width, height, or moves with the right edge.
inline constexpr uint32_t kDlgShrinkX = 0x20;
inline constexpr uint32_t kDlgShrinkY = 0x40;
inline constexpr uint32_t kDlgRight = 0x80;
// An item that gives up width only as far as the items right of it on its
// rows need to stay inside the dialog; they move left by as much.
inline constexpr uint32_t kDlgMakeRoom = 0x100;

struct DlgItem {
  int id;
  DlgKind kind;
  std::string text;
  int x, y, cx, cy;  // a combo's height takes in its drop-down list
  uint32_t flags = 0;
  int minRows = 1;  // the height a kDlgShrinkY item keeps at least
};

struct DlgTemplate {
  std::string caption;  // empty for a window without a caption
  int cx, cy;           // the client area
  std::vector<DlgItem> items;
};
