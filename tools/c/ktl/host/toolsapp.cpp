/*
 * Holds the application's folder settings and debug-menu switch and carries out its numbered
 * commands. toolsReadDirs fills a fresh record and replaces the shared one only after its checks
 * pass. toolsDeriveNames must run after it, because it builds the file names from the folders just
 * read. The debug commands and the dialog keep no mode of their own: they read and set the host's
 * two modes, the standard one and the DebugBreak one.
 */
#include "ktl/host/toolsapp.h"

#include <cstdio>
#include <cstring>

#include "appsvc/cfgreadini.h"
#include "core/fieldtype.h"
#include "files/fsname.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/host/toolsstart.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/data/oper/opermenu.h"
#include "ui/data/oper/operpick.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/field/checkfield.h"
#include "ui/hostseam.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr auto kDialogTitle = cp866Lit("Режимы отладки");
constexpr auto kDialogStatus = cp866Lit(" ~F1~ Помощь  ~Enter~ Применить  ~Esc~ Выход");
constexpr auto kStandardLabel = cp866Lit("[ ] Стандартная отладка");
constexpr auto kBreakLabel = cp866Lit("[ ] Отладка по DebugBreak");
constexpr auto kAskEnd = cp866Lit("Вы действительно хотите закончить работу?");
constexpr auto kDebugMode = cp866Lit("Режим отладки %s");
constexpr auto kBreakModeText = cp866Lit("Режим отладки по DebugBreak %s");
constexpr auto kOn = cp866Lit("включен");
constexpr auto kOff = cp866Lit("выключен");
constexpr auto kStandardFirst =
    cp866Lit("Включена отладка макрозаданий, необходимо отключить этот режим");
constexpr auto kBreakOff = cp866Lit("Расширенный режим отладки макрофайлов выключен");
constexpr auto kBreakOn = cp866Lit("Расширенный режим отладки макрофайлов включен");
constexpr int kWidth = 29, kHeight = 6;

ToolsDirs dirs;
bool debugMenu = false;

// room counts the terminating zero: with 260 a value of 259 characters passes, and one of 260
// fails the whole read.
struct DirKey {
  const char* key;
  std::string ToolsDirs::*value;
  std::size_t room;
  bool required;
};
constexpr DirKey kDirKeys[] = {
    {"MACRODIR", &ToolsDirs::macroDir, 1024, false},
    {"DICNAME", &ToolsDirs::dicName, 260, false},
    {"LBRNAME", &ToolsDirs::lbrName, 260, false},
    {"BTRMAC", &ToolsDirs::btrMac, 260, false},
    {"EXECDIR", &ToolsDirs::execDir, 260, true},
    {"TOOLDIR", &ToolsDirs::toolDir, 260, true},
    {"TEXTDIR", &ToolsDirs::textDir, 260, true},
    {"WORKDIR", &ToolsDirs::workDir, 260, true},
    {"DATABASEDIR", &ToolsDirs::databaseDir, 260, true},
};

struct DirRead {
  ToolsDirs dirs;
  bool tooLong = false;
};

// Keys match in exact case and unknown ones are passed over. A repeated key leaves its last value,
// but one overlong value fails the read even if a later one fits.
int dirKey(const char* key, const char* value, void* user) {
  auto* read = static_cast<DirRead*>(user);
  for (const DirKey& k : kDirKeys) {
    if (std::strcmp(key, k.key) != 0) continue;
    if (std::strlen(value) >= k.room) read->tooLong = true;
    read->dirs.*k.value = value;
  }
  return 0;
}

// found tells a missing GROUP from one with an empty value, which toolsReadGroup accepts.
struct GroupRead {
  std::string group;
  bool found = false;
};

int groupKey(const char* key, const char* value, void* user) {
  auto* read = static_cast<GroupRead*>(user);
  if (std::strcmp(key, "GROUP") == 0) read->group = value, read->found = true;
  return 0;
}

void show(const char* format, const char* word) {
  char text[160];
  std::snprintf(text, sizeof text, format, word);
  msgBox(text);
}

// The dialog's fields: 0 the standard mode, 1 the DebugBreak mode.
struct Modes {
  char standard[2];
  char debugBreak[2];
};

// The second field follows the first; the focus stays where it was unless
// its field went off.
void settle(Panel* panel) {
  // Remembered first because panelInitFocus may move the focus.
  PanelField* current = panel->currentField;
  checkFieldEnable(panel, 1, checkFieldState(panel, 0) != 1);
  panelInitFocus(panel);
  if (current && !(current->kind & kKindSkip)) panel->currentField = current;
  panelDrawFieldsNow(panel);
}

// Enter and Esc come back negated and debugModesDialog negates the result again, so 13 leaves as
// -13 and is read as 13. Space is used up here with 0; other keys pass through unchanged.
int debugModesKeyProc(Panel* panel, int key) {
  if (key == kKeyEnter || key == kKeyEsc) return -key;
  if (key == kKeySpace && panel->currentField) {
    checkFieldToggle(panel->currentField);
    settle(panel);
    return 0;
  }
  return key;
}

}  // namespace

int toolsReadDirs(const char* file) {
  DirRead read;
  if (cfgReadIni(file, dirKey, &read) != 0 || read.tooLong) return 1;
  for (const DirKey& k : kDirKeys)
    if (k.required && (read.dirs.*k.value).empty()) return 1;
  // Copying the whole record also empties the names derived after an earlier read. References from
  // toolsDirsOf stay valid, but c_str pointers taken from the old strings may not.
  dirs = read.dirs;
  return 0;
}

