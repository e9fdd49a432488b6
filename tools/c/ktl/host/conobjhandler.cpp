/*
 * Answers the messages of one script run and keeps its output files, its log and its counts of
 * open progress and wait levels. plainEntry receives a message, asks the caller's callback first,
 * then handle() by way of the inherited entry, then the host record, and stops at the first answer
 * that is not 0. Outputs form a stack: a run start pushes an entry or adds a use to the top one,
 * and a run end takes that back. The log is created when the first text for it arrives. The run
 * record's currentFile follows the stack through setCurrent.
 */
#include "ktl/host/conobjhandler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/apparams.h"
#include "core/cpcase.h"
#include "files/fsname.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinst.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsysfiles.h"
#include "money/cp866lit.h"
#include "process/process.h"
#include "textfile/unifile.h"
#include "ui/dialog/msgboxes.h"
#include "ui/edit/front/errlist.h"
#include "ui/engine/progress.h"
#include "ui/term/termwait.h"

namespace {

constexpr int32_t kErrBreak = 17;
constexpr int kRunBufferSize = 640;

// Stands in for a null callback, so that plainEntry can call callback_ untested; its 0 lets the
// message go on to handle().
int answerNothing(int, void*, HostRunRecord*) { return 0; }

std::string normalised(const char* name) {
  std::string dir, base, ext;
  fsSplitPath(name ? name : "", &dir, &base, &ext);
  std::string out = dir + base + ext;
  fsNormSlashes(out);
  return out;
}

// The buffer has 64 bytes beyond kHostNameSize for the message itself; snprintf cuts a longer name
// instead of running past the end.
void notOpened(const std::string& name) {
  static const char* const kNotOpened = cp866Stored<cp866Lit("Файл %s не открыт")>.data();
  char text[kHostNameSize + 64];
  std::snprintf(text, sizeof text, kNotOpened, name.c_str());
  msgBox(text);
}

// A null file or text is skipped, which lets callers pass currentOutput() straight in. The count
// written is not looked at; a caller that needs the outcome asks the file's error(), as
// kMsgErrPrint does.
void putText(TUniFile* file, const char* text) {
  if (file && text) file->write(text, int32_t(std::strlen(text)));
}

// The '>' of an argument text that stands before only blanks and then the
// end or '<': its offset, else npos.
size_t captureMark(const std::string& args) {
  // In "a>b >" the '>' at offset 1 is passed over because 'b' follows it; the search goes on to
  // offset 4, where the text ends, and answers 4.
  for (size_t at = args.find('>'); at != std::string::npos; at = args.find('>', at + 1)) {
    size_t next = at + 1;
    while (next < args.size() && (args[next] == ' ' || args[next] == '\t')) ++next;
    if (next == args.size() || args[next] == '<') return at;
  }
  return std::string::npos;
}

}  // namespace

std::unique_ptr<TUniFile> hostOpenRunFile(const std::string& name, bool append, int* err) {
  auto file = std::make_unique<TUniFile>(appParamTxtEncodeOut(), cpKtOem, ufEolCrLf);
  int error = 0;
  if (!file->open(name.c_str(), append ? ufAppend : ufWrite, false, 0, &error)) {
    // open may fail and leave error at 0. EIO then takes its place, so that a failure does not
    // reach setOutput's caller as error 0.
    if (err) *err = error ? error : EIO;
    return nullptr;
  }
  return file;
}

std::string hostErrorLineText(const ScriptErrRec* e) {
  static const char* const kNoLine = cp866Stored<cp866Lit("Ошибка: %s %s")>.data();
  static const char* const kAtLine = cp866Stored<cp866Lit("Ошибка %s строка %d[%d]: %s %s")>.data();
  static const char* const kBreakLine = cp866Stored<cp866Lit(" %s строка %d[%d]: %s %s")>.data();
  const char* errorText = ktlErrorText(e->code);
  const char* extra = e->text ? e->text : "";
  const int column = e->column == -1 ? 0 : e->column;
  const std::string file = normalised(e->module);
  int n = 0;
  // The three texts of variable length are counted in, so the 1024 bytes only have to hold the
  // fixed words and the two numbers.
  std::vector<char> text(1024 + file.size() + std::strlen(extra) + std::strlen(errorText));
  if (e->line == -1)
    n = std::snprintf(text.data(), text.size(), kNoLine, errorText, extra);
  else
    n = std::snprintf(text.data(), text.size(), e->code == kErrBreak ? kBreakLine : kAtLine,
                      file.c_str(), e->line, column, errorText, extra);
  return std::string(text.data(), size_t(n > 0 ? n : 0));
}

void hostFormatErrorLine(const ScriptErrRec* error, TUniFile* file) {
  if (!error || !file) return;
  putText(file, "\r\n");
  putText(file, hostErrorLineText(error).c_str());
  putText(file, "\r\n");
}

