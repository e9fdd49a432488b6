/*
 * Runs a modal panel over the caller's PrintSettings. Most fields point straight into that record,
 * so typing changes it at once; the copies count, the banner path and the form-feed mark are
 * edited in a Modes record on the stack. While panelRun runs, modesProc gets the keys, and
 * takeFields folds the count and the path back into the record before it is compared with the
 * opening copy. Each way of closing answers a negated key, and a 0 from modesProc leaves the panel
 * open.
 */
#include "edit/print/edprintmodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "edit/front/edfnames.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/con/keycodes.h"
#include "ui/dialog/cwinex.h"
#include "ui/data/choose/filechooser.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/refresh.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmut.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr int kKeyF9 = 323, kKeyCtrlF9 = 358;
constexpr uint32_t kDoubleFrame = kFrameDouble << 8;
constexpr int kAnswerYes = 0, kAnswerNo = 1;

constexpr auto kTitle = cp866Lit("Режимы печати");
constexpr auto kStatusEditor = cp866Lit(
    " ~F1~ Помощь  ~F3~ Выбор  ~F9~ Установить ~Ctrl-F9~ Сохранить  ~ESC~ Отказ ~Space~ "
    "Изменить");
constexpr auto kStatusPlain =
    cp866Lit(" ~F1~ Помощь  ~F3~ Выбор  ~F9~ Ввод  ~ESC~ Отказ  ~Space~ Изменить");
constexpr auto kDeviceLabel = cp866Lit("Устройство вывода");
constexpr auto kCopiesLabel = cp866Lit("Число экземпляров в ширину");
constexpr auto kInitLabel = cp866Lit("Инициализирующая последовательность");
constexpr auto kBannerLabel = cp866Lit("Дополнительный файл заголовка");
constexpr auto kEditorLabel = cp866Lit("Внешний редактор");
constexpr auto kFormFeedLabel = cp866Lit("Перевод формата [ ]");
constexpr auto kSetButton = cp866Lit(" ~У~становить");
constexpr auto kSaveButton = cp866Lit(" ~С~охранить");
constexpr auto kExitButton = cp866Lit("   ~В~ыход");
constexpr auto kCopiesError = cp866Lit("Должно быть число >0.");
constexpr auto kBannerPrompt = cp866Lit("Имя файла баннера");
constexpr auto kNoSuchFile = cp866Lit("Такого файла не существует");
constexpr auto kAskSet = cp866Lit("Параметры были изменены. Установить?");
constexpr auto kAskSave = cp866Lit("Параметры были изменены. Сохранить?");
constexpr auto kYes = cp866Lit("    Да    ");
constexpr auto kNo = cp866Lit("    Нет   ");
constexpr auto kGoOn = cp866Lit("Продолжить");

EdPresetChooser presetChooser = nullptr;
EdSettingsSaved settingsSaved = nullptr;

// The values are positions in panel->fields, so their order must stay the order of the
// panelAddField calls in edPrintModes. kButtons is the position of the first button and also the
// count of fields before it.
enum Field { kDevice, kCopies, kPreset, kSequence, kBanner, kEditor, kFormFeed, kButtons };
enum Button { kSet, kSave, kExit };

struct Modes {
  PrintSettings* settings;
  // The record as it was on opening, used both to detect changes and to put everything back on
  // "Нет".
  PrintSettings opened;
  bool editor;
  // Wider than the record's byte, so that a negative count can still be seen after takeFields has
  // clamped the stored one.
  int16_t copies;
  char banner[sizeof PrintSettings::bannerFolder];
  char formFeedMark[2];
  char buttons[3][16];
};