const ToolsDirs& toolsDirsOf() { return dirs; }

void toolsDeriveNames(const char* program) {
  // Both pointers hold to the end of the function, since databaseDir and execDir are not assigned
  // here.
  const char* db = dirs.databaseDir.c_str();
  const char* exec = dirs.execDir.c_str();
  dirs.groupFile = fsMakePath(db, "group", "ini");
  dirs.toolsMsg = fsMakePath(db, "tools", "msg");
  dirs.programMsg = fsMakePath(db, program, "msg");
  dirs.dictionary = dirs.dicName.empty() ? fsMakePath(db, program, "def") : dirs.dicName;
  dirs.toolsLbr = fsMakePath(exec, "tools", "lbr");
  dirs.programLbr = fsMakePath(exec, program, "lbr");
  dirs.helpFile = fsMakePath(exec, program, "hlp");
}

// The group must also fit the caller's buffer with its zero, so three characters need a size of 4.
// On failure out is left untouched.
int toolsReadGroup(const char* file, char* out, std::size_t size) {
  GroupRead read;
  if (cfgReadIni(file, groupKey, &read) != 0 || !read.found || read.group.size() > 3 ||
      read.group.size() >= size)
    return 1;
  std::memcpy(out, read.group.c_str(), read.group.size() + 1);
  return 0;
}

int debugModesDialog() {
  const ConsoleState& s = conState();
  // On an 80 x 25 screen x1 is (80 - 29) / 2 = 25 and y1 is (25 - 6) / 2 = 9, so the panel covers
  // columns 25 to 53 and rows 9 to 14.
  const int x1 = (s.cols - kWidth) / 2, y1 = (s.rows - kHeight) / 2;
  Panel* panel =
      panelNewProc(kFrameDouble << 8, 2, 2, x1, y1, x1 + kWidth - 1, y1 + kHeight - 1,
                   debugModesKeyProc, 0, 0, kNoField, kDialogStatus.data(), kDialogTitle.data());
  if (!panel) return kKeyEsc;
  // The fields work on these buffers, and the choice is read back from them after the run.
  Modes m{};
  const bool standard = hostRunViaEditor() != 0;
  if (standard) m.standard[0] = 'X';
  // If the host has both modes on, the standard one wins and the second box starts empty.
  if (!standard && hostDebugBreakMode()) m.debugBreak[0] = 'X';
  panelAddLabel(panel, 0, kStandardLabel.data(), 2, 2);
  panelAddLabel(panel, 0, kBreakLabel.data(), 2, 3);
  // Column 3 falls between the brackets of the label that starts in column 2. The order of the two
  // panelAddField calls gives the fields the numbers 0 and 1 that settle relies on.
  panelAddField(panel, kFieldItem, 0, FT_STRING, m.standard, sizeof m.standard, 3, 2, 1, 1,
                kNoField, kNoField, kNoField, kNoField, 0);
  panelAddField(panel, kFieldItem, 0, FT_STRING, m.debugBreak, sizeof m.debugBreak, 3, 3, 1, 1,
                kNoField, kNoField, kNoField, kNoField, 0);
  checkFieldEnable(panel, 1, !standard);
  const int answer = -panelRun(panel);
  if (answer == kKeyEnter) {
    const bool on = m.standard[0] == 'X';
    hostSetRunViaEditor(on ? 1 : 0);
    // A checked standard mode forces DebugBreak to 0, so Enter does not leave both on. Esc skips
    // this block and changes neither mode.
    hostSetDebugBreakMode(!on && m.debugBreak[0] == 'X' ? 1 : 0);
  }
  panelFree(panel);
  return answer == kKeyEnter ? kKeyEnter : kKeyEsc;
}

bool toolsSetDebugMenu(bool on) {
  const bool before = debugMenu;
  debugMenu = on;
  return before;
}

bool toolsDebugMenu() { return debugMenu; }

int toolsAppCommand(int command, const OperItem* argument) {
  switch (command) {
    case 27:
    case 9999:
      return msgAskHelp(kAskEnd.data(), 0, 0) == 1 ? 27 : command;
    case 9992:
      operChoosePreparedReport();
      return command;
    case 9996:
      if (debugMenu) {
        debugModesDialog();
      } else {
        // The toggle answers the value before, so a true result means the mode has just gone off
        // and the text must say off.
        const bool was = hostToggleRunViaEditor() != 0;
        show(kDebugMode.data(), was ? kOff.data() : kOn.data());
      }
      return command;
    case 9997:
      operChooseDebugMacro(argument);
      return command;
    case 9998:
      // The dictionary's key procedure hands the runner to the item chosen with Enter, and the
      // runner is null until toolsAppStart stores it.
      if (toolsItemRunner()) operMenuOpDict(operMenuKeyProc);
      return command;
    case 10100:
      if (hostRunViaEditor()) {
        msgBox(kStandardFirst.data());
      } else {
        const bool was = hostSetDebugBreakMode(hostDebugBreakMode() ? 0 : 1) != 0;
        msgBox(was ? kBreakOff.data() : kBreakOn.data());
      }
      return command;
    case -10101:
    case -10102:
      hostSetRunViaEditor(command == -10101 ? 1 : 0);
      show(kDebugMode.data(), command == -10101 ? kOn.data() : kOff.data());
      return command;
    case -10103:
    case -10104:
      hostSetDebugBreakMode(command == -10103 ? 1 : 0);
      show(kBreakModeText.data(), command == -10103 ? kOn.data() : kOff.data());
      return command;
    default:
      return command;
  }
}
