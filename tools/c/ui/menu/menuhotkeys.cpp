/*
 * Gives menu items their hot-key positions and finds the item that a pressed key means. Assignment
 * goes list by list with a set of used upper-case letters: marked letters are entered first, then
 * the remaining items choose from their words. Selection walks a menu panel's fields, maps each to
 * its item and compares letters, so it depends on hotKey still fitting the item's text.
 */
#include "ui/menu/menuhotkeys.h"

#include <bitset>
#include <cstring>

#include "core/cpcase.h"
#include "ui/panel/panel.h"

namespace {

using Used = std::bitset<256>;

constexpr char kWordBreaks[] = " /-.,;:";
constexpr char kSkipped[] = "<>=-+*/:;,.!?@#$%\t()0123456789";

// The cast avoids negative values from a signed char, and the mask keeps the result a valid index
// into the 256 bits of Used.
int upper(char c) { return cpToUpperDef(static_cast<unsigned char>(c)) & 0xFF; }

bool control(char c) { return static_cast<unsigned char>(c) < 32; }
bool skipped(char c) { return control(c) || std::strchr(kSkipped, c) != nullptr; }
// strchr also finds the terminating zero, so without the first test the end of a text would count
// as a break and the loop over leading breaks would run past it.
bool breaks(char c) { return c != '\0' && std::strchr(kWordBreaks, c) != nullptr; }

// Position of the character after the first "~", or kMenuNoHotKey.
uint8_t marked(const char* text) {
  const char* mark = std::strchr(text, '~');
  // Positions from 255 on are refused, because hotKey is one byte and 255 stands for no hot key.
  if (!mark || mark[1] == '\0' || mark + 1 - text >= kMenuNoHotKey) return kMenuNoHotKey;
  return static_cast<uint8_t>(mark + 1 - text);
}

// Up to three word starts of a text.
int wordStarts(const char* text, long starts[3]) {
  long at = 0;
  while (breaks(text[at])) ++at;
  int count = 0;
  for (long start = at; count < 3 && text[start] != '\0';) {
    starts[count++] = start;
    long next = start + 1;
    while (text[next] != '\0' && !breaks(text[next])) ++next;
    // "Save as file" gives 0, 5 and 8, while "Open / close" gives only 0, since the character
    // after the first blank is a skipped one. A second blank is not a skipped character, so a
    // start can lie on a blank; offerable moves it on later.
    if (text[next] == '\0' || text[next + 1] == '\0' || skipped(text[next + 1])) break;
    start = next + 1;
  }
  return count;
}

// Moves a word to the next character it can offer: past skipped ones at its
// start, past blanks anywhere (a blank is never a hot key).  False at the
// end of the text.
bool offerable(const char* text, long& at, bool atStart) {
  while (text[at] == ' ' || (atStart && text[at] != '\0' && skipped(text[at]))) ++at;
  return text[at] != '\0' && at < kMenuNoHotKey;
}

// The words take turns by one character each. For "Save as" with S already used, the first word
// moves on to its "a", then the second word offers its own "a" and position 5 is returned.
uint8_t wordLetter(const char* text, Used& used) {
  long at[3];
  bool active[3] = {};
  const int words = wordStarts(text, at);
  for (int i = 0; i < words; ++i) active[i] = offerable(text, at[i], true);
  for (bool any = true; any;) {
    any = false;
    for (int i = 0; i < words; ++i) {
      if (!active[i] || !offerable(text, at[i], false)) {
        active[i] = false;
        continue;
      }
      if (!used[upper(text[at[i]])]) {
        used[upper(text[at[i]])] = true;
        return static_cast<uint8_t>(at[i]);
      }
      const char next = text[++at[i]];
      active[i] = next != '\0' && !skipped(next);
      any = any || active[i];
    }
  }
  return kMenuNoHotKey;
}

// used is a copy, so letters taken here do not block other lists. The marks of the whole list are
// entered before a letter is chosen, otherwise an early item could take a letter that a later one
// has marked. Two items marked with the same letter both keep it.
void assignList(MenuItem* items, std::size_t count, Used used, bool words) {
  for (std::size_t i = 0; i < count; ++i) {
    items[i].hotKey = marked(items[i].text);
    if (items[i].hotKey != kMenuNoHotKey) used[upper(items[i].text[items[i].hotKey])] = true;
  }
  if (!words) return;
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].hotKey == kMenuNoHotKey && static_cast<unsigned char>(items[i].text[0]) != 0xC4)
      items[i].hotKey = wordLetter(items[i].text, used);
}