// Cuts the text to size - 1 bytes and always terminates it. The size must be at least 1, since
// size - 1 would wrap at 0.
void copyText(char* to, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

std::string joinedBanner(const PrintSettings& s) {
  std::string joined = s.bannerFolder;
  // The separator goes in only between two non-empty parts: "forms" and "top.txt" give
  // "forms/top.txt", while an empty folder gives "top.txt" alone.
  if (!joined.empty() && *s.bannerName && joined.back() != '/' && joined.back() != '\\')
    joined += '/';
  return joined + s.bannerName;
}

// The banner field back into folder and name, the copies count into its
// byte (a count outside a byte is kept out of range for the check).
void takeFields(Modes* m) {
  PrintSettings& s = *m->settings;
  const std::string banner = m->banner;
  // The last slash of either kind divides the path and is itself dropped: "forms/a/top.txt" gives
  // "forms/a" and "top.txt". Without a slash the folder is emptied.
  const size_t slash = banner.find_last_of("/\\");
  copyText(s.bannerFolder, sizeof s.bannerFolder,
           slash == std::string::npos ? std::string() : banner.substr(0, slash));
  copyText(s.bannerName, sizeof s.bannerName,
           slash == std::string::npos ? banner : banner.substr(slash + 1));
  s.copiesAcross = static_cast<uint8_t>(std::clamp<int>(m->copies, 0, 255));
}

// Not a plain test: it first stores the edited count and banner in the record, and its callers
// rely on that.
bool changed(Modes* m) {
  takeFields(m);
  // The count is compared separately because clamping can hide a change: 0 on opening and -5 typed
  // both store 0, so the records alone would look equal.
  return m->copies != m->opened.copiesAcross || !printSettingsEqual(*m->settings, m->opened);
}

void showFields(Modes* m) {
  copyText(m->banner, sizeof m->banner, joinedBanner(*m->settings));
  m->copies = m->settings->copiesAcross;
  m->formFeedMark[0] = m->settings->formFeed ? 'X' : ' ';
  m->formFeedMark[1] = '\0';
}

int fieldIndex(const Panel* panel) {
  return panel->currentField ? static_cast<int>(panel->currentField - panel->fields) : -1;
}

// The button under the focus, by what it does in this variant.
int buttonAt(const Modes* m, int index) {
  // The plain variant has no kSet button, so its positions are shifted by one: index 7 is kSet in
  // the editor variant and kSave in the plain one.
  const int first = kButtons;
  if (index < first) return -1;
  const int b = index - first + (m->editor ? 0 : 1);
  return b <= kExit ? b : -1;
}

// F9: the values stay; with changes only when the copies count is sound.
bool accept(Panel* panel, Modes* m) {
  // changed must stay on the left, as it is what stores the fields. A record opened with a count
  // of 0 and left untouched is accepted.
  if (changed(m) && m->copies < 1) {
    msgBox(kCopiesError.data());
    panelSetCurField(panel, kCopies);
    return false;
  }
  edSetCurrentName2(m->settings->externalEditor);
  return true;
}

// A refused count answers 0 and the panel stays open. The process-wide record is replaced before
// the hook runs, so the hook already finds the new settings there.
int save(Panel* panel, Modes* m) {
  if (!accept(panel, m)) return 0;
  if (!printSettingsEqual(*m->settings, printSettings())) {
    printSettings() = *m->settings;
    if (settingsSaved) settingsSaved(m->settings);
  }
  return -kKeyCtrlF9;
}

int leave(Panel* panel, Modes* m) {
  if (!changed(m)) return -kKeyEsc;
  const char* lines[] = {m->editor ? kAskSet.data() : kAskSave.data()};
  const char* buttons[] = {kYes.data(), kNo.data(), kGoOn.data()};
  const int answer = cwinEx(lines, 1, buttons, 10, 3, kCwinEscAllowed + kAnswerYes, -1, -1, false,
                            nullptr, nullptr, 0, 0);
  // Goes through the same count check as F9, but the closing key reported is still Esc.
  if (answer == kAnswerYes) return accept(panel, m) ? -kKeyEsc : 0;
  // The fields wrote into the caller's record while being edited, so the whole opening copy has to
  // go back.
  if (answer == kAnswerNo) {
    *m->settings = m->opened;
    return -kKeyEsc;
  }
  return 0;
}

// Works on a local copy, so a cancelled, overlong or missing name leaves the field as it was. Only
// the field changes here; folder and name in the record follow at the next takeFields.
void chooseBanner(Panel* panel, Modes* m) {
  char name[sizeof m->banner];
  copyText(name, sizeof name, m->banner);
  char chosen[kFileNameRoom] = {};
  // A name the banner field cannot hold is not taken, never cut.
  if (fileSelChoose(kBannerPrompt.data(), chosen, *name ? name : "*.*") != 0 ||
      std::strlen(chosen) >= sizeof name)
    return;
  copyText(name, sizeof name, chosen);
  if (!fsExists(name)) {
    msgBox(kNoSuchFile.data());
    return;
  }
  copyText(m->banner, sizeof m->banner, name);
  panelRedrawFields(panel);
}

// Answers 0 for a key dealt with here, the key itself when it is left to the panel, and a negated
// key to close.
int modesProc(Panel* panel, int key) {
  // Points to the Modes record on edPrintModes's stack, which outlives the panel.
  auto* m = reinterpret_cast<Modes*>(panel->userData);
  const int at = fieldIndex(panel);
  const int button = buttonAt(m, at);
  // Enter on a button is turned into its function key, so both ways run the same checks below.
  if (key == kKeyEnter && button >= 0) {
    if (button == kSet) key = kKeyF9;
    if (button == kSave) key = m->editor ? kKeyCtrlF9 : kKeyF9;
    if (button == kExit) key = kKeyEsc;
  }
  switch (key) {
    case kKeyF9:
      return accept(panel, m) ? -kKeyF9 : 0;
    case kKeyCtrlF9:
      return m->editor ? save(panel, m) : 0;
    case kKeyEsc:
      return leave(panel, m);
    case kKeyF3:
      if (at == kBanner) chooseBanner(panel, m);
      if (at == kPreset && presetChooser) {
        presetChooser(m->settings->initPreset, m->settings->initSequence);
        // The chooser is given no sizes, so the last byte of each buffer is forced to zero before
        // the texts are shown.
        m->settings->initPreset[sizeof m->settings->initPreset - 1] = '\0';
        m->settings->initSequence[sizeof m->settings->initSequence - 1] = '\0';
        panelRedrawFields(panel);
      }
      // F3 on the preset is used up even when no chooser is installed.
      return at == kBanner || at == kPreset ? 0 : key;
    case kKeySpace:
    case kMouseLeftUp:
      if (at == kPreset && key == kKeySpace) {
        m->settings->initPreset[0] = m->settings->initSequence[0] = '\0';
        panelRedrawFields(panel);
        return 0;
      }
      if (at == kFormFeed) {
        // The mark is a separate string, so it has to be changed together with the flag before the
        // redraw.
        m->settings->formFeed = m->settings->formFeed ? 0 : 1;
        m->formFeedMark[0] = m->settings->formFeed ? 'X' : ' ';
        panelRedrawFields(panel);
        return 0;
      }
      return key;
    default:
      return key;
  }
}

void addText(Panel* p, char* value, size_t size, int x, int y, int width) {
  panelAddField(p, kFieldInput, 0, FT_STRING, value, static_cast<int32_t>(size), x, y, width, 1, 0,
                0, 0, 0, kEdPrintModesHelp);
}

}  // namespace

