/*
 * Takes a tools application from its command line to its end: console, settings, libraries, login,
 * access check, menu and closing hook. toolsAppStart fixes the order because later stages use what
 * earlier ones leave, such as the file names made from the settings and the operator known after
 * the login. The item runner sits in one shared variable used by the menu bar, the dictionary
 * browser and the application commands. Closing the libraries is left to an exit procedure, so an
 * early return does not close them itself.
 */
#include "ktl/host/toolsstart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "files/fsname.h"
#include "ktl/host/toolsapp.h"
#include "res/reslib.h"
#include "ui/app/appconsole.h"
#include "ui/app/appexit.h"
#include "ui/app/appseams.h"
#include "ui/app/exitproc.h"
#include "ui/app/usermsg.h"
#include "ui/con/concells.h"
#include "ui/con/conmain.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/data/audit/audit.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/dict/typeac.h"
#include "ui/data/oper/opermenu.h"
#include "ui/data/oper/operpick.h"
#include "ui/data/oper/opertree.h"
#include "ui/data/sess/sessreg.h"
#include "ui/engine/panelopen.h"
#include "ui/help/helpshow.h"
#include "ui/hostseam.h"
#include "ui/menu/menupanel.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/run/runstate.h"
#include "ui/scroll/scrollpanel.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr int kTitleColor = 3;
constexpr int kTitleWidth = 17;
constexpr char kShade = '\xB0';
constexpr char kSubMenuMark = 16;
constexpr int32_t kAccessTypes = 22;
constexpr BtrvOp kUpdate = 3;
constexpr int kKeyF8 = 322, kKeyF9 = 323;
constexpr int kMsgExclusiveRefused = 3, kMsgNoAccess = 4, kMsgExclusiveHeld = 5;
constexpr std::size_t kPasswordRoom = 256;

OperItemProc itemRunner = nullptr;
ResLib toolsLib, programLib;
bool toolsLibOpen = false, programLibOpen = false;

// The current-library pointer is cleared before its library closes, so it does not point at a
// closed one. The flags make this work after a half-finished start and turn a second call into a
// no-op.
void closeLibraries() {
  if (programLibOpen) {
    if (resLibCurrentLib() == &programLib) resLibSetCurrentLib(nullptr);
    resLibClose(&programLib);
  }
  if (toolsLibOpen) resLibClose(&toolsLib);
  programLibOpen = toolsLibOpen = false;
}

// Step 5: both libraries or a failed start.
bool openLibraries(const ToolsDirs& d) {
  if (const int rc = resLibOpen(&toolsLib, d.toolsLbr.c_str(), kResOpenLoad)) {
    resLibError(rc, d.toolsLbr.c_str());
    return false;
  }
  toolsLibOpen = true;
  // Registered before the second library is tried: if that open fails, the first is still closed
  // at exit.
  exitProcAdd(closeLibraries);
  if (const int rc = resLibOpen(&programLib, d.programLbr.c_str(), kResOpenLoad)) {
    resLibError(rc, d.programLbr.c_str());
    return false;
  }
  programLibOpen = true;
  resLibSetCurrentLib(&programLib);
  return true;
}

// Stops at the first folder that is refused; the later ones are then not set.
bool setFolders(const ToolsDirs& d) {
  return toolsSetFolder(ToolsFolder::text, d.textDir.c_str()) == 0 &&
         toolsSetFolder(ToolsFolder::work, d.workDir.c_str()) == 0 &&
         toolsSetFolder(ToolsFolder::exec, d.execDir.c_str()) == 0 &&
         toolsSetFolder(ToolsFolder::tool, d.toolDir.c_str()) == 0 &&
         toolsSetFolder(ToolsFolder::database, d.databaseDir.c_str()) == 0;
}

// The operator's password, held only here and wiped on every way out.
class Password {
 public:
  Password() = default;
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  // explicit_bzero is used because the compiler may drop a plain memset on a buffer that is about
  // to die.
  ~Password() { explicit_bzero(text_, sizeof text_); }
  // KTOPERPWD first, cleared from the environment; then the argument,
  // blanked in the argument vector whether it is used or not.
  void take(char* argument) {
    if (char* env = std::getenv("KTOPERPWD")) {
      // The copy has to come before the wipe, since getenv points into the environment itself.
      keep(env);
      explicit_bzero(env, std::strlen(env));
      unsetenv("KTOPERPWD");
    }
    if (argument) {
      // An environment password too long to keep leaves given_ false, so the argument still gets
      // its turn.
      if (!given_) keep(argument);
      explicit_bzero(argument, std::strlen(argument));
    }
  }
  // Null means no preset was taken, which is different from a preset text.
  const char* text() const { return given_ ? text_ : nullptr; }

