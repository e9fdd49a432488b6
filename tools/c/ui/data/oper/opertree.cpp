/*
 * Turns the operator's menu records into nested MenuItem arrays. operBuildMenu opens the files,
 * keeps the operator and letter in file-level variables and starts with menu 0. buildLevel then
 * collects the record positions of one menu, reads the entries again, packs them into a single
 * heap block and asks operMenuBuildTree for the sub-menus. The kept values, the path of menus
 * being built and the record buffers of the open files are shared by the whole build, so two
 * builds must not run at the same time.
 */
#include "ui/data/oper/opertree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/con/concells.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operitem.h"
#include "ui/hostseam.h"
#include "ui/menu/menuitem.h"

namespace {

constexpr auto kBuildCaption = cp866Lit("Формирование меню операциониста");
constexpr BtrvOp kGetFirst = 12, kGetNext = 6;
constexpr int32_t kNotFound = 4, kEndOfFile = 9, kReadOnly = -2;
constexpr unsigned char kLine = 0xC4;  // '─' in the OEM code page
// Each end is exclusive and equals the start of the next field, so the name has 94 - 13 = 81
// bytes.
constexpr std::size_t kNameAt = 13, kNameEnd = 94, kHintAt = 94, kHintEnd = 175;
constexpr std::size_t kHelpAt = 175, kArgAt = 177, kArgEnd = 209, kSystemAt = 209;
constexpr std::size_t kEntryAt = 4, kMenuAt = 6, kCodeAt = 10, kLookupAt = 12;
constexpr uint8_t kMenuParam = 77;

// Set by operBuildMenu before the build starts; a level built on its own uses whatever was kept
// last, or 0.
int16_t keptOper = 0, keptLetter = 0;

struct SecondCommand {
  int32_t code;
  uint32_t second;
};
constexpr SecondCommand kSecondCommands[] = {
    {9989, 3031}, {9990, 3019}, {9994, 3033}, {9997, 3032}, {9999, 3013}};

// Copied bytewise because some fields, such as those at 175 and 209, lie on odd offsets.
int16_t word(const unsigned char* rec, std::size_t at) {
  int16_t v;
  std::memcpy(&v, rec + at, sizeof v);
  return v;
}

// A field filled to its last byte has no terminator, so the length is bounded by the field's end.
std::string textAt(const unsigned char* rec, std::size_t at, std::size_t end) {
  const char* p = reinterpret_cast<const char*>(rec + at);
  return std::string(p, strnlen(p, end - at));
}

// One entry as the level uses it.
struct Entry {
  std::string name, hint, argument;
  int16_t entry = 0, code = 0, helpId = 0, system = 0;
  uint8_t lookup = 0, letter = 0;
};

Entry entryOf(const unsigned char* rec) {
  Entry e;
  e.letter = rec[2];
  e.entry = word(rec, kEntryAt);
  e.code = word(rec, kCodeAt);
  e.lookup = rec[kLookupAt];
  e.name = textAt(rec, kNameAt, kNameEnd);
  e.hint = textAt(rec, kHintAt, kHintEnd);
  e.helpId = word(rec, kHelpAt);
  e.argument = textAt(rec, kArgAt, kArgEnd);
  e.system = word(rec, kSystemAt);
  return e;
}

// The menu parameter (kind 77) under the entry number, when there is one.
bool menuParameter(const Entry& e, std::string* text) {
  BtrvFile* f = operParmFile;
  if (!f) return false;
  // The filter takes the entry's own letter, not the kept one, and has to be set before key2 is
  // copied as the search key.
  operParmSetFilter(0, keptOper, static_cast<char>(e.letter), e.entry, kMenuParam);
  std::memcpy(f->key, f->key2, kOperParmKeyLen);
  if (btrvGetRecord(f, kGetFirst, nullptr) != 0) return false;
  const auto* rec = static_cast<const OperParmRec*>(f->data);
  // The first record found may belong to another number or kind; then the text stays untouched and
  // the entry keeps its own argument.
  if (rec->number != e.entry || rec->marker != kMenuParam) return false;
  *text = std::string(rec->area, strnlen(rec->area, sizeof rec->area));
  return true;
}

int32_t lookedUpHelp(const Entry& e) {
  // Only the low byte of the system letter counts: 0x0041 gives 0x41, while 0x4100 falls back to
  // the entry's letter.
  const char letter = static_cast<char>((e.system & 0xFF) != 0 ? e.system & 0xFF : e.letter);
  operItemSystSetFilter(0, letter);
  OperItemRec item;
  if (operFindModule(letter, e.code, &item) != 0) return 0;
  const auto* raw = reinterpret_cast<const unsigned char*>(&item);
  if (const int16_t own = word(raw, 7)) return own;
  return word(raw, word(raw, 5) == 1 ? 245 : 443);
}

// The menus on the way from menu 0 to the level being built.
std::vector<int16_t> menuPath;

// The positions of the menu's entries, at most 100; the status that ended
// the reading otherwise.
int32_t entryPositions(int16_t menu, std::vector<int32_t>* positions) {
  BtrvFile* f = operMenuFile;
  if (!f) return 3;
  operMenuSetFilter(1, keptOper, keptLetter, -1);
  std::memcpy(f->key, f->key2, kOperMenuKeyLen);
  for (int32_t st = btrvGetRecord(f, kGetFirst, nullptr);;
       st = btrvGetRecord(f, kGetNext, nullptr)) {
    // Running out of records is the normal end, so the positions gathered so far, even none, count
    // as success.
    if (st == kNotFound || st == kEndOfFile) return 0;
    if (st != 0) return st;
    if (word(static_cast<const unsigned char*>(f->data), kMenuAt) != menu) continue;
    if (const int32_t pos = btrvGetPos(f); pos == kNotFound || pos == kEndOfFile) {
      return 0;
    } else if (pos != 0) {
      return pos;
    }
    positions->push_back(f->savedPos);
    // Entries past the hundredth are dropped without an error. The limit also keeps the count
    // within the uint8_t subCount of the parent item.
    if (static_cast<int>(positions->size()) >= kOperMenuMostItems) return 0;
  }
}

int32_t buildLevel(MenuItem** items, int* count, int16_t menu) {
  *items = nullptr;
  *count = 0;
  std::vector<int32_t> positions;
  if (const int32_t st = entryPositions(menu, &positions)) return st;
  if (positions.empty()) return 0;
  // Second pass: every entry read again by its position.
  std::vector<Entry> entries;
  bool cut = false;
  for (int32_t pos : positions) {
    if (btrvGotoPos(operMenuFile, pos) != 0) {
      // A position that cannot be read again ends the list with one blank entry; the level still
      // succeeds with the entries before it.
      entries.push_back(Entry{});
      cut = true;
      break;
    }
    entries.push_back(entryOf(static_cast<const unsigned char*>(operMenuFile->data)));
    Entry& e = entries.back();
    // A non-zero code marks an operation, and only operations have arguments and looked-up help.
    // With code 0 the entry number names a sub-menu instead.
    if (e.code != 0) {
      if (e.entry != 0) menuParameter(e, &e.argument);
      if (e.lookup && e.helpId == 0) e.helpId = static_cast<int16_t>(lookedUpHelp(e));
    }
  }
  int width = 0;
  for (const Entry& e : entries) width = std::max(width, strLenNoTilde(e.name.c_str()));
  // This sizing must match the filling loop below byte for byte. A name of 5 bytes with 8 blanks
  // and a hint of 10 bytes needs 5 + 8 + 1 + 10 + 1 = 25 bytes; an empty argument needs none.
  std::size_t textRoom = 0, dataCount = 0;
  for (const Entry& e : entries) {
    const int blanks = menu == 0 ? 1 : width - strLenNoTilde(e.name.c_str()) + 3;
    textRoom += e.name.size() + static_cast<std::size_t>(blanks) + 1 + e.hint.size() + 1;
    if (e.code != 0) {
      ++dataCount;
      if (!e.argument.empty()) textRoom += e.argument.size() + 1;
    }
  }
  const std::size_t n = entries.size();
  // Items, operation data and texts share one block in that order, so freeing the item pointer
  // releases them all. The zeroing matters too: operMenuFree relies on subCount being 0 where no
  // sub-menu was attached.
  auto* block = static_cast<unsigned char*>(
      std::calloc(1, n * sizeof(MenuItem) + dataCount * sizeof(OperMenuItemData) + textRoom));
  if (!block) return -1;
  auto* out = reinterpret_cast<MenuItem*>(block);
  auto* data = reinterpret_cast<OperMenuItemData*>(block + n * sizeof(MenuItem));
  char* text = reinterpret_cast<char*>(data + dataCount);
  // Operations keep 0 here, which the sub-menu loop skips.
  std::vector<int16_t> subMenus(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    MenuItem& item = out[i];
    item.hotKey = kMenuNoHotKey;
    item.text = text;
    std::memcpy(text, e.name.c_str(), e.name.size() + 1);
    // The padding overwrites the name's terminator and writes a new one; the returned place is
    // where the hint starts. With names 4 and 9 wide outside menu 0, the blanks are 9 - 4 + 3 = 8
    // and 3.
    text = operMenuPadName(text, menu == 0 ? 1 : width - strLenNoTilde(e.name.c_str()) + 3);
    item.hint = text;
    std::memcpy(text, e.hint.c_str(), e.hint.size() + 1);
    text += e.hint.size() + 1;
    item.helpId = e.helpId;
    item.command = e.code;
    if (e.code != 0) {
      OperMenuItemData* d = data++;
      d->systemLetter = e.system;
      d->argument = "";
      if (!e.argument.empty()) {
        std::memcpy(text, e.argument.c_str(), e.argument.size() + 1);
        d->argument = text;
        text += e.argument.size() + 1;
      }
      for (const SecondCommand& s : kSecondCommands)
        if (s.code == e.code) item.wordA = s.second, item.wordB = 1;
      item.data = d;
    } else if (!(cut && i + 1 == n)) {
      subMenus[i] = e.entry;
    }
  }
  *items = out;
  *count = static_cast<int>(n);
  // Sub-menus: one that is negative or leads back onto the path opens
  // nothing; the first failure is the level's answer.
  int32_t result = 0;
  // The path holds only the menus being built now. If menus 3 and 7 refer to each other, 7 is
  // built with 0, 3, 7 on the path and its entry for 3 is skipped, yet two separate branches may
  // both open the same menu.
  menuPath.push_back(menu);
  for (std::size_t i = 0; i < n; ++i) {
    const int16_t sub = subMenus[i];
    if (sub <= 0 || std::find(menuPath.begin(), menuPath.end(), sub) != menuPath.end()) continue;
    MenuItem* subItems = nullptr;
    int subCount = 0;
    const int32_t st = operMenuBuildTree(&subItems, &subCount, sub);
    if (st == 0 && subCount > 0) {
      out[i].subItems = subItems;
      out[i].subCount = static_cast<uint8_t>(subCount);
    } else {
      // A failed or empty sub-menu is released here and its item stays without one; the siblings
      // are still built.
      operMenuFree(subItems, subCount);
    }
    if (st != 0 && result == 0) result = st;
  }
  menuPath.pop_back();
  // After a sub-menu's failure the status is non-zero although the items are set, so the caller
  // has to free them in that case as well.
  return result;
}

}  // namespace

