// The editor objects and the console editor's run (conedit.h).
#include "edit/front/conedit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/codepage.h"
#include "core/fieldtype.h"
#include "edit/doc/docedit.h"
#include "edit/front/conmenu.h"
#include "edit/front/ktlerrwalk.h"
#include "edit/front/picklist.h"
#include "edit/print/edprint.h"
#include "edit/remote/designer.h"
#include "edit/win/edwedit.h"
#include "edit/win/edwsearch.h"
#include "edit/win/posstore.h"
#include "files/fsapi.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/con/coninput.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/choose/filechooser.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/help/helpshow.h"
#include "ui/help/winhelp.h"
#include "ui/hostseam.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menuline.h"
#include "ui/menu/operparm.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"
#include "ui/run/runstate.h"
#include "ui/tools/toolsdirs.h"

namespace {

// The %s takes the file's name, or the next text when the editor was started without one.
constexpr auto kCannotOpen = cp866Lit("Не могу открыть файл %s");
constexpr auto kWithError = cp866Lit("с ошибкой");
constexpr auto kAskQuit = cp866Lit("Завершить работу с редактором?");
constexpr auto kNoMoreErrors = cp866Lit("Больше нет ошибок");
constexpr auto kBookmarkSet = cp866Lit("Закладка установлена");
constexpr auto kTagNotFound = cp866Lit("Тэг не найден");
constexpr auto kBookmarkNotFound = cp866Lit("Закладка не найдена");
constexpr auto kListStart = cp866Lit("Начало списка файлов");
constexpr auto kListEnd = cp866Lit("Конец списка файлов");
constexpr auto kNoTagsFile = cp866Lit("Нет файла тэгов");
constexpr auto kNoTemplate = cp866Lit("Шаблон не найден");
constexpr auto kNoPrevious = cp866Lit("Нет предыдущей позиции");
constexpr auto kPushed = cp866Lit("Позиция добавлена в стек");
constexpr auto kAskMark = cp866Lit("Номер закладки или имя тэга:");
constexpr auto kAskTemplate = cp866Lit("Введите имя шаблона:");
constexpr auto kAskFile = cp866Lit("Файл для редактирования");
constexpr auto kAskMain = cp866Lit("Главный файл");
constexpr auto kNoPcode = cp866Lit("Генерация PCode отключена!");
constexpr auto kNotRun = cp866Lit("KTL файл еще не исполнялся");

// The shift binds tighter than the bar: 5 | 512, the colour set in the low byte and the frame kind
// in the next.
constexpr uint32_t kFramePanelFlags = 5 | 2 << 8;  // colour set 5, single frame
constexpr uint32_t kFrameHelp = 339;

// Keys of the command handler.
constexpr int kCmdMainFile = 10002, kCmdDesigner = 10005, kKeyAltF11 = 395;
// Just the start of the line is given, since the text that follows it differs from form to form.
constexpr const char* kDesignerTag = "{{DESIGNER_INFO";
constexpr int kKeyCtrlO = 15, kKeyAltE = 274, kKeyAltV = 303, kKeyAltB = 304;
constexpr int kKeyCtrlN = 14, kKeyAltO = 280, kKeyCloseOther = 394, kKeyAltLeft = 411,
              kKeyAltRight = 413, kCmdSwitchPane = 10003, kCmdQuit = 10004, kKeyCtrlCaret = 30,
              kKeyAltT = 276, kKeyAltJ = 292, kKeyAltN = 305, kKeyAltM = 306, kKeyShiftF4 = 343,
              kKeyAlt1 = 376, kKeyAlt0 = 385, kKeyCtrlF11 = 393, kKeyCtrlF10 = 359, kKeyAltF4 = 363,
              kKeyAltF5 = 364, kKeyAltF6 = 365, kKeyF5 = 319, kKeyCtrlF5 = 354, kKeyAltF10 = 369,
              kKeyF11 = 389;

// Runs nest because viewing an output file starts a second editor inside the first. The count lets
// the outermost run alone load and save the history, scrap and bookmark files.
int nestedRuns = 0;

// Menu commands that need what this editor does not have: a remote
// terminal; those of a signing procedure; and those of an errors list.
constexpr int kAlwaysOff[] = {287};
constexpr int kKeyCtrlW = 23, kKeyAltW = 273;
// A command of the operator menu; its modifier flags say which.
constexpr int kKeyOperator = 770;
constexpr int kDebugStepInto = 2;
// These are disabled when the caller passed no errors list, which the run and error keys need.
constexpr int kErrorsOnly[] = {319, 354, 359, 389, 363, 362, 364, 365, 10002, 10005};
// Commands that open files, and commands that change the text: off in view mode.
constexpr int kEditOnly[] = {14, 274, 304};
constexpr int kChanging[] = {361, 393, 26, 21, 16, 288, 320};

// Called at the start and after each key passed to the pane, so the menu follows the document
// shown at the moment. The two signing commands depend on the procedure being set, not on view
// mode.
void setMenu(Panel* panel, bool editable) {
  for (int command : kEditOnly) menuDisableItem(panel, command, nullptr, !editable);
  for (int command : kChanging) menuDisableItem(panel, command, nullptr, !editable);
  const bool signing = editorSettings().signProc != nullptr;
  menuDisableItem(panel, kKeyCtrlW, nullptr, !signing);
  menuDisableItem(panel, kKeyAltW, nullptr, !signing);
}

// The part from the last dot is compared without regard to case, so "A.MAC" counts. A null name or
// one without a dot answers false.
bool isScriptOrIni(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot && (strcasecmp(dot, ".mac") == 0 || strcasecmp(dot, ".ini") == 0);
}

}  // namespace