// Pointing the record at plainEntry puts the callback ahead of the inherited entry. The errors
// list becomes the first context_, which kMsgContextSwap may replace later.
TKTLConObjMsgHandler::TKTLConObjMsgHandler(HostMsgCallback callback, HostRunRecord* run,
                                           TKTLErrorsList* errors, tagTKTLMsgHandler* host)
    : callback_(callback ? callback : answerNothing), host_(host), run_(run), context_(errors) {
  record()->handler = plainEntry;
}

TKTLConObjMsgHandler::~TKTLConObjMsgHandler() = default;

// The caller gets the record, not the object, and does not delete it: the object frees itself on
// kMsgHandlerRemoved.
tagTKTLMsgHandler* conObjHandlerNew(HostMsgCallback callback, HostRunRecord* run,
                                    TKTLErrorsList* errors, tagTKTLMsgHandler* host) {
  auto* h = new (std::nothrow) TKTLConObjMsgHandler(callback, run, errors, host);
  return h ? h->record() : nullptr;
}

int TKTLConObjMsgHandler::plainEntry(tagTKTLMsgHandler* record, void* instance, int code,
                                     void* data) {
  auto* self = static_cast<TKTLConObjMsgHandler*>(fromRecord(record));
  if (!self) return 0;
  // A non-zero answer of the callback ends the message before the handler's own code sees it. A
  // callback must therefore leave 0 for codes such as kMsgHandlerRemoved, on which the object
  // frees itself.
  if (const int answer = self->callback_(code, data, self->run_)) return answer;
  // The object may be gone after its own answer (93).
  tagTKTLMsgHandler* host = self->host_;
  if (const int answer = entry(record, instance, code, data)) return answer;
  return host ? ktlMsgChainSend(host, instance, code, data) : 0;
}

TUniFile* TKTLConObjMsgHandler::currentOutput() const {
  return outputs_.empty() ? nullptr : outputs_.back()->file.get();
}

int32_t TKTLConObjMsgHandler::frontUses() const {
  return outputs_.empty() ? 0 : outputs_.back()->uses;
}

// Answers true at once when the log is open. After a failed open log_ stays null, so the next text
// for the log tries again.
bool TKTLConObjMsgHandler::openLog() {
  if (log_) return true;
  std::string name = run_ && run_->fileName ? run_->fileName : "";
  if (name.empty()) return false;
  hostOutputFileName(name);
  log_ = hostOpenRunFile(name, false, nullptr);
  if (!log_) notOpened(name);
  return log_ != nullptr;
}

void TKTLConObjMsgHandler::writeLog(const char* text, bool lineEnd) {
  if (!openLog()) return;
  putText(log_.get(), text);
  if (lineEnd) putText(log_.get(), "\r\n");
}

void TKTLConObjMsgHandler::writeOutput(const char* text, bool lineEnd) {
  TUniFile* out = currentOutput();
  putText(out, text);
  if (lineEnd) putText(out, "\n");
}

// The name is copied into the record's own buffer, so the string passed in may be short-lived.
// Names over 259 bytes are cut.
void TKTLConObjMsgHandler::setCurrent(const std::string& name) {
  if (!run_) return;
  std::snprintf(run_->nameBuffer, sizeof run_->nameBuffer, "%s", name.c_str());
  run_->currentFile = run_->nameBuffer;
}

void TKTLConObjMsgHandler::reportError(const ScriptErrRec* rec) {
  if (!rec) return;
  if (openLog()) hostFormatErrorLine(rec, log_.get());
  // Errors reach the script's own output only in debug break mode or for code 17; the log gets
  // them in either case.
  if (hostDebugBreakMode() || rec->code == kErrBreak) hostFormatErrorLine(rec, currentOutput());
  // The cast relies on context_ being a TKTLErrorsList or null, so whoever swaps in a context with
  // kMsgContextSwap must pass one of these.
  if (auto* errors = static_cast<TKTLErrorsList*>(context_)) {
    ErrorEntry e;
    e.code = rec->code;
    e.line = rec->line;
    e.column = rec->column == -1 ? 0 : rec->column;
    e.name = rec->module ? rec->module : "";
    e.message = ktlErrorText(rec->code);
    if (rec->text && *rec->text) e.message += std::string(" ") + rec->text;
    e.isFile = rec->flag != 0;
    errors->add(e);
  }
}

