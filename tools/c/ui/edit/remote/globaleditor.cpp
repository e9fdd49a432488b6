// The global editor (globaleditor.h).
#include "edit/remote/globaleditor.h"

#include "edit/remote/editmgr.h"
#include "money/cp866lit.h"
#include "ui/app/exitproc.h"
#include "ui/dialog/msgboxes.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kLoadFailed = cp866Lit("Ошибка при загрузке редактора");

TKTLGlobalEditor* global = nullptr;
bool exitAdded = false;
// Kept outside the object so that a procedure installed before the editor exists is picked up by
// its constructor.
GlobalRunProc runProc = nullptr;
void* runUser = nullptr;

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TKTLGlobalEditor::TKTLGlobalEditor() {
  instance_ = "Default";
  errors_ = &ownErrors_;
  runProc_ = runProc;
  runUser_ = runUser;
}

void TKTLGlobalEditor::markClosed() {
  // Must come first: edmStop frees a global editor that is not closed, which would delete this
  // object in the middle of the call.
  TKTLRemoteEditor::markClosed();
  if (managed_) {
    // Cleared before the stop so that one start is matched by one stop.
    managed_ = false;
    edmStop();
  }
}

bool TKTLGlobalEditor::startManager() {
  if (managed_) return true;
  // Set even if the start fails, because edmStart raises its nesting level either way and needs a
  // matching edmStop. Later calls therefore answer true without asking again.
  managed_ = true;
  return edmStart(true);
}

int TKTLGlobalEditor::globalRun(int kind) {
  GlobalRunRecord record{kind, output_, module(), instance_, "", nullptr, callerArg_, &ownErrors_};
  char user[260] = "";
  if (toolsUserFileName(user, sizeof user, baseName(record.module).c_str()) == 0)
    record.userOutput = user;
  record.hostInstance = hostInstanceUiCtx(instance_.c_str());
  // Emptied before the run, so entries found afterwards come from the run procedure.
  ownErrors_.clear();
  if (runProc_ && runProc_(&record, runUser_) == 0) {
    if (!ownErrors_.empty()) {
      errorsPresent_ = 1;
      sendErrors();
    }
    return 0;
  }
  // The procedure may have altered the record before declining the run, so its values are taken
  // back from there.
  instance_ = record.instance;
  outputGiven_ = nullptr;
  output_ = record.output;
  callerArg_ = record.parameter;
  errors_ = record.errors ? record.errors : &ownErrors_;
  // The base versions are named explicitly; a virtual call would come straight back into
  // globalRun.
  switch (kind) {
    case 1:
      return TKTLWinEditor::editRun(0);
    case 2:
      return TKTLWinEditor::stepRun();
    case 3:
      return TKTLWinEditor::compileRun();
    case 4:
      return TKTLWinEditor::editRun(1);
    default:
      return kind - 1;
  }
}

TKTLGlobalEditor* globalEditorFind() { return global; }

void globalEditorFree() {
  TKTLGlobalEditor* editor = global;
  // Cleared before the delete, so a lookup made during destruction finds no editor.
  global = nullptr;
  delete editor;
}

TKTLGlobalEditor* globalEditorGet() {
  if (global || !appServerMode()) return global;
  auto* editor = new TKTLGlobalEditor;
  if (!editor->created()) {
    delete editor;
    msgBox(kLoadFailed.data());
    return nullptr;
  }
  global = editor;
  // A failed registration leaves the flag false and is tried again when an editor is next made.
  if (!exitAdded) exitAdded = exitProcAdd(globalEditorFree) == 0;
  return global;
}

bool globalEditorShow(const char* file, TKTLErrorsList* errors) {
  TKTLGlobalEditor* editor = globalEditorGet();
  if (!editor) return false;
  editor->reopen();
  bool shown = false;
  if (file && *file) {
    shown = editor->loadFile(file, 0);
  } else if (errors && !errors->empty()) {
    if (!editor->errors().empty()) editor->removeErrors();
    // The entries are copied into the editor's own list, so the caller's list is not what gets
    // attached.
    editor->errors() = *errors;
    editor->setErrors(&editor->errors());
    shown = editor->sendErrors();
  }
  if (!shown) shown = remoteOp(editor->binding(), kSedOpShow, 0, nullptr, nullptr, nullptr);
  editor->startManager();
  return shown;
}

int globalEditorCommand(int kind, const char* parameter, int flags) {
  TKTLGlobalEditor* editor = globalEditorFind();
  if (!editor) return -1;
  switch (kind) {
    case 1:
      // Bit 0 is inverted: flags 0 passes true, flags 1 passes false. The load's result does not
      // affect the answer.
      editor->loadFile(parameter, !(flags & 1));
      break;
    case 2:
      editor->saveAll();
      break;
    case 3:
      editor->reloadAll();
      break;
    default:
      break;
  }
  return 0;
}

void globalEditorSetRunProc(GlobalRunProc proc, void* user) {
  runProc = proc;
  runUser = user;
  // An editor that already exists took its copy on construction and has to be updated too.
  if (global) global->setRunProc(proc, user);
}