// One object for the whole process, made at the first call and shared by nested editors.
EditorSettings& editorSettings() {
  static EditorSettings settings;
  return settings;
}

// Answers the former procedure so that a caller can put it back; null turns the signing keys off.
EditorSignProc edSetSignProc(EditorSignProc proc) {
  EditorSignProc old = editorSettings().signProc;
  editorSettings().signProc = proc;
  return old;
}

TKTLEditor::TKTLEditor() = default;
TKTLEditor::~TKTLEditor() = default;

// The module compiled or run: the main file, else the current file.
std::string TKTLEditor::module() {
  if (!mainFile_.empty()) return mainFile_;
  const char* current = currentFileName();
  return current ? current : "";
}

// The caller's output name wins. Otherwise the name is built from the module's without its folder,
// so "/src/pay.mac" gives "pay.mac" to toolsUserFileName; if that fails, the former output name
// stays. The errors list is emptied here so that what it holds afterwards comes from this call.
void TKTLEditor::prepareOutput(const std::string& module) {
  char out[260] = "";
  const char* slash = std::strrchr(module.c_str(), '/');
  if (outputGiven_ && *outputGiven_)
    outputFile_ = outputGiven_;
  else if (toolsUserFileName(out, sizeof out, slash ? slash + 1 : module.c_str()) == 0)
    outputFile_ = out;
  if (errors_) errors_->clear();
}

// The compile or the run in the host.  An active instance's result word is
// cleared for the call and put back after; the answer is that word as the
// call left it, else the word of the object's context record, else what
// the host answered.
int TKTLEditor::hostCall(bool run, int runFlag) {
  const std::string name = module();
  errorsPresent_ = 0;
  // Without a module nothing is called; 2 is the answer for which afterRun shows nothing.
  if (name.empty()) return 2;
  prepareOutput(name);
  int32_t* active =
      hostInstanceActive(instance_.c_str()) ? hostInstanceUiCtx(instance_.c_str()) : nullptr;
  // Word 1 of the context is the result word. It belongs to the running instance, so its value is
  // kept and put back after the answer is read.
  const int32_t kept = active ? active[1] : 0;
  if (active) active[1] = 0;
  int answer = 0;
  if (run) {
    // Run flag 0 turns break mode on for the call, any other flag turns it off; the former mode is
    // restored whatever the host answers.
    const int oldBreak = hostSetDebugBreakMode(runFlag == 0 ? 1 : 0);
    answer = hostRunModule(name.c_str(), outputFile_.c_str(), runFlag, errors_);
    hostSetDebugBreakMode(oldBreak);
  } else {
    answer = hostCompileModule(name.c_str(), outputFile_.c_str(), errors_);
  }
  errorsPresent_ = errors_ && !errors_->empty();
  if (active) {
    answer = active[1];
    active[1] = kept;
  } else if (instanceContext_) {
    answer = instanceContext_[1];
  }
  return answer;
}

int TKTLEditor::compile() { return hostCall(false, 0); }

int TKTLEditor::execute(int runFlag) { return hostCall(true, runFlag); }

// The run protocol around editLoop.
int TKTLEditor::announce(const char* output) {
  int32_t result = 0;
  EditorRunRecord record{1, fileName_, output, secondName_, mode_};
  MsgRecord before(kMsgEditorRun, &record, reinterpret_cast<intptr_t>(&result));
  if (msgHandlerSend(before, 0) == 1) return result;
  // The filter can be read just by setting it, so the first call fetches the old value and the
  // second sets that value with the panels bit added.
  const int32_t filter = msgHandlerSetFilter(kMsgFilterPanels);
  msgHandlerSetFilter(filter | kMsgFilterPanels);
  result = editLoop();
  msgHandlerSetFilter(filter);
  MsgRecord after(kMsgEditorDone, &record, reinterpret_cast<intptr_t>(&result));
  msgHandlerSend(after, 0);
  return result;
}

