/*
 * Turns the bytes of a menu body into one block of linked items. menuBodyRead sizes the block from
 * the totals the body declares, points a Reader at its item, text and hint areas, and lets list
 * and item call each other down the levels. Each successful read moves the input cursor and the
 * area it fills, so the order of the reads is the format itself. Items point into the block or at
 * constants, so freeing the block drops the whole tree; the title and the bar are released
 * separately.
 */
#include "ui/menu/menubody.h"

#include <cstring>

#include "ui/engine/panelopen.h"
#include "ui/panel/panelext.h"
#include "ui/panel/uialloc.h"
#include "ui/res/reslib.h"

const char kMenuSeparatorText[68] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4";

namespace {

enum ItemKind : uint16_t { kCommand = 1, kPopup = 2, kSeparator = 3 };

// A bounded cursor over the body and the areas being filled.  Every take
// checks its room first, so a lying body stops the reader instead of
// running it past a buffer.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  int version;
  MenuItem* items;
  std::size_t itemsLeft;
  char* text;
  std::size_t textLeft;
  char* hints;
  std::size_t hintsLeft;

  // Comparing n with the bytes left, instead of adding it to the pointer, keeps the test valid for
  // large n. When it fails the cursor has not moved.
  bool take(void* out, std::size_t n) {
    if (static_cast<std::size_t>(end - at) < n) return false;
    std::memcpy(out, at, n);
    at += n;
    return true;
  }
  bool u16(uint16_t* out) {
    uint8_t b[2];
    if (!take(b, 2)) return false;
    *out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool u32(uint32_t* out) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  // An i16 length and that many bytes, terminated into an area.
  bool string(char*& area, std::size_t& left, const char** out) {
    uint16_t raw = 0;
    // The top bit marks a negative length. The terminator needs room in the area too: a text of 3
    // takes 4 bytes of it, though only 3 come from the body.
    if (!u16(&raw) || (raw & 0x8000) != 0 || left < raw + 1u) return false;
    if (!take(area, raw)) return false;
    area[raw] = '\0';
    *out = area;
    area += raw + 1;
    left -= raw + 1u;
    return true;
  }

  bool list(MenuItem** first, uint16_t* count, int depth);
  bool item(MenuItem* item, int depth);
};

bool Reader::list(MenuItem** first, uint16_t* count, int depth) {
  // The top list has depth 0, so a list at depth kMenuMaxDepth still passes and the next level
  // down is refused. This also bounds the recursion.
  if (depth > kMenuMaxDepth || !u16(count) || *count > itemsLeft) return false;
  *first = items;
  // The whole list is claimed before its first item is read. Sub-lists met on the way then take
  // their room behind it, which keeps each list contiguous.
  items += *count;
  itemsLeft -= *count;
  for (uint16_t i = 0; i < *count; ++i)
    if (!item(*first + i, depth)) return false;
  return true;
}

bool Reader::item(MenuItem* item, int depth) {
  uint16_t kind = 0;
  if (!u16(&kind)) return false;
  item->hotKey = kMenuNoHotKey;
  if (kind == kSeparator) {
    // The address matters as well as the characters: the menu export recognises a separator by
    // comparing its text pointer with this array.
    item->text = kMenuSeparatorText;
    item->hint = "";
    return true;
  }
  if (kind != kCommand && kind != kPopup) return false;
  uint16_t helpId = 0;
  if (!u16(&helpId) || !string(text, textLeft, &item->text) ||
      !string(hints, hintsLeft, &item->hint))
    return false;
  item->helpId = helpId;
  if (kind == kPopup) {
    uint16_t count = 0;
    // subCount is one byte, so a longer list would lose its high bits in the cast below. The count
    // is known only once the sub-list has been read.
    if (!list(&item->subItems, &count, depth + 1) || count > 255) return false;
    item->subCount = static_cast<uint8_t>(count);
    return true;
  }
  uint16_t command = 0;
  if (!u16(&command)) return false;
  item->command = command;
  // The three words are stored in the order C, A, B. Below version 2 nothing is read and the
  // item's words stay as they were allocated.
  return version < 2 || (u32(&item->wordC) && u32(&item->wordA) && u32(&item->wordB));
}

// Rounds up to a multiple of the item alignment, so that what follows can start there: with an
// alignment of 8, 20 becomes 24.
constexpr std::size_t roundUp(std::size_t n) {
  return (n + alignof(MenuItem) - 1) / alignof(MenuItem) * alignof(MenuItem);
}

}  // namespace