EdPresetChooser edSetPresetChooser(EdPresetChooser chooser) {
  return std::exchange(presetChooser, chooser);
}

EdSettingsSaved edSetSettingsSaved(EdSettingsSaved hook) {
  return std::exchange(settingsSaved, hook);
}

int edPrintModes(PrintSettings* settings, bool editorVariant) {
  if (!settings) return 0;
  // The second member copies the settings before any field can change them.
  Modes m{settings, *settings, editorVariant, 0, {}, {}, {}};
  // Must come before takeFields can run, which would otherwise store an empty banner and a zero
  // count.
  showFields(&m);
  const int buttons = editorVariant ? 3 : 2;
  Panel* p =
      panelNewProc(kDoubleFrame, kButtons + buttons, 6, 11, 5, 69, 19, modesProc, kEdPrintModesHelp,
                   reinterpret_cast<intptr_t>(&m), kNoField,
                   editorVariant ? kStatusEditor.data() : kStatusPlain.data(), kTitle.data());
  if (!p) return 0;
  panelAddLabel(p, 0, kDeviceLabel.data(), 2, 2);
  panelAddLabel(p, 0, kCopiesLabel.data(), 29, 2);
  panelAddLabel(p, 0, kInitLabel.data(), 2, 4);
  panelAddLabel(p, 0, kBannerLabel.data(), 2, 8);
  panelAddLabel(p, 0, kEditorLabel.data(), 2, 9);
  panelAddLabel(p, 0, kFormFeedLabel.data(), 2, 10);
  // From here on the fields are added in the order of enum Field.
  addText(p, settings->device, sizeof settings->device, 20, 2, 8);
  panelAddField(p, kFieldInput, 0, FT_INT16, &m.copies, 0, 56, 2, 2, 1, 0, 0, 0, 0,
                kEdPrintModesHelp);
  panelAddField(p, kFieldItem, 0, FT_STRING, settings->initPreset, sizeof settings->initPreset, 43,
                4, 14, 1, 0, 0, 0, 0, kEdPrintModesHelp);
  addText(p, settings->initSequence, sizeof settings->initSequence, 2, 6, 55);
  // Decided once on opening, by whether a chooser is installed at that moment.
  if (presetChooser) p->fields[kSequence].kind |= kKindSkip;
  addText(p, m.banner, sizeof m.banner, 32, 8, 23);
  addText(p, settings->externalEditor, sizeof settings->externalEditor, 32, 9, 23);
  panelAddField(p, kFieldItem, 0, FT_STRING, m.formFeedMark, sizeof m.formFeedMark, 19, 10, 1, 1, 0,
                0, 0, 0, kEdPrintModesHelp);
  const char* texts[] = {kSetButton.data(), kSaveButton.data(), kExitButton.data()};
  const int xs[] = {7, editorVariant ? 23 : 15, editorVariant ? 39 : 31};
  // The plain variant starts at kSave, which leaves the first text and column unused. The captions
  // are copied into m because a field takes a writable buffer.
  for (int b = editorVariant ? kSet : kSave; b <= kExit; ++b) {
    copyText(m.buttons[b], sizeof m.buttons[b], texts[b]);
    panelAddField(p, kFieldButton, 0, FT_STRING, m.buttons[b], sizeof m.buttons[b], xs[b], 12, 12,
                  1, 0, 0, 0, 0, kEdPrintModesHelp);
  }
  const int answer = panelRun(p);
  uiRefresh();
  // The panel's fields point into m, so it is freed before m goes out of scope.
  panelFree(p);
  return answer;
}

int edPrintModesPlain(PrintSettings* settings) { return edPrintModes(settings, false); }