// The names are kept as pointers and not copied, so they must stay valid until the run returns.
int TKTLEditor::run(const char* file, const char* secondName, int createIfMissing, int mode) {
  fileName_ = file;
  secondName_ = secondName;
  createIfMissing_ = createIfMissing;
  mode_ = mode;
  editable_ = mode & kEditorModeEditable;
  return announce(nullptr);
}

void TKTLEditor::setHostContext(const char* instance, void* callbackA, void* callbackB,
                                int32_t* instanceContext, TKTLErrorsList* errors) {
  // The instance name is used to look up the active context in hostCall, so a null or empty one
  // becomes "Default".
  instance_ = instance && *instance ? instance : "Default";
  callbackA_ = callbackA;
  callbackB_ = callbackB;
  instanceContext_ = instanceContext;
  errors_ = errors;
}

int TKTLEditor::runEx(const char* file, void* callerArg, const char* outputGiven,
                      const char* instance, void* callbackA, void* callbackB,
                      int32_t* instanceContext, int createIfMissing, int mode, int runFlags,
                      TKTLErrorsList* errors) {
  fileName_ = secondName_ = file;
  callerArg_ = callerArg;
  outputGiven_ = outputGiven;
  setHostContext(instance, callbackA, callbackB, instanceContext, errors);
  createIfMissing_ = createIfMissing;
  mode_ = mode;
  editable_ = mode & kEditorModeEditable;
  runFlags_ = runFlags;
  errorsPresent_ = 0;
  // A list that already holds errors comes from an earlier compile or run, so its output file is
  // taken over and can be viewed before anything is run here.
  if (errors_ && !errors_->empty() && outputGiven) outputFile_ = outputGiven;
  // Break mode stays on for the whole session; hostCall changes it for one run and returns to this
  // value.
  const int oldBreak = hostSetDebugBreakMode(1);
  const int result = announce(outputGiven);
  hostSetDebugBreakMode(oldBreak);
  return result;
}

// Null when there is no pane or the document has no name yet. The pointer leads into the
// document's own string, so copy it before anything can rename or close the document.
const char* TKTLConEditor::currentFileName() {
  EditWindow* w = frame_.current;
  if (!w || !w->document || (w->document->flags & kDocUntitled)) return nullptr;
  return w->document->fileName.c_str();
}

// With a window given, the new one shows the same document; without, it opens the run's file. A
// missing file gives null unless one of the two create settings allows it, and the caller must
// handle null.
EditWindow* TKTLConEditor::newPane(EditWindow* over) {
  const uint32_t create = editable_ ? kEdwCreateEditable : kEdwCreateViewer;
  EditWindow* w = nullptr;
  // The inside of the frame: on 80 columns left is 0 and right 79, so the pane is 78 wide and
  // starts at column 1.
  const int width = right_ - left_ - 1, height = bottom_ - top_ - 1;
  if (over) {
    w = edwCreateOnDoc(left_ + 1, top_ + 1, width, height, over->document, create);
  } else {
    if (!fileName_) return nullptr;
    const bool exists = fsAccess(fileName_, 0) == 0;
    if (!exists && !createIfMissing_ && !(mode_ & kEditorModeCreate)) return nullptr;
    w = edwCreate(left_ + 1, top_ + 1, width, height, fileName_, create);
  }
  if (w) setupPane(w);
  return w;
}

// A window needs this before it is used in the frame: the owner link is how notify finds its way
// back to the editor, and the colours come from the frame's panel.
void TKTLConEditor::setupPane(EditWindow* w) {
  const uint32_t flags = frame_.panel->flags;
  w->owner = &frame_;
  edwSetNotify(w, notify);
  edwSetColors(w, uiColor(flags, kElemInput, 0), uiColor(flags, kElemEditing, 0),
               uiColor(flags, kElemInput, 0));
  if (!highlight_) w->syntax = nullptr;
  edwSetAutoIndent(w, autoIndent_);
  edwSetReserveRow(w, reserveRow_);
}

