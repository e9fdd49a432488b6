// The lists of the type dictionary: the type menu with its addition and
// removal lists, the pick list and the view.
#include <cstring>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/data/dict/dictfile.h"
#include "ui/data/dict/typeac.h"
#include "ui/engine/uiservices.h"
#include "ui/tools/toolsreslib.h"

namespace {

constexpr int kKeyIns = 338;
constexpr int kKeyDel = 339;
constexpr int kMostPickRows = 21;
constexpr auto kMenuText = cp866Lit("Меню типов");
constexpr auto kChooseStatus = cp866Lit(" ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход");
constexpr auto kViewStatus = cp866Lit(" ~F1~ Помощь ~Esc~ Выход");
constexpr auto kAddTitle = cp866Lit("Ввод");
constexpr auto kRemoveTitle = cp866Lit("Удаление");

// The columns of the row being drawn.
char letterText[2];
char nameText[sizeof TypeRecord::name + 1];

// The two columns are bound to these static texts, so each record has to be copied into them. The
// name field may lack a zero, hence the extra byte set here.
void fillRow(BrowsePanel* browser) {
  const auto* r = static_cast<const TypeRecord*>(browser->browse.file->data);
  letterText[0] = r->letter;
  letterText[1] = 0;
  std::memcpy(nameText, r->name, sizeof r->name);
  nameText[sizeof r->name] = 0;
}

// A list of the group's types passed by the letter set, or null after the
// failure was shown.
BrowsePanel* loadList(int32_t group, const char* letters, bool inverse, PanelProc proc,
                      intptr_t data, const char* status, const char* title) {
  if (typeacOpen(0) != 0) {
    btrvShowError(kMenuText.data());
    return nullptr;
  }
  ResLib* library = toolsResLib();
  if (!library) return nullptr;
  BrowsePanel* browser = browseLoadPanel(library, "L_TYPEAC");
  if (!browser) return nullptr;
  // The restriction is put on the shared file and replaces that of a list already running. The
  // earlier null returns happen before it, so those callers have nothing to clear.
  typeacSetFilter(1, group);
  typeacSetLetters(letters, inverse);
  BrowseSetup setup{};
  setup.userProc = proc;
  setup.userData = data;
  setup.statusText = status;
  setup.title = title;
  setup.file = typeacFile;
  setup.records.onFillRow = fillRow;
  void* const values[] = {letterText, nameText};
  browseInit(browser, setup, values, 2);
  return browser;
}

// Takes the restriction off the shared file along with the list, so that later readers see all its
// records.
void endList(BrowsePanel* browser) {
  browseFree(browser);
  if (typeacFile) {
    typeacFile->filter = nullptr;
    typeacFile->rangeLimit = nullptr;
  }
}

int dropKeys(Panel* rowPanel, int key) {
  if (dictDropsKey(key)) return 0;
  return browseKeyProc(rowPanel, key);
}

// The type of the current row.
char currentLetter(BrowsePanel* browser) {
  const BrowseExt& e = browser->browse;
  // Without rows the buffer does not stand for a listed type; 0 tells the key procedures that
  // there is nothing to add or remove.
  if (browser->list.rowCount <= 0) return 0;
  const void* record = e.savedRecord ? e.savedRecord : e.file->data;
  return static_cast<const TypeRecord*>(record)->letter;
}

// What the key procedures need of the running menu. It reaches them as the browser's userData, and
// its place and height also position the two sub-lists.
struct TypeMenu {
  int32_t group;
  char* letters;
  int maxLength;
  int x, y, height;
};

// Goes from the row panel to its scroll list and browser, whose userData holds the pointer given
// to loadList. It is valid only for lists started with a TypeMenu.
TypeMenu* menuOf(Panel* rowPanel) {
  return reinterpret_cast<TypeMenu*>(browseOf(&scrollOfRow(rowPanel)->panel)->panel.userData);
}

// Needed after each change of the set, because the rows on the screen were chosen by the old one.
void reread(BrowsePanel* browser) {
  browseRequestRefresh(browser, 5);
  browseFillRows(browser);
}

// The filter reads the same text that is extended here, and this list shows the letters not in it.
// After the reread the added type is gone from the list, so it is not offered twice.
int addKeys(Panel* rowPanel, int key) {
  if (key != kKeyEnter) return dropKeys(rowPanel, key);
  BrowsePanel* browser = browseOf(&scrollOfRow(rowPanel)->panel);
  TypeMenu* menu = menuOf(rowPanel);
  const char letter = currentLetter(browser);
  if (!letter) return 0;
  const std::size_t length = std::strlen(menu->letters);
  // maxLength does not count the zero, so the buffer needs maxLength + 1 bytes. With a limit of 3,
  // a set of 2 gets its letter at index 2 and the zero at 3; a set of 3 only beeps.
  if (static_cast<int>(length) >= menu->maxLength) {
    uiBeep(1);
    return 0;
  }
  menu->letters[length] = letter;
  menu->letters[length + 1] = 0;
  reread(browser);
  return 0;
}

int removeKeys(Panel* rowPanel, int key) {
  if (key != kKeyEnter) return dropKeys(rowPanel, key);
  BrowsePanel* browser = browseOf(&scrollOfRow(rowPanel)->panel);
  TypeMenu* menu = menuOf(rowPanel);
  const char letter = currentLetter(browser);
  // A zero letter must not be searched for, as strchr would return the terminator and the move
  // below would start past the text.
  char* at = letter ? std::strchr(menu->letters, letter) : nullptr;
  if (!at) return 0;
  // The ranges overlap, hence memmove, and the zero moves too: taking 'B' out of "ABC" moves "C"
  // and its zero one place down, which leaves "AC".
  std::memmove(at, at + 1, std::strlen(at + 1) + 1);
  reread(browser);
  return 0;
}

void runSubList(TypeMenu* menu, bool adding) {
  // adding also serves as the inverse flag: the addition list shows types outside the set, the
  // removal list those in it.
  BrowsePanel* list = loadList(menu->group, menu->letters, adding, adding ? addKeys : removeKeys,
                               reinterpret_cast<intptr_t>(menu), kChooseStatus.data(),
                               adding ? kAddTitle.data() : kRemoveTitle.data());
  if (!list) return;
  browseDisableMarking(list);
  // For a menu at (20, 5) the addition list opens at (15, 6) and the removal list at (25, 6).
  browseSetGeometry(list, menu->x + (adding ? -5 : 5), menu->y + 1, menu->height);
  browseRun(list);
  // The restriction is not cleared as endList would do, since the main list still runs on the file
  // and menuKeys sets its own again.
  browseFree(list);
}

int menuKeys(Panel* rowPanel, int key) {
  if (key != kKeyIns && key != kKeyDel) return dropKeys(rowPanel, key);
  TypeMenu* menu = menuOf(rowPanel);
  runSubList(menu, key == kKeyIns);
  // The sub-list left its own letter filter on the file. The main list's range and set must be
  // back before the reread, or it would show the sub-list's types.
  typeacSetFilter(1, menu->group);
  typeacSetLetters(menu->letters, false);
  reread(browseOf(&scrollOfRow(rowPanel)->panel));
  return 0;
}

}  // namespace

