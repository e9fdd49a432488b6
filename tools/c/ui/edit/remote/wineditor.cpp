// The graphical and remote editor objects (wineditor.h).
#include "edit/remote/wineditor.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/codepage.h"
#include "core/cpbinding.h"
#include "data/files/termfiles.h"
#include "edit/print/edprint.h"
#include "edit/remote/designer.h"
#include "edit/remote/sedrequest.h"
#include "files/fsapi.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/waitwin.h"
#include "ui/hostseam.h"
#include "ui/menu/operparm.h"
#include "ui/term/conterm.h"

namespace {

// Runs a graphical editor as an object the program can wait on. editLoop puts the editor in modal
// state, loads a file or sends errors, and waits until a break key or the editor's closing ends
// it. TKTLRemoteEditor turns each action into a numbered operation, which remoteOp runs in this
// process or sends to the terminal. Commands come back through sedDispatch, directly or by
// sedAsyncRequest, and find their object in the list of live editors by its binding handle.
constexpr auto kRunning = cp866Lit("Выполняется программа");
constexpr auto kBreakHint = cp866Lit(" ~Ctrl-Break~ - Прервать");
constexpr const char* kAsyncTable = "EXTEDIT_ASYNC_TABLE";
constexpr int kKeyOperator = 770;
constexpr int kDebugStepInto = 2;
constexpr std::size_t kErrorTextStart = 512;

// The editor whose wait loop is innermost; each loop keeps the one before it in previousHead_ and
// puts it back at its end.
TKTLWinEditor* checkHead = nullptr;
bool checking = false;

std::vector<TKTLRemoteEditor*>& remoteEditors() {
  static std::vector<TKTLRemoteEditor*> list;
  return list;
}

// The console port's key-returning idle step while a wait loop runs.
int askBreakCheck() {
  // An idle step arriving while breakCheck is still at work answers 0, so one check cannot start
  // another.
  if (checking || !checkHead) return 0;
  checking = true;
  const int answer = checkHead->breakCheck();
  checking = false;
  return answer;
}

bool lowPcode() {
  const int mode = hostPcodeMode();
  return mode == 0 || mode == 1;
}

void joinList(TKTLRemoteEditor* editor) {
  auto& list = remoteEditors();
  // The first editor registers the handler for the terminal's requests, and leaveList drops it
  // with the last, so it is there exactly while the list has members.
  if (list.empty()) conTermRegisterAsync(kAsyncTable, sedAsyncRequest);
  list.push_back(editor);
}

void leaveList(TKTLRemoteEditor* editor) {
  auto& list = remoteEditors();
  const auto at = std::find(list.begin(), list.end(), editor);
  // An editor no longer in the list changes nothing, and cannot cause a second unregister.
  if (at == list.end()) return;
  list.erase(at);
  if (list.empty()) conTermUnregisterAsync(kAsyncTable);
}

TKTLRemoteEditor* boundEditor(int32_t binding) {
  for (TKTLRemoteEditor* editor : remoteEditors())
    if (editor->binding() == binding) return editor;
  return nullptr;
}

std::string oemText(std::string text) {
  if (cpMapperBound() && !text.empty()) cpAnsiToOem(text.data(), text.c_str());
  return text;
}

}  // namespace

int TKTLWinEditor::editLoop() {
  // The -1 here returns without endModal, as modal state was never entered; past this point every
  // path goes through endModal.
  if (!created_ || !beginModal()) return -1;
  bool shown = false;
  // Without a file name there must be errors to show. With one, the file must exist unless
  // creating it is allowed by either setting. If nothing could be shown the wait is skipped, since
  // the user would have nothing to close.
  if (!fileName_) {
    if (errors_ && !errors_->empty()) shown = sendErrors();
  } else if (fsAccess(fileName_, 0) == 0 || createIfMissing_ || (mode_ & kEditorModeCreate)) {
    shown = loadFile(fileName_, 0);
  }
  if (shown) waitLoop();
  endModal();
  return shown ? 0 : -1;
}

void TKTLWinEditor::waitLoop() {
  Panel* window = waitWinOpen(kRunning.data(), kBreakHint.data());
  // The old idle step is saved before the loop and restored after it, which lets wait loops nest:
  // the inner one hands control back to the outer one's check.
  previousCheck_ = conSetKeyIdleProc(askBreakCheck);
  previousHead_ = std::exchange(checkHead, this);
  for (;;) {
    // A key that keyFilter has used comes back as 0 and the loop goes on; the break key or a
    // negative key ends it.
    const int key = keyFilter(keyRead());
    if (key == kEdBreakKey || key < 0) break;
  }
  checkHead = previousHead_;
  conSetKeyIdleProc(previousCheck_);
  if (window) waitWinClose(window);
}