// The first switch splits the view. Going right, the new window becomes the second pane; going
// left, the current one moves to the second place and the new one becomes the first. The old pane
// is deactivated before the other is activated.
void TKTLConEditor::switchPane(bool right) {
  EditWindow* current = frame_.current;
  if (!current) return;
  if (!frame_.second) {
    EditWindow* w = newPane(current);
    if (!w) return;
    if (right) {
      frame_.second = w;
    } else {
      frame_.second = current;
      frame_.first = w;
    }
  }
  EditWindow* next = right ? frame_.second : frame_.first;
  if (next != frame_.current) {
    edwActivate(frame_.current, false);
    frame_.current = next;
  }
  frame_.paneFlag = paneFlag_ = frame_.current == frame_.second;
  edwActivate(frame_.current, true);
  edfLayout(&frame_);
}

void TKTLConEditor::closeOtherPane() {
  if (!frame_.second) return;
  EditWindow* other = frame_.current == frame_.first ? frame_.second : frame_.first;
  // A refusal to leave the document keeps both panes. Otherwise the current pane becomes the first
  // one, whichever side it was on.
  if (!docMayLeaveEdit(other)) return;
  edwFree(other);
  frame_.first = frame_.current;
  frame_.second = nullptr;
  frame_.paneFlag = paneFlag_ = 0;
  edfLayout(&frame_);
}