int menuBodyRead(const uint8_t* body, std::size_t size, int version, const char* name,
                 LoadedMenu** loaded, const char* file) {
  *loaded = nullptr;
  Reader in{body, body + size, version, nullptr, 0, nullptr, 0, nullptr, 0};
  uint8_t titleLength = 0;
  // A successful take proves that size is at least 1, so size - 1 cannot wrap.
  if (!in.take(&titleLength, 1) || size - 1 < titleLength) return kResRead;
  const uint8_t* title = in.at;
  in.at += titleLength;
  uint16_t total = 0, textSize = 0;
  if (!in.u16(&total) || !in.u16(&textSize)) return kResRead;
  // Each hint costs the body its two length bytes, so the body's size
  // bounds the hints with their terminators.
  const std::size_t head = roundUp(sizeof(LoadedMenu));
  const std::size_t items = roundUp(sizeof(MenuItem) * total);
  const std::size_t nameSize = std::strlen(name ? name : "") + 1;
  const std::size_t fileSize = file ? std::strlen(file) + 1 : 0;
  // The areas follow each other as head, items, texts, hints, resource name and file name. The
  // pointers set below and the offset of the names must keep to this order and these sizes.
  auto* block =
      static_cast<LoadedMenu*>(uiAlloc(head + items + textSize + size + nameSize + fileSize));
  if (!block) return kResRead;
  in.items = loadedMenuItems(block);
  in.itemsLeft = total;
  in.text = reinterpret_cast<char*>(block) + head + items;
  in.textLeft = textSize;
  in.hints = in.text + textSize;
  in.hintsLeft = size;
  MenuItem* top = nullptr;
  // Everything read so far lies in the block, so one free undoes a partly built tree.
  if (!in.list(&top, &block->topCount, 0)) {
    uiFreeBlock(block);
    return kResRead;
  }
  if (titleLength > 0) {
    block->title = static_cast<char*>(uiAlloc(titleLength + 1u));
    if (!block->title) {
      uiFreeBlock(block);
      return kResRead;
    }
    // No terminator is written here, so the copy relies on uiAlloc returning zeroed memory, as do
    // the block and item fields that the reader leaves unset.
    std::memcpy(block->title, title, titleLength);
  }
  char* names = reinterpret_cast<char*>(block) + head + items + textSize + size;
  std::memcpy(names, name ? name : "", nameSize);
  block->resourceName = names;
  if (file) block->resourceFile = static_cast<char*>(std::memcpy(names + nameSize, file, fileSize));
  *loaded = block;
  return 0;
}

MenuItem* loadedMenuItems(LoadedMenu* loaded) {
  return reinterpret_cast<MenuItem*>(reinterpret_cast<char*>(loaded) + roundUp(sizeof(LoadedMenu)));
}

const MenuItem* loadedMenuItems(const LoadedMenu* loaded) {
  // Dropping const is harmless because the other overload only computes an address.
  return loadedMenuItems(const_cast<LoadedMenu*>(loaded));
}

void menuFree(LoadedMenu* loaded) {
  if (!loaded) return;
  // The bar is reached through the record, so it is closed and freed before the block goes.
  if (loaded->bar) {
    panelCloseMenu(loaded->bar);
    panelFree(loaded->bar);
  }
  uiFree(loaded->title);
  uiFreeBlock(loaded);
}