int TKTLWinEditor::breakCheck() {
  // The closed mark is tested first, so an editor that is already gone ends the wait without
  // asking for confirmation.
  if (closed_ || brkConfirm()) return kEdBreakKey;
  return previousCheck_ ? previousCheck_() : 0;
}

int TKTLWinEditor::keyFilter(int key) {
  if (key != kKeyOperator) return key;
  // The load flag is the lowest bit of the operator's number turned over: 0 gives 1, 1 gives 0 and
  // 2 gives 1.
  operEditorKey(
      conGetModFlags(), [this](const char* name) { loadFile(name, ~operParmNumber() & 1); },
      [this] { saveAll(); }, [this] { reloadAll(); });
  return 0;
}

int TKTLWinEditor::commandFilter(int code) {
  // Answers 0 for a command carried out here, and hands back any other code for the caller to deal
  // with.
  switch (code) {
    case 301:
      editRun(0);
      return 0;
    case 302:
      stepRun();
      return 0;
    case 303:
      compileRun();
      return 0;
    case 401:
      startDesigner();
      return 0;
    default:
      return code;
  }
}

// What a run left: its errors sent, else the output file printed (4, when
// printing applies), skipped (2) or shown.
void TKTLWinEditor::showOutput(int result, bool printable) {
  // Errors come before everything else: with any to send, the result code is not looked at and no
  // output is opened.
  if (errorsToSend()) {
    sendErrors();
    return;
  }
  if (result == 2) return;
  if (printable && result == 4)
    edPrintFile(outputFile_.c_str(), false);
  else
    editorViewFile(outputFile_.c_str(), 0);
}

int TKTLWinEditor::editRun(int flag) {
  const int result = execute(flag);
  showOutput(result, true);
  return result;
}

int TKTLWinEditor::stepRun() {
  const int old = hostSetDebugStepMode(kDebugStepInto);
  const int result = execute(0);
  // The earlier step mode returns before the output is shown, so only the run itself is stepped.
  hostSetDebugStepMode(old);
  showOutput(result, true);
  return result;
}

int TKTLWinEditor::compileRun() {
  // In P-code modes 0 and 1 there is no compile step: 0 is answered and no output is shown. The
  // constructor turns the menu's compile item off by the same test.
  if (lowPcode()) return 0;
  const int result = compile();
  showOutput(result, false);
  return result;
}

bool TKTLWinEditor::startDesigner() { return designerStart(); }

TKTLRemoteEditor::TKTLRemoteEditor() {
  // Joined before the create request, so the handler for the terminal's requests is in place when
  // the binding comes to life.
  joinList(this);
  int32_t flags = lowPcode() ? kSedCompileOff : 0;
  if (!termAttached()) flags |= kSedNoRemoteTerminal;
  SedAnswer answer;
  if (remoteOp(kSedNoBinding, kSedOpCreate, flags, nullptr, nullptr, &answer)) {
    binding_ = answer.handle;
    created_ = true;
  } else {
    // Leaves the list at once, because the destructor returns early for an editor that was never
    // created.
    leaveList(this);
  }
}

TKTLRemoteEditor::~TKTLRemoteEditor() {
  if (!created_) return;
  // Out of the list before the free request, so a command or notice sent while the library closes
  // finds no editor and sedDispatch answers -1.
  leaveList(this);
  remoteOp(binding_, kSedOpFree, 0, nullptr, nullptr, nullptr);
}

const char* TKTLRemoteEditor::currentFileName() {
  // A name set by sedDispatch for the length of a run wins, without asking the editor. Otherwise
  // the answer is kept in askedName_, and the returned pointer holds only until the next such call
  // changes it.
  if (!currentName_.empty()) return currentName_.c_str();
  SedAnswer answer;
  if (!remoteOp(binding_, kSedOpCurrentFile, 0, nullptr, nullptr, &answer) || answer.text.empty())
    return nullptr;
  askedName_ = answer.text;
  return askedName_.c_str();
}

bool TKTLRemoteEditor::beginModal() {
  return remoteOp(binding_, kSedOpBeginModal, 0, nullptr, nullptr, nullptr);
}

bool TKTLRemoteEditor::endModal() {
  return remoteOp(binding_, kSedOpEndModal, 0, nullptr, nullptr, nullptr);
}

bool TKTLRemoteEditor::loadFile(const char* name, int flag) {
  return remoteOp(binding_, kSedOpLoadFile, flag, name, nullptr, nullptr);
}