 private:
  // A password longer than any operator's is not a preset: the login asks.
  void keep(const char* from) {
    const std::size_t n = std::strlen(from);
    // The zero needs room too, so 255 characters is the longest password kept.
    if (n >= sizeof text_) return;
    std::memcpy(text_, from, n + 1);
    given_ = true;
  }
  char text_[kPasswordRoom] = {};
  bool given_ = false;
};

// The whole word must be a decimal number in the 16-bit range, else the answer is 0: "12" gives
// 12, while "12a" and "40000" give 0. A number too big for long is clamped by strtol and then
// fails the range check.
int16_t operatorArgument(const char* word) {
  if (!word || !*word) return 0;
  char* end = nullptr;
  const long n = std::strtol(word, &end, 10);
  return *end == '\0' && n >= -32768 && n <= 32767 ? static_cast<int16_t>(n) : 0;
}

// Without a usable GROUP the settings file's base name stands in, so "bank.ini" gives "bank"; the
// three-character limit does not apply to it.
std::string groupOf(const ToolsDirs& d, const char* settings) {
  char group[4] = {};
  if (toolsReadGroup(d.groupFile.c_str(), group, sizeof group) == 0) return group;
  std::string base;
  fsSplitPath(settings, nullptr, &base, nullptr);
  return base;
}

// Overwrites the last but one character of each entry that opens a further level: in a text of 10
// characters that is index 8. Texts of three characters or fewer stay as they are, but their
// sublevels are still visited.
void markSubMenus(MenuItem* items, int count) {
  for (int i = 0; i < count; ++i) {
    MenuItem& m = items[i];
    if (m.subCount == 0) continue;
    const std::size_t length = m.text ? std::strlen(m.text) : 0;
    // The level's text area belongs to the tree.
    if (length > 3) const_cast<char*>(m.text)[length - 2] = kSubMenuMark;
    markSubMenus(m.subItems, m.subCount);
  }
}

// The application commands: the argument word carries the menu item.
int appCommand(int command, intptr_t a, intptr_t) {
  return toolsAppCommand(command, reinterpret_cast<const OperItem*>(a));
}

int runChannelItem(int32_t number, const char*, intptr_t) {
  return operRunMenuItem(number, 0, itemRunner);
}

// Shows the operator's menu bar until it is left without a choice or an item answers 27. With no
// entries collected, the menu dictionary opens instead.
void runMenu(int16_t oper, char letter) {
  MenuItem* items = nullptr;
  int count = 0;
  operMenuCollect(&items, &count, oper, static_cast<unsigned char>(letter));
  if (count > 0) {
    if (Panel* bar = menuBarCreate(items, static_cast<std::size_t>(count), 0)) {
      for (;;) {
        const int chosen = operMenuLoop(bar, items, runChannelItem);
        // A bar left without a choice has nothing more to run.
        if (chosen == 0 || operRunMenuItem(chosen, 0, itemRunner) == 27) break;
      }
      panelCloseMenu(bar);
      // The bar was made from items, so it is freed before operMenuFree releases them.
      panelFree(bar);
    }
  } else {
    operMenuOpDict(operMenuKeyProc);
  }
  operMenuFree(items, count);
}

}  // namespace

OperItemProc toolsItemRunner() { return itemRunner; }

void toolsInstallSeams() {
  hostCommand = appCommand;
  operMenuBuildTree = operMenuBuildLevel;
}

// For top-level entries, command receives the starting column on the bar. Tildes take no column:
// visible widths of 6 and 8 give columns 1, 7 and 15. The status of operBuildMenu is passed on,
// but the entries are prepared whatever it says.
int32_t operMenuCollect(MenuItem** items, int* count, int16_t oper, int16_t letter) {
  const int32_t status = operBuildMenu(items, count, oper, letter);
  int32_t column = 1;
  for (int i = 0; i < *count; ++i) {
    MenuItem& m = (*items)[i];
    m.command = column;
    column += strLenNoTilde(m.text ? m.text : "");
    if (appUiMode != 0 && m.subCount > 0) markSubMenus(m.subItems, m.subCount);
  }
  return status;
}

// A text of 17 on 80 columns starts at column (80 - 17) / 2 = 31; one as wide as the screen or
// wider starts at 0. The former colour is put back afterwards.
void toolsCentreText(const char* text) {
  const ConsoleState& s = conState();
  const int length = static_cast<int>(std::strlen(text));
  const uint8_t before = conSetTextAttr(uiColor(kTitleColor, kElemBackground, 0));
  conWriteText(length >= s.cols ? 0 : (s.cols - length) / 2, s.rows / 2, text);
  conSetTextAttr(before);
}