// Handles the keys that concern the editor as a whole. A key dealt with here is set to 0, and
// editLoop passes what is left on to the current pane, so a new case that handles its key fully
// has to clear it too.
void TKTLConEditor::command(int* key) {
  switch (*key) {
    case kKeyCtrlN:
      if (editable_) {
        EditWindow* w = edwCreate(left_ + 1, top_ + 1, right_ - left_ - 1, bottom_ - top_ - 1,
                                  nullptr, kEdwCreateEditable);
        if (w) {
          setupPane(w);
          edwSetSyntax(w, 1);
          // The place is chosen while frame_.current still names the old window; comparing after
          // the window is freed and replaced would pick the wrong pane. If the new window could
          // not be made, the old one stays.
          EditWindow*& slot = frame_.current == frame_.second ? frame_.second : frame_.first;
          edwActivate(frame_.current, false);
          edwFree(frame_.current);
          slot = frame_.current = w;
          edwActivate(w, true);
          edfLayout(&frame_);
        }
      }
      *key = 0;
      return;
    case kKeyCtrlO:
    case kKeyAltE: {
      char name[kFileNameRoom] = "";
      if (editable_ && fileSelChoose(kAskFile.data(), name, "*.*") == 0 && *name)
        openInPane(name);
      *key = 0;
      return;
    }
    case kKeyAltB: {
      const std::string file = pickRecentFile();
      if (!file.empty()) openInPane(file.c_str());
      *key = 0;
      return;
    }
    case kKeyAltV:
      if (PositionRec* mark = pickBookmark(); mark && frame_.current) {
        edwOpenPosition(frame_.current, editable_, mark);
        edfLayout(&frame_);
      }
      *key = 0;
      return;
    case kKeyEsc:
      // The question is asked when the text is editable and option bit 1 is set. Any answer but 1
      // clears the key and editing goes on; otherwise Esc passes on to the pane.
      if (editable_ && (uiGetOptionFlags() & 1) && msgAskHelp(kAskQuit.data(), 28, 0) != 1)
        *key = 0;
      return;
    case kKeyAltO:
      if (frame_.current && edfSaveAs(frame_.current)) edfLayout(&frame_);
      *key = 0;
      return;
    case kKeyCloseOther:
      closeOtherPane();
      *key = 0;
      return;
    case kKeyCtrlCaret:
      // posPop answers 0 when it went to a stored place; otherwise, and without a pane, the status
      // line says there is none.
      if (frame_.current && posPop(frame_.current, editable_) == 0)
        edfLayout(&frame_);
      else
        edfStatus(kNoPrevious.data());
      *key = 0;
      return;
    case kKeyCtrlW:
    case kKeyAltW:
      sign(*key == kKeyAltW);
      *key = 0;
      return;
    case kKeyOperator:
      // The operator code gets the editor's own open, save and reload as callbacks, and the
      // modifier flags tell it which command was meant.
      operEditorKey(
          conGetModFlags(), [this](const char* name) { openInPane(name); }, [this] { saveAll(); },
          [this] { reloadAll(); });
      *key = 0;
      return;
    case kKeyShiftF1:
      languageHelp();
      *key = 0;
      return;
    case kKeyShiftF4:
      if (frame_.current && posPush(frame_.current)) edfStatus(kPushed.data());
      *key = 0;
      return;
    case kKeyAltT:
      // With Ctrl held the key is left as it is and goes on to the pane.
      if (!(conGetModFlags() & kConModCtrl)) {
        gotoTag(nullptr);
        *key = 0;
      }
      return;
    case kKeyAltJ: {
      char text[261] = "";
      if (inputBox(kAskMark.data(), FT_STRING, text, sizeof text, 30) == kKeyEnter) {
        // Bookmarks are named by digits, so "3" or an empty answer goes to a bookmark and "main"
        // is looked up as a tag.
        if (!*text || (*text >= '0' && *text <= '9'))
          posBookmarkGo(frame_.current, editable_, text);
        else
          gotoTag(text);
        edfLayout(&frame_);
      }
      *key = 0;
      return;
    }
    case kKeyAltN:
    case kKeyAltM:
      if (frame_.current) {
        if (*key == kKeyAltN)
          posHistoryNext(frame_.current, editable_);
        else
          posHistoryPrev(frame_.current, editable_);
        edfLayout(&frame_);
      }
      *key = 0;
      return;
    case kKeyCtrlF11: {
      char name[261] = "";
      if (editable_ && frame_.current &&
          inputBox(kAskTemplate.data(), FT_STRING, name, sizeof name, 30) == kKeyEnter)
        edwInsertTemplate(frame_.current, editorSettings().formFile.c_str(), name);
      *key = 0;
      return;
    }
    case kKeyCtrlF10: {
      const int pcode = hostPcodeMode();
      // In these modes the compile is not started and the message says why; otherwise it goes
      // ahead once the documents are saved.
      if (pcode == 0 || pcode == 1 || pcode == 4)
        msgBox(kNoPcode.data());
      else if (saveAll())
        afterRun(runDeactivated(false, 0), false);
      *key = 0;
      return;
    }
    case kKeyF5:
    case kKeyCtrlF5:
    case kKeyAltF10:
    case kKeyF11:
      // The host is given a file name, so it reads the file on disk; changed documents must be
      // saved first, and a failed save stops the run.
      if (errors_ && saveAll()) {
        // F11 steps: the debugger stops at the run's first statement.
        const int oldStep = *key == kKeyF11 ? hostSetDebugStepMode(kDebugStepInto) : 0;
        // Ctrl+F5 passes run flag 1, which hostCall turns into break mode off; the other keys run
        // with breaks.
        const int result = runDeactivated(true, *key == kKeyCtrlF5 ? 1 : 0);
        if (*key == kKeyF11) hostSetDebugStepMode(oldStep);
        afterRun(result, true);
      }
      *key = 0;
      return;
    case kKeyAltF3:
    case kKeyAltF4:
      if (errors_ && frame_.current) {
        // Alt+F4 goes forward and Alt+F3 back. When the error lies in another window, that window
        // takes over the current pane's place in the frame as well as frame_.current, so that the
        // two agree.
        EditWindow* shown = errGoto(errors_, frame_.current, editable_, *key == kKeyAltF4);
        if (shown && shown != frame_.current) {
          (frame_.current == frame_.second ? frame_.second : frame_.first) = shown;
          frame_.current = shown;
        }
        edfLayout(&frame_);
      }
      *key = 0;
      return;
    case kKeyAltF5:
    case kKeyAltF6:
      if (outputFile_.empty())
        msgBox(kNotRun.data());
      else
        viewFile(outputFile_.c_str());
      *key = 0;
      return;
    case kCmdMainFile: {
      char name[81] = "";
      // The box is filled with the present main file. Emptying it makes module() fall back to the
      // current file; the buffer holds names of up to 80 bytes.
      std::snprintf(name, sizeof name, "%s", mainFile_.c_str());
      if (inputBox(kAskMain.data(), FT_STRING, name, sizeof name, 60) == kKeyEnter)
        mainFile_ = name;
      *key = 0;
      return;
    }
    case kCmdDesigner:
      if (saveAll()) designerStart();
      *key = 0;
      return;
    case kKeyAltF11:
      // A document with a syntax description may hold the form's line.
      if (EditWindow* w = frame_.current; w && w->syntax && w->document) {
        // The line found is handed over to this code and has to be given back with docFreeText
        // after it is sent.
        if (char* line = docFindLineText(w->document, kDesignerTag)) {
          designerSend(line);
          docFreeText(line);
        }
      }
      *key = 0;
      return;
    // The menu has one command for both directions; it is turned into the key that leads to the
    // other pane, which editLoop then handles.
    case kCmdSwitchPane:
      *key = frame_.current == frame_.second ? kKeyAltLeft : kKeyAltRight;
      return;
    case kCmdQuit:
      *key = kKeyEsc;
      return;
    default:
      // The ten codes are consecutive with 0 last: 376 gives "1", 378 gives "3", 385 gives "0".
      if (*key >= kKeyAlt1 && *key <= kKeyAlt0 && frame_.current) {
        const char name[2] = {static_cast<char>(*key == kKeyAlt0 ? '0' : '1' + *key - kKeyAlt1), 0};
        posBookmarkSet(frame_.current, name);
        *key = 0;
      }
      return;
  }
}