void assignTree(const MenuExtra* extra, MenuItem* items, std::size_t count, const Used& reserved) {
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].subCount > 0 && (!extra || &items[i] != extra->misc))
      assignTree(extra, items[i].subItems, items[i].subCount, reserved);
  assignList(items, count, reserved, true);
}

}  // namespace

void menuAssignHotKeys(const MenuExtra* extra, MenuItem* items, std::size_t count) {
  Used reserved;
  if (extra && extra->misc) {
    extra->misc->hotKey = marked(extra->misc->text);
    if (extra->misc->hotKey != kMenuNoHotKey)
      reserved[upper(extra->misc->text[extra->misc->hotKey])] = true;
  }
  assignTree(extra, items, count, reserved);
  if (!extra || !extra->misc) return;
  MenuItem* fixed = extra->misc->subItems;
  const std::size_t fixedCount = extra->misc->subCount;
  assignList(fixed, fixedCount, {}, false);
  // assignList works on its own copy of the set, so the letters of the fixed entries have to be
  // gathered again for the command items.
  Used fixedLetters;
  for (std::size_t i = 0; i < fixedCount; ++i)
    if (fixed[i].hotKey != kMenuNoHotKey)
      fixedLetters[upper(fixed[i].text[fixed[i].hotKey])] = true;
  assignList(extra->commands, extra->commandCount, fixedLetters, true);
}

// hotKey is a position in text, so after a change of text it must be assigned anew.
int menuItemLetter(const MenuItem& item) {
  if (item.hotKey != kMenuNoHotKey) return upper(item.text[item.hotKey]);
  const char* c = item.text;
  while (*c == ' ') ++c;
  return upper(*c);
}

MenuItem* menuFieldItem(Panel* menuPanel, int field) {
  auto* record = reinterpret_cast<MenuRecord*>(menuPanel->userData);
  if (!record || field < 0 || field >= menuPanel->fieldCount) return nullptr;
  if (field < record->count) return &record->items[field];
  // With 5 own and 3 extra items a pop-up has 9 fields: 0 to 4 are its own, 5 is the separator and
  // gives null, 6 to 8 are the extra items.
  const int extraFrom = record->count + 1;
  if (record->extraCount > 0 && menuPanel->fieldCount == extraFrom + record->extraCount)
    return field < extraFrom ? nullptr : &record->extraItems[field - extraFrom];
  return field == record->count ? record->extraItem : nullptr;
}

bool menuHotKeySelect(Panel* menuPanel, int key) {
  const int count = menuPanel->fieldCount;
  if (count == 0) return false;
  const int current =
      menuPanel->currentField ? static_cast<int>(menuPanel->currentField - menuPanel->fields) : -1;
  const int wanted = upper(static_cast<char>(key));
  int matches = 0;
  // Without a current field the walk starts at field 0; otherwise the current field comes last, so
  // repeated presses go round the items that share a letter.
  for (int step = 1; step <= count; ++step) {
    const int field = ((current + step) % count + count) % count;
    if (menuPanel->fields[field].kind & kKindSkip) continue;
    const MenuItem* item = menuFieldItem(menuPanel, field);
    if (!item || menuItemLetter(*item) != wanted) continue;
    if (matches++ == 0) menuPanel->currentField = &menuPanel->fields[field];
  }
  // False does not mean that nothing changed: with two or more matches currentField has already
  // moved to the first.
  return matches == 1;
}