// F8 and F9 are swallowed, and other keys except Enter go to the browser's own procedure. Enter
// runs the item of the record in the file's buffer, then rereads that record and asks for a
// redraw, since the item may have changed the data.
int operMenuKeyProc(Panel* rowPanel, int key) {
  if (key == kKeyF8 || key == kKeyF9) return 0;
  if (key != kKeyEnter) return browseKeyProc(rowPanel, key);
  BrowsePanel* browser = browseOf(&scrollOfRow(rowPanel)->panel);
  const auto* entry = static_cast<const OperMenuRec*>(browser->browse.file->data);
  operRunMenuItem(entry->item, 0, itemRunner);
  browseRereadCurrent(browser);
  browseRequestRefresh(browser, 5);
  return 0;
}

// Answers 1 when the start itself fails, and 0 after a refused login, a missing access right or a
// normal end.
int toolsAppStart(const char* program, int32_t a, int32_t b, const char* fileProgram,
                  const char* settings, char letter, OperOpenProc login, OperItemProc runner,
                  ToolsHook preLogin, ToolsHook preMenu, ToolsAfterHook after, ToolsHook menu) {
  // The password leaves the argument vector and the environment first.
  const int argc = conGetArgc();
  char** argv = conGetArgv();
  Password password;
  password.take(argc > 2 ? argv[2] : nullptr);
  const int16_t number = operatorArgument(argc > 1 ? argv[1] : nullptr);

  toolsInstallSeams();
  appStartConsole(program, a, b, nullptr, nullptr, nullptr);
  // settings comes without its extension, which is added here.
  const std::string ini = std::string(settings ? settings : "") + ".ini";
  if (toolsReadDirs(ini.c_str()) != 0) return 1;
  toolsDeriveNames(fileProgram);
  const ToolsDirs& d = toolsDirsOf();
  if (!setFolders(d)) return 1;
  const std::string group = groupOf(d, ini.c_str());
  toolsDirSetDefault();
  netLockRegister(group.c_str());
  if (!openLibraries(d)) return 1;
  appSeams.helpSetFile(d.helpFile.c_str());
  panelSetHelpHook(helpKeyProc);
  if (sessExclusiveState >= 0 && sessSetExclusive(false)) {
    userMsgShow(d.toolsMsg.c_str(),
                sessExclusiveState != 0 ? kMsgExclusiveHeld : kMsgExclusiveRefused);
    return 1;
  }
  exitProcAdd(sessExclusiveExitCb);
  auditInitKinds();

  // Stored before the login and the menu, so it is in place when an item is first run.
  itemRunner = runner;
  operLetter = static_cast<unsigned char>(letter);
  if ((preLogin && preLogin() != 0) || operLoginDialog(number, password.text(), login) != 0)
    return 0;
  if (operFile) {
    // The text goes no further than the file's key buffer.
    char key[16];
    // The number is right-aligned in four places: 7 becomes three blanks and "7". The copy leaves
    // out the terminating zero and is cut to keyLen if that is shorter.
    const int n = std::snprintf(key, sizeof key, "%4d", operNumber);
    std::memcpy(operFile->key, key, std::min<std::size_t>(operFile->keyLen, std::size_t(n)));
    btrvDoOp(operFile, kUpdate);
  }
  // strchr also finds the terminating zero, so without the first test an empty letter would count
  // as allowed.
  if (letter == '\0' || !std::strchr(operAllowedLetters, letter)) {
    userMsgShow(d.toolsMsg.c_str(), kMsgNoAccess);
    return 0;
  }

  // The shaded strip goes down first and the name is written over its middle. On 80 columns the
  // strip covers 31 to 47, and a name of 7 characters covers 36 to 42, leaving five shaded cells
  // on each side.
  char shade[kTitleWidth + 1];
  std::memset(shade, kShade, kTitleWidth);
  shade[kTitleWidth] = '\0';
  toolsCentreText(shade);
  TypeRecord type{};
  toolsCentreText(typeacRead(kAccessTypes, letter, &type) == 0 ? type.name : "");

  // A nonzero answer from preMenu skips the menu, yet the after hook below still runs.
  if (!preMenu || preMenu() == 0) {
    if (menu)
      menu();
    else
      runMenu(operNumber, letter);
  }
  if (after) after();
  return 0;
}

// The null menu hook selects the standard menu of runMenu.
int toolsAppStartDefault(const char* program, int32_t a, int32_t b, const char* fileProgram,
                         const char* settings, char letter, OperOpenProc login, OperItemProc runner,
                         ToolsHook preLogin, ToolsHook preMenu, ToolsAfterHook after) {
  return toolsAppStart(program, a, b, fileProgram, settings, letter, login, runner, preLogin,
                       preMenu, after, nullptr);
}