namespace {

// Answers 0 even after a failure, because any other answer would stop docForEachOpen and leave
// later documents unsaved. The failure is noted in the flag instead.
int saveOne(TextDoc* d, void* failed) {
  if (d->notify && docIsModified(d) && d->notify(d, kDocSaveCode, nullptr) != 0)
    *static_cast<bool*>(failed) = true;
  return 0;
}

int reloadOne(TextDoc* d, void*) {
  if (d->notify) d->notify(d, kDocReloadCode, nullptr);
  return 0;
}

}  // namespace

// Every open document read again when its file changed on disk.
void TKTLConEditor::reloadAll() {
  docForEachOpen(reloadOne, nullptr);
  if (frame_.current) edfLayout(&frame_);
}

// The current file signed or verified by the signing procedure, with
// every document saved before and read again after.
void TKTLConEditor::sign(bool verify) {
  EditorSignProc proc = editorSettings().signProc;
  // The file on disk is what gets signed: a failed save stops.
  if (!proc || !saveAll()) return;
  const char* file = currentFileName();
  // An unnamed document is passed as an empty name. The reload after the call picks up what the
  // procedure wrote into the files.
  proc(verify ? 1 : 0, file ? file : "");
  reloadAll();
}

// Every changed document saved; false when a save failed.
bool TKTLConEditor::saveAll() {
  // A failure does not stop the walk, so the remaining documents are still saved before false is
  // answered.
  bool failed = false;
  docForEachOpen(saveOne, &failed);
  return !failed;
}

// The compile or the run with the pane deactivated meanwhile.
int TKTLConEditor::runDeactivated(bool run, int runFlag) {
  if (frame_.current) edwActivate(frame_.current, false);
  const int result = run ? execute(runFlag) : compile();
  if (frame_.current) edwActivate(frame_.current, true);
  return result;
}

// What a compile or run left: the first error, else the output file as
// the result asks (2 nothing, 4 printed, else shown in view mode).
void TKTLConEditor::afterRun(int result, bool run) {
  if (errorsPresent_ && errors_) {
    // Rewinding and then sending Alt+F4 through command shows the first error with the same code
    // as stepping to the next.
    errors_->rewind();
    int next = kKeyAltF4;
    command(&next);
    return;
  }
  if (result == 2) return;
  // Printing applies to a run alone; a compile that answers 4 has its output shown.
  if (run && result == 4) {
    edPrintFile(outputFile_.c_str(), false);
    return;
  }
  viewFile(outputFile_.c_str());
}

// Starts a whole nested editor with mode 0 and without leave to create the file, so a missing one
// gives the message that it cannot be opened.
int editorViewFile(const char* file, int) {
  TKTLConEditor viewer;
  return viewer.run(file, file, 0, 0);
}

void TKTLConEditor::viewFile(const char* name) {
  editorViewFile(name, 0);
  // The nested editor drew over the screen, so the frame is laid out again.
  edfLayout(&frame_);
}

// A file in the current pane: the pane already showing it becomes current,
// else the current pane's place goes to the history and the file opens at
// its stored place, or at the start.
void TKTLConEditor::openInPane(const char* name) {
  EditWindow* w = frame_.current;
  if (!w) return;
  const std::string path = posFullPath(name);
  // A window on the file counts just when it is one of this frame's two panes; one belonging to an
  // outer editor does not, and the file is opened here as well.
  if (EditWindow* shown = docWindowOfFile(path.c_str());
      shown && (shown == frame_.first || shown == frame_.second)) {
    if (shown != frame_.current) {
      edwActivate(frame_.current, false);
      frame_.current = shown;
      edwActivate(shown, true);
    }
  } else {
    // The old place must be stored before the window is given another file. If the stored place of
    // the new file cannot be opened, the file opens at its first line and column.
    posHistoryAdd(w);
    PositionRec* place = posHistoryFind(path.c_str());
    if (!place || edwOpenPosition(w, editable_, place) != 0)
      edwOpenAt(w, path.c_str(), 0, 0, editable_);
  }
  edfLayout(&frame_);
}