bool TKTLRemoteEditor::saveAll() {
  return remoteOp(binding_, kSedOpSaveAll, 0, nullptr, nullptr, nullptr);
}

bool TKTLRemoteEditor::reloadAll() {
  return remoteOp(binding_, kSedOpReloadAll, 0, nullptr, nullptr, nullptr);
}

bool TKTLRemoteEditor::removeErrors() {
  return remoteOp(binding_, kSedOpRemoveErrors, 0, nullptr, nullptr, nullptr);
}

bool TKTLRemoteEditor::sendErrors() {
  if (errors_) {
    std::string text;
    text.reserve(kErrorTextStart);
    for (const ErrorEntry* e = errors_->first(); e; e = errors_->next()) {
      text.assign(hostErrorText(e->code));
      text += ' ';
      text += e->message;
      const int32_t place = static_cast<int32_t>(static_cast<uint32_t>(e->line) << 16 |
                                                 (static_cast<uint32_t>(e->column) & 0xFFFF));
      remoteOp(binding_, kSedOpAddError, place, oemText(e->name).c_str(), oemText(text).c_str(),
               nullptr);
    }
    // The walk moves the list's own cursor, so it is set back for the next reader.
    errors_->rewind();
  }
  // The answer is that of showing the errors; a single error that could not be added does not
  // change it.
  return remoteOp(binding_, kSedOpShowErrors, 0, nullptr, nullptr, nullptr);
}

TKTLRemoteEditor* remoteEditorNew() {
  auto* editor = new TKTLRemoteEditor;
  // A constructor cannot answer failure, so the created mark is tested here and callers get either
  // a working editor or null.
  if (editor->created()) return editor;
  delete editor;
  return nullptr;
}

bool remoteOp(int32_t binding, int op, int32_t argument, const char* text, const char* text2,
              SedAnswer* answer) {
  // Both ways take the same operation numbers and fill the same answer, so callers need not know
  // where the library runs. In a request the handle travels as unsigned: -1 for a create becomes
  // 0xFFFFFFFF.
  if (termDirectCallMode()) return sedOp(binding, op, argument, text, text2, answer);
  std::string reply;
  return edTermRequest(kSedRequestProc,
                       sedRequestBody(op, argument, static_cast<uint32_t>(binding), text, text2),
                       &reply) &&
         sedReplyParse(op, reply.data(), reply.size(), answer);
}

int sedDispatch(int32_t binding, int op, const char* text) {
  TKTLRemoteEditor* editor = boundEditor(binding);
  // Answers -1 for a handle no editor is bound to and for an unknown operation; 0 says the
  // operation was carried out, not that the run succeeded.
  if (!editor) return -1;
  auto withName = [&](auto run) {
    // The name is given to the editor only around the run, so currentFileName answers with the
    // file the command came from.
    editor->setCurrentName(text);
    run();
    editor->setCurrentName(nullptr);
  };
  switch (op) {
    case kEdOpEditRun:
      withName([&] { editor->editRun(0); });
      return 0;
    case kEdOpStepRun:
      withName([&] { editor->stepRun(); });
      return 0;
    case kEdOpCompileRun:
      withName([&] { editor->compileRun(); });
      return 0;
    case kEdOpEditRunFlag:
      withName([&] { editor->editRun(1); });
      return 0;
    case kEdOpDesignerStart:
      designerStart();
      return 0;
    case kEdOpDesignerSend:
      designerSend(text ? text : "");
      return 0;
    case kEdOpMarkClosed:
      editor->markClosed();
      return 0;
    default:
      return -1;
  }
}

void sedAsyncRequest(int32_t, const void* body, std::size_t size, void* reply) {
  SedRequest request;
  // Stays -1 when the body cannot be parsed, so the terminal gets the same answer as for an
  // unknown binding.
  int32_t answer = -1;
  if (sedRequestParse(body, size, &request)) {
    const CodePageId cp = cpGetCurrent();
    // The designer's line goes on unconverted; other texts are converted unless the program
    // already works in one of the two ANSI pages.
    if (request.op != kEdOpDesignerSend && cp != cpKtAnsi && cp != cpLcAnsi &&
        !request.text.empty())
      cpOemToAnsi(request.text.data(), request.text.c_str());
    answer = sedDispatch(static_cast<int32_t>(request.handle), request.op, request.text.c_str());
  }
  // A reply buffer, when given, must have room for 4 bytes.
  if (reply) sedPutI32(static_cast<unsigned char*>(reply), answer);
}
