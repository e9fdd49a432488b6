// The console editor's menu bar (conmenu.h).
#include "edit/front/conmenu.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "money/cp866lit.h"
#include "ui/con/coninput.h"
#include "ui/menu/keyname.h"
#include "ui/menu/menubuild.h"

namespace {

// Builds the console editor's menu tree once and tells which modifier key a command code belongs
// to. The texts are constants. The first call of conMenuItems runs build, which fills the
// submenus, hangs them under the top bar by pointer, and then rewrites each keyed leaf's text with
// its key name aligned at the right. The finished tree lives in one Menus object kept until the
// process ends, and later calls hand out the same items. conMenuModifiers is independent of the
// tree and works from the code's range alone.
#define KT_TEXT(name, text) constexpr auto name = cp866Lit(text)
// Tildes bracket the marked letter and take no column of their own, so visibleLength leaves them
// out. These constants have static storage, so the data() pointers put into menu items stay valid
// for the whole run.
KT_TEXT(kFile, " ~Ф~айл ");
KT_TEXT(kEditing, " ~Р~едактирование ");
KT_TEXT(kSearch, " ~П~оиск ");
KT_TEXT(kPrint, " Пе~ч~ать ");
KT_TEXT(kRunning, " ~В~ыполнение ");
KT_TEXT(kMisc, " Р~а~зное ");
// File.
KT_TEXT(kNew, "~Н~овый файл");
KT_TEXT(kOpen, "~О~ткрыть");
KT_TEXT(kSave, "~С~охранить");
KT_TEXT(kSaveAs, "Сохранить к~а~к...");
KT_TEXT(kSend, "Переслать на ~т~ерминал");
KT_TEXT(kOnePane, "О~д~но окно");
KT_TEXT(kTwoPanes, "В~т~орое окно");
KT_TEXT(kDosWin, "П~е~реключить DOS/WIN");
KT_TEXT(kEditMode, "~Р~едактировать");
KT_TEXT(kHide, "С~к~рыть <!---->");
KT_TEXT(kTemplate, "Вставить ~ш~аблон");
KT_TEXT(kRecent, "~П~оследние файлы");
KT_TEXT(kSign, "Подписать файл");
KT_TEXT(kVerify, "Проверить подпись");
KT_TEXT(kExtensions, "Внешние расширения");
KT_TEXT(kQuit, "~В~ыход");
// Editing.
KT_TEXT(kUndo, "Отмена ~и~зменения");
KT_TEXT(kStream, "Блок ~п~отоком");
KT_TEXT(kLines, "Блок ~с~троками");
KT_TEXT(kColumns, "Блок ко~л~онками");
KT_TEXT(kUnmark, "~О~тмена блока");
KT_TEXT(kCopy, "~К~опировать в карман");
KT_TEXT(kCut, "~У~далить в карман");
KT_TEXT(kPaste, "~В~ставить из кармана");
KT_TEXT(kDeleteLine, "Удалить ст~р~оку");
KT_TEXT(kPush, "Со~х~ранить позицию");
KT_TEXT(kPop, "Восс~т~ановить позицию");
// Search.
KT_TEXT(kFind, "~Н~айти");
KT_TEXT(kAgain, "~П~овторить");
KT_TEXT(kReplace, "Найти и ~з~аменить");
KT_TEXT(kLine, "Номер ~с~троки");
KT_TEXT(kMark, "~З~акладка или Тэг");
KT_TEXT(kMarks, "Сп~и~сок закладок");
KT_TEXT(kAddMark, "~Д~обавить закладку");
KT_TEXT(kTag, "~Т~эг под курсором");
// Printing.
KT_TEXT(kModes, "~Р~ежимы печати");
KT_TEXT(kPrintBlock, "~П~ечатать блок");
KT_TEXT(kAltPrint, "~А~льт. печать");
// Running.
KT_TEXT(kRun, "~В~ыполнение");
KT_TEXT(kRunPlain, "Выполнение ~б~ез отладки");
KT_TEXT(kCompile, "~Т~рансляция макрофайла");
KT_TEXT(kStep, "Выполнить ~ш~аг");
KT_TEXT(kNextError, "~С~ледующая ошибка");
KT_TEXT(kPrevError, "~П~редыдущая ошибка");
KT_TEXT(kOutput, "П~р~осмотр результата");
KT_TEXT(kErrors, "Пр~о~смотр ошибок");
KT_TEXT(kMain, "~Г~лавный файл");
KT_TEXT(kDesigner, "~З~апустить Formwright");
KT_TEXT(kResource, "~О~ткрыть ресурс");
// Miscellaneous.
KT_TEXT(kCalc, "~К~алькулятор");
KT_TEXT(kHelp, "~П~одсказка по языку KTL");
// Hints.
KT_TEXT(hNew, " Создать новый файл");
KT_TEXT(hOpen, " Открыть существующий файл");
KT_TEXT(hSave, " Сохранить файл");
KT_TEXT(hSaveAs, " Сохранить файл с новым именем");
KT_TEXT(hSend, " Переслать файл на терминал");
KT_TEXT(hOnePane, " Однооконный режим редактирования");
KT_TEXT(hTwoPanes, " Двухоконный режим редактирования");
KT_TEXT(hDosWin, " Переключить кодировку");
KT_TEXT(hEditMode, " Редактировать файл");
KT_TEXT(hHide, " Скрыть");
KT_TEXT(hTemplate, " Вставить шаблон");
KT_TEXT(hRecent, " Список последних редактируемых файлов");
KT_TEXT(hSign, " Подписать файл электронной подписью");
KT_TEXT(hExtensions, " Вызов пользовательских расширений");
KT_TEXT(hQuit, " Выйти из редактора");
KT_TEXT(hUndo, " Отмена изменения");
KT_TEXT(hStream, " Выделить блок потоком");
KT_TEXT(hLines, " Выделить блок строками");
KT_TEXT(hColumns, " Выделить блок колонками");
KT_TEXT(hUnmark, " Снять выделение блока");
KT_TEXT(hCopy, " Копировать выделенный блок в буфер обмена");
KT_TEXT(hCut, " Удалить выделенный блок в буфер обмена");
KT_TEXT(hPaste, " Вставить блок из буфера обмена");
KT_TEXT(hDeleteLine, " Удалить текущую строку");
KT_TEXT(hPush, " Сохранить позицию");
KT_TEXT(hPop, " Восстановить позицию");
KT_TEXT(hFind, " Поиск");
KT_TEXT(hModes, " Установка режимов печати");
KT_TEXT(hPrintBlock, " Печать блока");
KT_TEXT(hAltPrint, " Альтернативная печать");
KT_TEXT(hRunPlain, " Выполнение макрофайла без отладки");
KT_TEXT(hRun, " Выполнение макрофайла под отладчиком");
KT_TEXT(hCalc, " Калькулятор");
KT_TEXT(hHelp, " Контекстная справка по языку KTL");
#undef KT_TEXT

// Indexed by the digit itself; four bytes hold the two tildes, the digit and the terminating null.
constexpr char kDigits[10][4] = {"~0~", "~1~", "~2~", "~3~", "~4~",
                                 "~5~", "~6~", "~7~", "~8~", "~9~"};

// Without a hint argument the item carries a null hint, as the digit items and several search and
// run items do.
MenuItem leaf(const char* text, int command, const char* hint = nullptr) {
  return menuLeaf(text, command, hint);
}

// Command 0 is what makes addKeyNames pass over a separator, so its empty text is never padded.
MenuItem separator() { return leaf("", 0); }

// The items hold raw pointers into these members: subItems into the vectors, text into the deque.
// The object must therefore outlive every use of the menu, and a vector must not grow once a popup
// refers to it.
struct Menus {
  std::vector<MenuItem> file, editing, search, marks, print, running, misc, top;
  // A deque, since push_back leaves its existing strings where they are. In a vector, growth would
  // move them and could invalidate the c_str() pointers already stored in items.
  std::deque<std::string> texts;  // the items' texts with their key names
};

// The switch between the panes: Alt with the two arrows.
constexpr char kSwitchName[] = " Alt-\x1b\x1a ";
// Has to equal the command of the two-pane item in the file menu, which build writes as a plain
// 10003; otherwise keyName would not give that item the fixed arrow text.
constexpr int kCmdSwitchPane = 10003;

// Counts bytes other than tildes, which equals screen columns because CP866 uses one byte per
// character.
std::size_t visibleLength(const char* text) {
  std::size_t n = 0;
  for (; *text; ++text) n += *text != '~';
  return n;
}

// The result is a std::string, so the text is copied out before the local buffer goes away. An
// empty result means that the item gets no key name.
std::string keyName(int command) {
  if (command == kCmdSwitchPane) return kSwitchName;
  char name[40] = "";
  return keyNameText(command, name, sizeof name, 0, "");
}

// Each leaf's text gets its key's name at the right, the names of one
// menu ending in one column.
void addKeyNames(Menus* m, std::vector<MenuItem>& items) {
  // The widest text plus key name sets the menu's width. Leaves whose key name is empty count too,
  // with their text alone.
  std::size_t width = 0;
  for (const MenuItem& item : items)
    if (item.command > 0 && !item.subItems)
      width = std::max(width, visibleLength(item.text) + keyName(item.command).size());
  // Must run only once per menu: item.text is replaced by the padded text, so a second pass would
  // append the names again.
  for (MenuItem& item : items) {
    if (item.command <= 0 || item.subItems || keyName(item.command).empty()) continue;
    const std::string name = keyName(item.command);
    std::string text = item.text;
    // The count cannot go below zero, because width is the maximum of this same sum over the menu.
    // For the two-pane item, 11 visible characters and an 8-character name in a menu 30 wide leave
    // 11 spaces.
    text.append(width - visibleLength(item.text) - name.size(), ' ');
    text += name;
    m->texts.push_back(text);
    // Points at the stored copy, not at the local string, which ends with this iteration.
    item.text = m->texts.back().c_str();
  }
}

// Captures the vector's address and size as they are now, so the submenu must already be complete.
// Changing its items in place later is fine; adding some is not. The count is kept in 8 bits,
// which limits a submenu to 255 items.
MenuItem popup(const char* text, std::vector<MenuItem>& items) {
  MenuItem item = leaf(text, 0);
  item.subItems = items.data();
  item.subCount = static_cast<uint8_t>(items.size());
  return item;
}

// The order matters: submenus first, then the popups that point at them, then the key names, then
// the column numbering. The object is never deleted, since its pointers are handed out.
Menus* build() {
  auto* m = new Menus;
  m->file = {leaf(kNew.data(), 14, hNew.data()),
             leaf(kOpen.data(), 274, hOpen.data()),
             leaf(kSave.data(), 361, hSave.data()),
             leaf(kSaveAs.data(), 280, hSaveAs.data()),
             leaf(kSend.data(), 287, hSend.data()),
             separator(),
             leaf(kOnePane.data(), 394, hOnePane.data()),
             leaf(kTwoPanes.data(), 10003, hTwoPanes.data()),
             separator(),
             leaf(kDosWin.data(), 322, hDosWin.data()),
             leaf(kEditMode.data(), 368, hEditMode.data()),
             leaf(kHide.data(), 390, hHide.data()),
             leaf(kTemplate.data(), 393, hTemplate.data()),
             leaf(kRecent.data(), 304, hRecent.data()),
             separator(),
             leaf(kSign.data(), 23, hSign.data()),
             leaf(kVerify.data(), 273, hSign.data()),
             separator(),
             leaf(kExtensions.data(), 22334, hExtensions.data()),
             separator(),
             leaf(kQuit.data(), 10004, hQuit.data())};
  m->editing = {leaf(kUndo.data(), 26, hUndo.data()),
                separator(),
                leaf(kStream.data(), 286, hStream.data()),
                leaf(kLines.data(), 316, hLines.data()),
                leaf(kColumns.data(), 302, hColumns.data()),
                leaf(kUnmark.data(), 351, hUnmark.data()),
                separator(),
                leaf(kCopy.data(), 3, hCopy.data()),
                leaf(kCut.data(), 21, hCut.data()),
                leaf(kPaste.data(), 16, hPaste.data()),
                leaf(kDeleteLine.data(), 288, hDeleteLine.data()),
                separator(),
                leaf(kPush.data(), 343, hPush.data()),
                leaf(kPop.data(), 30, hPop.data())};
  // Digit 0 is listed first but has the highest code, 385; digits 1 to 9 follow with 376 to 384,
  // so digit 3 sends 378.
  m->marks.push_back(leaf(kDigits[0], 385));
  for (int i = 1; i <= 9; ++i) m->marks.push_back(leaf(kDigits[i], 375 + i));
  // Comes after the marks are filled, because the popup here takes their address and count.
  m->search = {leaf(kFind.data(), 318, hFind.data()),
               leaf(kAgain.data(), 353),
               leaf(kReplace.data(), 320),
               leaf(kLine.data(), 317),
               separator(),
               leaf(kMark.data(), 292),
               leaf(kMarks.data(), 303),
               popup(kAddMark.data(), m->marks),
               separator(),
               leaf(kTag.data(), 276)};
  m->print = {leaf(kModes.data(), 281, hModes.data()),
              leaf(kPrintBlock.data(), 321, hPrintBlock.data()),
              leaf(kAltPrint.data(), 366, hAltPrint.data())};
  m->running = {leaf(kRun.data(), 319, hRun.data()),
                leaf(kRunPlain.data(), 354, hRunPlain.data()),
                leaf(kCompile.data(), 359),
                leaf(kStep.data(), 389),
                separator(),
                leaf(kNextError.data(), 363),
                leaf(kPrevError.data(), 362),
                leaf(kOutput.data(), 364),
                leaf(kErrors.data(), 365),
                separator(),
                leaf(kMain.data(), 10002),
                leaf(kDesigner.data(), 10005),
                leaf(kResource.data(), 395)};
  m->misc = {leaf(kCalc.data(), 360, hCalc.data()), leaf(kHelp.data(), 340, hHelp.data())};
  // The six bar entries are popups with command 0, so they carry no key name, and top is left out
  // of the loop below.
  m->top = {popup(kFile.data(), m->file),       popup(kEditing.data(), m->editing),
            popup(kSearch.data(), m->search),   popup(kPrint.data(), m->print),
            popup(kRunning.data(), m->running), popup(kMisc.data(), m->misc)};
  // Edits the items inside their vectors, so the popups made above see the new texts without being
  // rebuilt.
  for (auto* items :
       {&m->file, &m->editing, &m->search, &m->marks, &m->print, &m->running, &m->misc})
    addKeyNames(m, *items);
  // Runs last, when the texts already have their final length with padding and key names.
  menuNumberColumns(m->top.data(), m->top.size());
  return m;
}

// Both ends belong to the range.
bool within(int key, int low, int high) { return key >= low && key <= high; }

}  // namespace