// Answers 0 when an output is ready and 1 when not; on failure no entry is pushed and currentFile
// stays as it was.
int TKTLConObjMsgHandler::openOutput() {
  if (!run_) return 1;
  // currentFile was stored with normalised slashes by setCurrent, so reportFile is normalised
  // before the two are compared.
  if (!outputs_.empty() && run_->reportFile && run_->currentFile &&
      cpStrICmp(normalised(run_->reportFile).c_str(), run_->currentFile, 0) == 0) {
    ++outputs_.back()->uses;
    return 0;
  }
  auto entry = std::unique_ptr<OutputEntry>(new (std::nothrow) OutputEntry);
  if (!entry) return 1;
  // Saved only when reportFile supplies the name. Without it currentFile itself names the output,
  // and closing has nothing to give back. The copy is needed because setCurrent overwrites
  // nameBuffer.
  if (run_->reportFile && run_->currentFile) entry->savedCurrent = run_->currentFile;
  const char* given = run_->reportFile ? run_->reportFile : run_->currentFile;
  std::string name = given ? given : "";
  fsNormSlashes(name);
  if (!name.empty()) entry->file = hostOpenRunFile(name, false, nullptr);
  if (!entry->file) {
    notOpened(name);
    return 1;
  }
  setCurrent(name);
  entry->name = name;
  entry->uses = 1;
  outputs_.push_back(std::move(entry));
  return 0;
}

// Two opens of the same report file make uses 2: the first close leaves 1 and only flushes, the
// second reaches 0, restores currentFile, closes the file and drops the entry.
void TKTLConObjMsgHandler::closeOutput() {
  if (!outputs_.empty()) {
    OutputEntry& front = *outputs_.back();
    if (--front.uses <= 0) {
      if (!front.savedCurrent.empty()) setCurrent(front.savedCurrent);
      if (front.file) front.file->closeFile();
      outputs_.pop_back();
    } else if (front.file) {
      front.file->flushBuffer();
    }
  }
  if (log_) log_->flushBuffer();
}

int TKTLConObjMsgHandler::setOutput(KtlOutputSwitch* req) {
  if (!req || outputs_.empty()) return 0;
  OutputEntry& front = *outputs_.back();
  const char* current = run_ && run_->currentFile ? run_->currentFile : "";
  // The previous name is handed back before anything can fail, so the caller has it even when no
  // switch takes place.
  if (req->previous && req->previousSize > 0)
    std::snprintf(req->previous, size_t(req->previousSize), "%s", current);
  std::string name = req->name ? req->name : front.name;
  fsNormSlashes(name);
  if (name == current) return 0;
  // Back to the run's own output it goes on after what the run wrote there.
  const bool append = req->append != 0 || !req->name;
  int error = 0;
  // The new file is opened before the old one is closed; if that fails, the script goes on writing
  // where it was and req->error tells why.
  std::unique_ptr<TUniFile> next = hostOpenRunFile(name, append, &error);
  if (!next) {
    req->error = error;
    return 0;
  }
  if (front.file) front.file->closeFile();
  front.file = std::move(next);
  // A borrowed pointer: the entry keeps the file, and the pointer ends with the next switch or the
  // close of the entry.
  req->file = front.file.get();
  setCurrent(name);
  return 1;
}

int TKTLConObjMsgHandler::runProgram(KtlRunReq* req) {
  if (!req || !req->program) return 0;
  std::string args = req->args ? req->args : "";
  // Cut to 639 characters before the search for the mark, so a '>' beyond that point does not
  // count.
  if (args.size() >= kRunBufferSize) args.resize(kRunBufferSize - 1);
  TUniFile* capture = nullptr;
  const size_t mark = captureMark(args);
  if (mark != std::string::npos) {
    args.erase(mark, 1);
    capture = currentOutput();
  }
  const int result =
      procRunCommand(req->program, args.c_str(), nullptr, nullptr, nullptr, -1, capture);
  req->result = result;
  return result;
}

// Only levels 1 to 3 have a progressEnd; deeper ones are just counted. Going from 5 to keep 1
// drops 5 and 4 silently, then calls progressEnd for 3 and 2.
void TKTLConObjMsgHandler::closeLevels(int32_t keep) {
  for (; progressLevels_ > keep; --progressLevels_)
    if (progressLevels_ <= 3) progressEnd();
}