void operTypeMenu(int32_t group, char* letters, int maxLength, int x, int y, int height) {
  if (!letters) return;
  // There is one menu for the process; its address is handed to the lists, so it must not be
  // refilled while one of them runs.
  static TypeMenu menu;
  menu = {group, letters, maxLength, x, y, height};
  BrowsePanel* browser = loadList(group, letters, false, menuKeys,
                                  reinterpret_cast<intptr_t>(&menu), kChooseStatus.data(), nullptr);
  if (!browser) return;
  browseDisableMarking(browser);
  browseSetGeometry(browser, x, y, height);
  browseRunCurrent(browser);
  endList(browser);
}

int operTypePick(int32_t group, const char* letters, int x, int y, int height, TypeRecord* out) {
  BrowsePanel* browser = loadList(group, letters, false, nullptr, 0, kChooseStatus.data(), nullptr);
  if (!browser) return 1;
  // A height out of range is passed on as 0: 21 stays 21, 22 becomes 0.
  const int rows = height >= 1 && height <= kMostPickRows ? height : 0;
  const int result = browsePickRecord(browser, x, y, rows, out);
  endList(browser);
  return result;
}

// With letters null no letter filter is set and the whole group is shown. Enter has no meaning of
// its own here, since dropKeys passes it to browseKeyProc.
void operTypeView(int32_t group, const char* letters, int x, int y, int height) {
  BrowsePanel* browser = loadList(group, letters, false, dropKeys, 0, kViewStatus.data(), nullptr);
  if (!browser) return;
  browseDisableMarking(browser);
  browseSetGeometry(browser, x, y, height);
  browseRunCurrent(browser);
  endList(browser);
}
