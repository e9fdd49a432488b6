/*
 * Lets the user choose a help kind, resource kind or resource type from a pop-up menu. Each
 * function hands pick a run of the shared text table and turns the 1-based answer back into the
 * caller's number. The two resource pickers then let the reskinds parsers fill in code and name.
 */
#include "ui/tools/picklists.h"

#include <vector>

#include "ui/con/keycodes.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/tools/reskinds.h"

namespace {

constexpr int kPickX = 40, kPickY = 10;

// The 1-based position of the chosen text, 0 when none was chosen.
int pick(int first, int count) {
  const char* const* texts = toolsPickTexts();
  std::vector<MenuItem> items(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    items[i].text = texts[first + i];
    // Commands start at 1 so that 0 stays free for no choice.
    items[i].command = i + 1;
  }
  menuAssignHotKeys(nullptr, items.data(), items.size());
  Panel* popup = menuPopupAt(items.data(), items.size(), kPickX, kPickY, false);
  return popup ? menuRunPopup(popup, 1) : 0;
}

}  // namespace

int pickHelpKind(int* index, const char** text) {
  const int chosen = pick(kPickHelpKinds, kHelpKinds);
  if (chosen == 0) return kKeyEsc;
  *index = chosen;
  *text = toolsPickTexts()[kPickHelpKinds + chosen - 1];
  return kKeyEnter;
}

int pickResKind(int32_t* kind, const char** code, const char** name, bool shortList) {
  // Leaving out the first name shifts the positions, so the offset is added back: with shortList,
  // position 1 gives kind 1 - 1 + 1 = 1.
  const int skipped = shortList ? 1 : 0;
  const int chosen = pick(kPickKindNames + skipped, kResKinds - skipped);
  if (chosen == 0) return kKeyEsc;
  *kind = chosen - 1 + skipped;
  *code = "";
  // Kind 0 sends the parser to the first letter of *code, so *code must be set before this call.
  resKindParse(kind, code, name);
  return kKeyEnter;
}

int pickResType(int32_t* type, const char** code, const char** name) {
  const int chosen = pick(kPickTypeNames, kResTypes);
  if (chosen == 0) return kKeyEsc;
  *type = resTypeByIndex(chosen - 1);
  // The type numbers in the table are non-zero, so the parser goes by number and does not read
  // *code.
  resTypeParse(type, code, name);
  return kKeyEnter;
}