int TKTLConObjMsgHandler::handle(void*, int code, void* data) {
  static const char* const kFromDictionary =
      cp866Stored<cp866Lit("Используется модуль из btrmac.ddf для %s")>.data();
  auto* words = static_cast<void**>(data);
  const bool debugBreak = hostDebugBreakMode() != 0;
  switch (code) {
    case kMsgCompileErrorList:
    case kMsgErrorPrinted:
      reportError(static_cast<const ScriptErrRec*>(data));
      return 0;
    case kMsgPrintSetup:
      if (data) {
        // The stream word is a C stream: the run's output is reached through
        // the print routine (82) instead.
        auto* setup = static_cast<KtlPrintSetup*>(data);
        setup->stream = nullptr;
        setup->output = nullptr;
      }
      // A new run starts from zero: the counts are dropped without closing anything, unlike at
      // kMsgRunFinished.
      progressLevels_ = actionLevels_ = 0;
      return 0;
    case kMsgRunFinished:
      closeLevels(0);
      for (; actionLevels_ > 0; --actionLevels_) waitEndQuiet();
      return 0;
    case kMsgModuleResult:
      writeOutput(static_cast<const char*>(data), true);
      return 0;
    case kMsgRunProgram:
      return runProgram(static_cast<KtlRunReq*>(data));
    case kMsgExitRequest:
      if (run_ && data) run_->exitState = *static_cast<const int32_t*>(data);
      return 0;
    case kMsgProgressInit:
      ++progressLevels_;
      return 0;
    case kMsgProgressUse:
      return progressLevels_ == 0 ? 1 : 0;
    case kMsgProgressRemove:
      // The 1 keeps an unmatched remove from the host and the count from going below zero;
      // kMsgActionEnd does the same for waits.
      if (progressLevels_ == 0) return 1;
      --progressLevels_;
      return 0;
    case kMsgSetOutput:
      return setOutput(static_cast<KtlOutputSwitch*>(data));
    case kMsgCmdArgs:
      if (data) static_cast<KtlCmdArgsReq*>(data)->text = run_ ? run_->arguments : nullptr;
      return 1;
    case kMsgPcodeNote:
      writeLog(static_cast<const char*>(data), true);
      if (debugBreak) writeOutput(static_cast<const char*>(data), true);
      return 0;
    case kMsgPrint: {
      TUniFile* out = currentOutput();
      // A missing output, a null text, a short write and a file error all answer -1.
      if (!out || !data) return -1;
      const char* text = static_cast<const char*>(data);
      const int32_t n = int32_t(std::strlen(text));
      return out->write(text, n) == n && !out->error() ? 0 : -1;
    }
    case kMsgBreakConfirmed:
      if (run_) run_->exitState = 3;
      return 1;
    case kMsgContextSwap:
      if (auto* swap = static_cast<KtlContextSwap*>(data)) {
        // The old context is handed back before it is replaced, so the caller can restore it with
        // a second swap.
        swap->previous = context_;
        context_ = swap->context;
      }
      return 0;
    case kMsgInstanceRun:
    case kMsgCachedRunStart:
      return openOutput();
    case kMsgInstanceDone:
      closeOutput();
      // The log ends with the instance. kMsgCachedRunEnd leaves it open, and closeOutput merely
      // flushes it there.
      if (log_) log_->closeFile();
      log_.reset();
      return 0;
    case kMsgErrPrint: {
      const char* text = data ? static_cast<const char*>(data) : "";
      if (debugBreak) writeOutput(text, true);
      if (!openLog()) return -1;
      putText(log_.get(), text);
      putText(log_.get(), "\r\n");
      return log_->error() ? -1 : 0;
    }
    case kMsgHasOutput:
      // Both answers are non-zero and so end the message here; the caller has to go by the sign.
      return currentOutput() ? -1 : 1;
    case kMsgCachedRunEnd:
      ktlClearErrors();
      closeOutput();
      return 0;
    case kMsgOutputFiles:
      if (auto* files = static_cast<KtlRunFiles*>(data)) {
        files->output = currentOutput();
        files->log = log_.get();
      }
      return 1;
    case kMsgDictionaryModule:
      // Written only when this message is what opens the log, so the note is its first line and is
      // not repeated while the log stays open.
      if (debugBreak && !log_ && openLog()) {
        char text[kHostNameSize + 80];
        std::snprintf(text, sizeof text, kFromDictionary,
                      data ? static_cast<const char*>(data) : "");
        putText(log_.get(), text);
        putText(log_.get(), "\r\n");
      }
      return 0;
    case kMsgActionBegin:
    case kMsgActionWait:
      ++actionLevels_;
      return 0;
    case kMsgActionEnd:
      if (actionLevels_ == 0) return 1;
      --actionLevels_;
      return 0;
    case kMsgProgressLevels:
      if (data) *static_cast<int32_t*>(data) = progressLevels_;
      return 0;
    case kMsgProgressTrim:
      // Null data and negative values both mean 0; a negative keep would drive the count below
      // zero and call progressEnd for levels that do not exist.
      closeLevels(data ? std::max(*static_cast<const int32_t*>(data), 0) : 0);
      return 0;
    case kMsgHandlerOf:
      if (words) words[0] = record();
      return 1;
    case kMsgHandlerRemoved:
      // No member may be touched after this. The 1 makes plainEntry return at once instead of
      // going on to the host.
      delete this;
      return 1;
    default:
      return 0;
  }
}