// The tree is built on the first call, and the static initialisation makes that happen once even
// with several threads. Every caller gets the same writable array, so a change to an item is seen
// by all of them.
MenuItem* conMenuItems(std::size_t* count) {
  static Menus* menus = build();
  *count = menus->top.size();
  return menus->top.data();
}

// The ranges do not overlap, so the order of the tests does not affect the answer. Save, 361, is
// the second code of the Alt+F1 block and gives Alt; 351 gives Ctrl, 343 gives Shift. The Ctrl
// test takes all codes from 1 to 31, which also covers Tab (9), Enter (13) and Esc (27).
int conMenuModifiers(int command) {
  // Alt: the letters' scan codes, Alt+F1..F10, Alt+digits, Alt+F11.
  if (within(command, 272, 281) || within(command, 286, 294) || within(command, 300, 306) ||
      within(command, 360, 369) || within(command, 376, 385) || command == 395)
    return kConModAlt;
  // Ctrl: the control characters, Ctrl+F1..F10, Ctrl+F11, Ctrl+F12.
  if (within(command, 1, 31) || within(command, 350, 359) || command == 393 || command == 394)
    return kConModCtrl;
  if (within(command, 340, 349)) return kConModShift;
  // Reached by codes outside all the ranges, such as 318 for find, and by commands above the key
  // codes, such as 10003 and 22334.
  return 0;
}
