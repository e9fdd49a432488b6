/*
 * Supplies the fixed entries of the Miscellaneous pop-up and keeps a process-wide list of panel
 * commands, matched to panels by resource name. Registration appends a record with its menu text
 * already formatted; a pressed key walks the panel's records through their callbacks, and building
 * the menu turns the same records into an item array on the panel. Those items point at texts the
 * records own, so after panelCommandClear they must be rebuilt with panelCommandItems before use.
 */
#include "ui/menu/menumisc.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "lists/ringlist.h"
#include "money/cp866lit.h"
#include "ui/menu/keyname.h"
#include "ui/panel/panel.h"
#include "ui/panel/uialloc.h"

// The text is converted as a template argument, hence at compile time, and lives in static
// storage, so the pointer can be kept in tables and items without being freed.
#define OEM(text) cp866Stored<cp866Lit(text)>.data()

const char* const kMenuMiscText = OEM(" Р~а~зное ");

void menuMiscEntries(MenuItem entries[kMenuMiscCount]) {
  struct Entry {
    const char* text;
    int32_t command;
    const char* hint;
    int32_t helpId;
    uint32_t wordA, wordB;
  };
  static const Entry kEntries[kMenuMiscCount] = {
      {OEM(" Помо~щ~ь                        F1 "), 315, OEM(" Контекстная подсказка"), 0, 3017, 1},
      {OEM(" ~К~алькулятор               Alt-F1 "), 360, OEM(" Калькулятор"), 344, 3002, 1},
      {OEM(" К~а~лькулятор              Ctrl-F1 "), 350,
       OEM(" Калькулятор со взятием значения из поля"), 344, 0, 0},
      {OEM(" ~В~ыход                        Esc "), 27, OEM(" Выход в предыдущий режим"), 0, 3018,
       1},
  };
  for (int i = 0; i < kMenuMiscCount; ++i) {
    // Resetting the whole item first gives the members not set below their defaults, whatever the
    // caller's array held.
    entries[i] = MenuItem{};
    entries[i].text = kEntries[i].text;
    entries[i].command = kEntries[i].command;
    entries[i].hint = kEntries[i].hint;
    entries[i].helpId = kEntries[i].helpId;
    entries[i].hotKey = kMenuNoHotKey;
    entries[i].wordA = kEntries[i].wordA;
    entries[i].wordB = kEntries[i].wordB;
  }
}

namespace {

struct CommandRecord {
  RingLink link;
  // Compared by content at each lookup, so the caller's string must stay valid until the registry
  // is cleared.
  const char* resourceName;
  int32_t key;
  PanelCommandFn callback;
  intptr_t userData;
  char* menuText;  // owned
  const char* hint;
  int32_t helpId;
};

RingList& registry() {
  static RingLockStore lock;
  static RingList list;
  // A static initialiser runs once even when several threads arrive together, so the list is set
  // up before anyone uses it.
  static const bool made = (ringInitLocked(&list, 0, offsetof(CommandRecord, link), &lock), true);
  (void)made;
  return list;
}

bool samePanel(const CommandRecord& record, const Panel* panel) {
  // A null name counts as an empty one, so records registered without a name belong to panels
  // without one.
  const char* name = panel->resourceName ? panel->resourceName : "";
  return std::strcmp(record.resourceName ? record.resourceName : "", name) == 0;
}

int freeRecord(void* element) {
  auto* record = static_cast<CommandRecord*>(element);
  uiFree(record->menuText);
  uiFreeBlock(record);
  return 0;
}

// The records of a panel in registration order.
std::vector<CommandRecord*> recordsOf(const Panel* panel) {
  std::vector<CommandRecord*> found;
  RingList& list = registry();
  // Held just for the walk; callbacks run later from the copied pointers, which stay good until
  // panelCommandClear.
  std::lock_guard<RingLock> hold(*list.lock);
  for (void* at = ringFirst(&list); at; at = ringNext(&list, at))
    if (samePanel(*static_cast<CommandRecord*>(at), panel))
      found.push_back(static_cast<CommandRecord*>(at));
  return found;
}

}  // namespace

int panelRegisterCommand(const char* resourceName, int key, PanelCommandFn callback,
                         intptr_t userData, const char* menuText, const char* hint,
                         int32_t helpId) {
  auto* record = static_cast<CommandRecord*>(uiAlloc(sizeof(CommandRecord)));
  if (!record) return -1;
  *record = {{}, resourceName, key, callback, userData, nullptr, hint, helpId};
  if (menuText) {
    // Room for the text and the full width together: 10 characters give 10 + 36 + 2 = 48 bytes.
    const std::size_t size = std::strlen(menuText) + kMenuMiscWidth + 2;
    record->menuText = static_cast<char*>(uiAlloc(size));
    if (!record->menuText) {
      uiFreeBlock(record);
      return -1;
    }
    keyNameText(key, record->menuText, size, kMenuMiscWidth, menuText);
  }
  // Appended last, so another thread walking the list cannot meet a half-filled record.
  ringAppend(&registry(), record);
  return 0;
}

int panelCommandKey(Panel* panel, int key) {
  // Records are matched against the key as it arrived, while each callback gets the latest answer:
  // if the first record for 315 answers 27, the second one for 315 is still called, with 27.
  const int asked = key;
  for (CommandRecord* record : recordsOf(panel)) {
    if (record->key != asked || !record->callback) continue;
    key = record->callback(panel, key, record->userData);
    if (key == 0) return 0;
  }
  return key;
}

void panelCommandItems(Panel* panel) {
  std::vector<CommandRecord*> shown;
  for (CommandRecord* record : recordsOf(panel)) {
    // The limit comes from extraCommandCount, which is one byte.
    if (!record->menuText || shown.size() == 255) continue;
    bool seen = false;
    // The earliest record with a menu text wins a repeated key; one without a text does not hide a
    // later one.
    for (const CommandRecord* before : shown) seen = seen || before->key == record->key;
    if (!seen) shown.push_back(record);
  }
  uiFree(panel->extraCommandItems);
  // Zeroed before the early returns, so having no commands or no memory leaves a count of 0.
  panel->extraCommandCount = 0;
  if (shown.empty()) return;
  auto* items = static_cast<MenuItem*>(uiAlloc(sizeof(MenuItem) * shown.size()));
  if (!items) return;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    items[i].text = shown[i]->menuText;
    items[i].command = shown[i]->key;
    items[i].hint = shown[i]->hint;
    items[i].helpId = shown[i]->helpId;
    items[i].hotKey = kMenuNoHotKey;
  }
  panel->extraCommandItems = items;
  panel->extraCommandCount = static_cast<uint8_t>(shown.size());
}

int panelCommandCount() { return ringCount(&registry()); }

void panelCommandClear() { ringClear(&registry(), freeRecord); }
