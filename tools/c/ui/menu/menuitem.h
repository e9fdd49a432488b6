// The records of a menu: the item (a bar entry, a pop-up entry or a
// separator) and the menu record a menu panel's user data points to.
//
// An item's text marks its hot-key letter with "~" (the letter between two
// marks, or after one).  An item with sub-items opens a pop-up; an item
// without sub-items but with an action runs it (panel, item) and gives its
// answer as the command; any other item gives its command.  The top items of
// a menu bar and of menu resources carry their bar column in the command.
// The menus copy no texts: items borrow them from their owner.
#pragma once

#include <cstdint>

struct Panel;
struct MenuItem;
typedef int (*MenuAction)(Panel* panel, MenuItem* item);

// State bits.  Clearing kMenuStateMark also clears kMenuStateMarkDisabled,
// clearing kMenuStateGroup also clears kMenuStateGroupHidden.
enum : uint16_t {
  kMenuDisabled = 0x01,
  kMenuHidden = 0x02,
  kMenuStateMark = 0x04,
  kMenuStateMarkDisabled = 0x08,
  kMenuStateGroup = 0x40,
  kMenuStateGroupHidden = 0x80,
  kMenuCommandOff = 0x0B,  // any of these makes an item's command disabled
};

inline constexpr uint8_t kMenuNoHotKey = 255;

struct MenuItem {
  const char* text;
  union {
    MenuItem* subItems;  // when subCount > 0
    MenuAction action;   // when subCount == 0; null for a plain command
  };
  uint8_t subCount;
  int32_t command;
  const char* hint;
  int32_t helpId;
  uint16_t state;
  uint8_t hotKey;  // position of the hot-key letter in text; kMenuNoHotKey
  uint8_t unused1[5];
  uint32_t wordA, wordB;  // carried from a menu resource and exported
  uint32_t wordC;         // carried from a menu resource
  uint8_t unused2[4];
  void* data;  // the owner's record of the item (operator menus)
};

// A menu panel's record.  For a bar the extra item is the Miscellaneous
// item; for a pop-up the item whose extra command items follow its own.
struct MenuRecord {
  MenuItem* items;
  uint8_t count;
  MenuItem* extraItem;
  MenuItem* extraItems;
  uint8_t extraCount;
  int32_t command;  // the chosen command
  uint8_t stayOpen;
};

// A menu panel: colour set 3, single frame; fields of items that cannot be
// chosen get kind 18 (2 plus not selectable).
inline constexpr uint32_t kMenuPanelFlags = 515;
inline constexpr uint8_t kMenuFieldKind = 2;
inline constexpr uint8_t kMenuFieldKindOff = 18;

// The leave code of a menu that chose a command.
inline constexpr int kMenuChosen = -501;