// The word under the cursor in the language help: the compiled HTML help,
// else the Windows help; when neither shows it, the load error and the
// built-in viewer.
void TKTLConEditor::languageHelp() {
  char word[261] = "";
  if (frame_.current) edwWordAtCursor(frame_.current, word, sizeof word);
  char ansi[261] = "";
  // The help calls get ANSI text. A word from a document in a code page other than 0 is copied as
  // it stands; otherwise it is converted from OEM, the + 1 taking the closing zero along.
  if (frame_.current && frame_.current->document && frame_.current->document->codePage != 0)
    std::snprintf(ansi, sizeof ansi, "%s", word);
  else
    cpOemToAnsiBuf(ansi, word, std::strlen(word) + 1);
  char path[260] = "";
  if (toolsHelpFileName(path, sizeof path, "ktleng.chm") == 0 && htmlHelpKeyword(path, ansi))
    return;
  if (toolsHelpFileName(path, sizeof path, "ktleng.hlp") == 0 && winHelpKey(path, ansi)) return;
  helpShowFailed(0);
  edfLayout(&frame_);
}

// The tag of the name, or of the word under the cursor, opened in the
// current pane.
void TKTLConEditor::gotoTag(const char* name) {
  EditWindow* w = frame_.current;
  if (!w) return;
  char word[261] = "";
  if (!name) {
    edwWordAtCursor(w, word, sizeof word);
    name = word;
  }
  // Names that begin with a digit are bookmark names and are not looked up as tags, nor is an
  // empty word.
  if (!*name || (*name >= '0' && *name <= '9')) return;
  edwFindTag(w, editable_, name, editorSettings().tags.c_str(), false);
  edfLayout(&frame_);
}

// Called without an object, so the editor is reached through the window's owner and the frame's
// host; either may be null, and then the editor is not used.
int TKTLConEditor::notify(EditWindow* w, int code, const void* arg) {
  if (code == kEdwNoteTagChoice) {
    // Several tags match: the one chosen, by its index.
    const auto* choice = static_cast<const EdwTagChoice*>(arg);
    if (!choice || !choice->places) return -1;
    PositionRec* chosen = pickTag(*choice->places);
    // The caller wants an index, so the chosen record is found again by its address; -1 means that
    // nothing was chosen.
    for (std::size_t i = 0; chosen && i < choice->places->size(); ++i)
      if ((*choice->places)[i] == chosen) return static_cast<int>(i);
    return -1;
  }
  // The frame handles the note first and its answer is what the caller gets; the cases below add
  // status texts and follow-up work.
  const int answer = edfNotify(w, code, arg);
  auto* frame = static_cast<EditorFrame*>(w->owner);
  auto* editor = frame ? static_cast<TKTLConEditor*>(frame->host) : nullptr;
  switch (code) {
    case 18:
      // A change of the text moves the stored places in this document too. Without this, history,
      // bookmarks and error lines below an insertion would point at the wrong lines.
      if (arg && w->document) {
        posShiftLines(posHistoryList(), static_cast<const DocChange*>(arg), w->document);
        posShiftLines(posBookmarkList(), static_cast<const DocChange*>(arg), w->document);
        ktlErrShiftLines(static_cast<const DocChange*>(arg), w->document);
      }
      break;
    case 30:
      if (arg) edfStatus(static_cast<const char*>(arg));
      break;
    case 33:
      edfStatus(kNoMoreErrors.data());
      break;
    case 43:
      edfStatus(kBookmarkSet.data());
      break;
    case 44:
      edfStatus(kTagNotFound.data());
      break;
    case 45:
      edfStatus(kBookmarkNotFound.data());
      break;
    case 46:
      if (editor) editor->rebuildTags(w);
      break;
    case 48:
      edfStatus(kListStart.data());
      break;
    case 49:
      edfStatus(kListEnd.data());
      break;
    case 50:
      edfStatus(kNoTagsFile.data());
      break;
    case 51:
      edfStatus(kNoTemplate.data());
      break;
    default:
      break;
  }
  return answer;
}