// The buffer needs room for the name, the blanks and a terminator. "  --" with 3 blanks becomes
// two blanks, two line characters and three blanks; a name that is empty or all blanks is not
// taken for a line.
char* operMenuPadName(char* name, int blanks) {
  char* rest = name;
  while (*rest == ' ') ++rest;
  bool line = *rest != '\0';
  for (const char* p = rest; *p && line; ++p)
    line = *p == '-' || static_cast<unsigned char>(*p) == kLine;
  if (line)
    for (char* p = rest; *p; ++p) *p = static_cast<char>(kLine);
  char* end = rest + std::strlen(rest);
  for (int i = 0; i < blanks; ++i) *end++ = ' ';
  *end++ = '\0';
  return end;
}

int32_t operMenuBuildLevel(MenuItem** items, int* count, int16_t menu) {
  return buildLevel(items, count, menu);
}

// Each level is a block of its own, so the sub-levels go first, while their pointers can still be
// read.
void operMenuFree(MenuItem* tree, int count) {
  if (!tree) return;
  for (int i = 0; i < count; ++i)
    if (tree[i].subCount > 0) operMenuFree(tree[i].subItems, tree[i].subCount);
  std::free(tree);
}

int32_t operBuildMenu(MenuItem** tree, int* count, int16_t oper, int16_t letter) {
  *tree = nullptr;
  *count = 0;
  // Remembers which files the caller already had open, so that only those opened here are closed,
  // also when a later open fails.
  const bool menuOpen = operMenuFile, parmOpen = operParmFile, itemsOpen = operItemSystFile;
  int32_t status = operMenuFileOpen(kReadOnly);
  if (status == 0) status = operParmOpen(kReadOnly);
  if (status == 0) status = operItemSystOpen(kReadOnly);
  if (status == 0) {
    keptOper = oper;
    keptLetter = letter;
    status = operMenuBuildTree(tree, count, 0);
  }
  // A failure inside a sub-menu ends here too, with a partial tree left in *tree for the caller to
  // free.
  if (status != 0) btrvShowError(kBuildCaption.data());
  if (!menuOpen && operMenuFile) btrvClose(&operMenuFile);
  if (!parmOpen && operParmFile) btrvClose(&operParmFile);
  if (!itemsOpen && operItemSystFile) btrvClose(&operItemSystFile);
  return status;
}