// Runs one editor from set-up to the last pane closed. The process-wide settings it changes are
// put back at the end, so an outer editor finds its own again.
int TKTLConEditor::editLoop() {
  const int cols = conState().cols, rows = conState().rows;
  // On 25 rows the frame takes rows 1 to 23, which leaves the top row and the bottom row outside
  // it.
  left_ = 0;
  top_ = 1;
  right_ = cols - 1;
  bottom_ = rows - 2;
  highlight_ = true;
  conEditReadIni(this);
  const EditorSettings& settings = editorSettings();
  // A nested viewer must not load the files again, as that would replace lists the outer editor is
  // still using.
  if (++nestedRuns == 1) {
    // Damaged or missing files leave the lists empty.
    if (!settings.history.empty()) posHistoryLoad(settings.history.c_str());
    if (!settings.scrap.empty()) docScrapLoad(settings.scrap.c_str());
    if (!settings.bookmark.empty()) posBookmarksLoad(settings.bookmark.c_str());
    posStackInit();
  }
  const int oldStep = edwSetTabStep(tabStep_);
  const bool oldSpaces = edwSetTabToSpaces(tabToSpaces_);
  const int oldCodePage = edwGetDefaultCodePage();
  // Files ending in .mac or .ini open with code page 0 as the default, others with the default in
  // force.
  edwSetDefaults(isScriptOrIni(fileName_) ? 0 : oldCodePage, 0);
  const bool oldClip = edwSystemClipboard;
  edwSystemClipboard = editorSettings().winClip;

  frame_ = EditorFrame{};
  // Set before any pane is made, because notifications use it to find the editor.
  frame_.host = this;
  frame_.highlight = highlight_;
  frame_.panel = edfNewPanel(kFramePanelFlags, left_, top_, right_, bottom_, kFrameHelp);
  int result = kKeyEsc;
  MenuLineKept kept{};
  if (frame_.panel && edfInitStatus(&frame_, "", bottom_ - top_, editable_) == 0) {
    std::size_t count = 0;
    MenuItem* items = conMenuItems(&count);
    panelSetMenu(frame_.panel, items, static_cast<int>(count));
    for (int command : kAlwaysOff) menuDisableItem(frame_.panel, command, nullptr, true);
    for (int command : kErrorsOnly) menuDisableItem(frame_.panel, command, nullptr, !errors_);
    menuLineOpen(frame_.panel, &kept);
    setMenu(frame_.panel, editable_);
    edfKeyHelpRestore();
    EditWindow* w = newPane(nullptr);
    // Started without a file name but with an errors list, the editor opens on the list's first
    // window.
    if (!w && !fileName_ && errors_) {
      w = errFirstWindow(left_ + 1, top_ + 1, right_ - left_ - 1, bottom_ - top_ - 1, editable_,
                         errors_);
      if (w) setupPane(w);
    }
    if (w) {
      frame_.first = frame_.current = w;
      posHistoryRestore(w);
      edwActivate(w, true);
      edfLayout(&frame_);
      edfNotify(w, kEdwNotePos, nullptr);
      for (;;) {
        // The last command may have put another window in the pane, so the current one is
        // activated again before each key.
        edwActivate(frame_.current, true);
        const int typed = keyRead();
        int key = menuLineKey(frame_.panel, typed);
        // A command chosen from the bar acts as its key typed.
        if (key != typed && key > 0) conSetModFlags(conMenuModifiers(key));
        command(&key);
        // The console port is open: the pane-switch keys are Alt+Left and
        // Alt+Right.
        if (appUiMode != 0 && (key == kKeyAltLeft || key == kKeyAltRight)) {
          switchPane(key == kKeyAltRight);
          continue;
        }
        // A key of 0 has been dealt with by command. Esc ends the loop just when edfStep answers
        // it.
        if (key && edfStep(frame_.current, key) == kKeyEsc) break;
        // Read again after each key because the pane may now show another document; view mode thus
        // follows the document's read-only flag.
        const bool editable = !(frame_.current->document->flags & kDocReadOnly);
        setMenu(frame_.panel, editable);
        editable_ = editable;
      }
      if (frame_.second) {
        // The place is read from the window, so it goes to the history before the window is freed.
        posHistoryAdd(frame_.second);
        edwFree(frame_.second);
      }
      posHistoryAdd(frame_.first);
      edwFree(frame_.first);
      // Cleared so that nothing reaches the freed windows while the frame is taken down.
      frame_.first = frame_.second = frame_.current = nullptr;
    } else if (errors_ && !errors_->empty()) {
      errShow(errors_, true);
    } else {
      char text[600];
      std::snprintf(text, sizeof text, kCannotOpen.data(),
                    fileName_ ? fileName_ : kWithError.data());
      msgBox(text);
    }
    menuLineClose(frame_.panel, &kept);
    frame_.panel->menuItems = nullptr;
    frame_.panel->menuItemCount = 0;
    edfDoneStatus(&frame_);
  } else if (frame_.panel) {
    edfDoneStatus(&frame_);
  }
  // The outermost run writes the lists back, and the scrap and the position stack are freed after
  // the scrap is saved. This also happens when no file could be opened, so that the count stays
  // right.
  if (--nestedRuns == 0) {
    if (!settings.history.empty()) posHistorySave(settings.history.c_str());
    if (!settings.scrap.empty()) docScrapSave(settings.scrap.c_str());
    if (!settings.bookmark.empty()) posBookmarksSave(settings.bookmark.c_str());
    docScrapFree();
    posStackClear();
  }
  edwSystemClipboard = oldClip;
  edwSetDefaults(oldCodePage, 0);
  edwSetTabToSpaces(oldSpaces);
  edwSetTabStep(oldStep);
  return result;
}
