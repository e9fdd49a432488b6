// Diagnostic listings of the "system" module.
#include "ktl/ktllisting.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktlcall.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

// Turns the interpreter's live data into text lines: an object's properties, the cells of a frame,
// the globals and symbols of the modules. A built-in takes its arguments from its own frame, walks
// a ring list or the chain of frames, and hands finished lines ending in CR LF to the state's
// output callback or to the host. Values become text in the work buffer all code of the state
// shares, so a value's text is copied out before the next one is made, and the stack report puts
// the buffer's start back afterwards.
constexpr size_t kPropTextMax = 300;
constexpr size_t kValueTextMax = 40;
constexpr size_t kSavedWorkBytes = 100;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures, the second writes into a string of that size. The
// first pass uses up args, so the second needs its own copy.
std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  // The extra byte is the terminator, which lands on the string's own closing zero.
  if (n > 0) std::vsnprintf(out.data(), size_t(n) + 1, fmt, again);
  va_end(again);
  return out;
}

void toOutput(const std::string& line) {
  ScriptThreadState* st = ktlThreadState();
  // Without an output callback the line is dropped.
  if (st && st->output) st->output(line.c_str());
}

// The text form of a copy of the cell (the cell stays as it is), cut.
std::string valueText(const ScriptValue* cell, size_t max) {
  if (!cell) return "";
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(cell, &copy);
  ScriptTextFormat fmt{0, 0, 0, 4, 0, 0};
  ktlValToText(&copy, &fmt);
  ktlValClear(&copy);
  // The text is read after the copy is cleared, so clearing a value must leave the work buffer
  // alone.
  const char* text = ktlWorkBuf();
  return std::string(text ? text : "").substr(0, max);
}

// Gives "" rather than null, since the result goes straight to a %s.
const char* typeName(const ScriptValue* cell) {
  const ScriptTypeInfo* info = cell ? ktlTypeInfo(cell) : nullptr;
  return info && info->name ? info->name : "";
}

const char* nameOr(const char* name) { return name && *name ? name : "noname"; }

std::string dashLine() { return std::string(69, '-') + "\r\n"; }

std::string filesHeader() { return format("%-20s | %-10s | File name\r\n", "Module name", "Type"); }

const char* moduleKind(const ScriptModule* m) {
  switch (m->moduleType) {
    case 0:
      return "MAC";
    case 1:
      return "KTM";
    case 2:
      return "DLM";
    default:
      return "Internal";
  }
}

std::string moduleLine(const ScriptModule* m) {
  std::string line = format("%-20s | %-10s | ", m->head.name, moduleKind(m));
  const char* file = m->fileName ? m->fileName : "";
  // Extension modules return here, so their line carries the path alone and no dictionary note.
  if (m->moduleType == 2) return line + format("%s\r\n", file);
  return line + format("%s %s\r\n", file, m->fromDictionary ? "from btrmac.ddf" : "");
}

template <class Visit>
void forEachModule(Visit visit) {
  RingList* modules = ktlModuleList(ktlThreadState());
  if (!modules) return;
  // The step to the next module reads the one just visited, so a visitor must not remove it from
  // the list.
  for (auto* m = static_cast<ScriptModule*>(ringFirst(modules)); m;
       m = static_cast<ScriptModule*>(ringNext(modules, m)))
    visit(m);
}

template <class Visit>
void forEachSymbol(RingList* list, Visit visit) {
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
       s = static_cast<ScriptSymbol*>(ringNext(list, s)))
    visit(s);
}

// A built-in runs in a frame of its own; the script that called it is the parent.
ScriptFrame* callerFrame() {
  ScriptFrame* f = ktlCurFrame(ktlThreadState());
  return f ? f->parent : nullptr;
}

// The block of one frame: its procedure's name and count, then its
// parameters and locals in declaration order.
std::vector<std::string> frameBlock(ScriptFrame* f) {
  // A null frame still gives a heading, "noname" with 0 locals; vars stays empty then, so f is not
  // read below.
  const ScriptSymbol* proc = f ? f->procedure : nullptr;
  std::vector<const ScriptSymbol*> vars;
  ScriptScopePart* p =
      proc && proc->kind != kSymModule ? ktlScopePart(const_cast<ScriptSymbol*>(proc)) : nullptr;
  if (p) {
    forEachSymbol(&p->parameters, [&](const ScriptSymbol* s) { vars.push_back(s); });
    std::vector<const ScriptSymbol*> locals;
    forEachSymbol(&p->locals, [&](const ScriptSymbol* s) {
      // The list can hold symbols other than variables; those have no cell to show.
      if (s->kind == kSymLocalVar) locals.push_back(s);
    });
    // Locals are appended in reverse: a list running c, b, a is shown as a, b, c after the
    // parameters.
    vars.insert(vars.end(), locals.rbegin(), locals.rend());
  }
  std::vector<std::string> lines;
  lines.push_back(format("==> %-20s  Locals Number %d\r\n",
                         nameOr(proc ? proc->displayName : nullptr), int(vars.size())));
  for (const ScriptSymbol* s : vars) {
    // Slots of parameters and locals alike count in cells from argTop.
    const ScriptValue* cell = f->argTop + s->slot;
    lines.push_back(format("  %-25s: %-10s: %s\r\n", nameOr(s->displayName), typeName(cell),
                           valueText(cell, kValueTextMax).c_str()));
  }
  return lines;
}

void toHost(int code, const std::string& line) {
  // The host gets a pointer into the caller's string, which it must not keep after the call.
  ktlHostMsg(code, const_cast<char*>(line.c_str()));
}

ScriptValue* arg(int32_t i) {
  ScriptValue* cell = nullptr;
  ktlGetParm(i, &cell);
  return cell;
}

const char* textArg(int32_t i) {
  const ScriptValue* cell = arg(i);
  // Null stands for both a wrong type and a null text; callers treat it as a name not found.
  return cell->type == kValString && cell->s ? cell->s : nullptr;
}

void setBool(bool v) {
  const uint8_t b = v ? 1 : 0;
  ktlSetRetVal(kValBool, &b);
}

ScriptModule* moduleOf(ScriptSymbol* s) {
  while (s && s->kind != kSymModule) s = s->owner;
  // The cast relies on a module beginning with its symbol head. A chain of owners without a module
  // ends in null.
  return reinterpret_cast<ScriptModule*>(s);
}

}  // namespace

void ktlBiPrintProps() {
  ScriptValue* cell = arg(0);
  void* object = cell->type == kValObject ? cell->p : nullptr;
  const ExtObjTable* t = ktlObjTable(object);
  if (!t) return;
  KtlMemberCounts counts{};
  // An object that cannot answer, or answers -1, is listed with 0 properties; the heading is still
  // printed.
  const bool answers =
      ktlObjHas(t, 17, t->message) && t->message(object, kObjMsgMemberCounts, &counts) != -1;
  const int32_t n = answers ? counts.propertyGroup : 0;
  const char* className = ktlObjHas(t, 11, t->className) ? t->className(object) : nullptr;
  toOutput(format("-- Props for %s,  Number %d\r\n", className ? className : "", int(n)));
  for (int32_t i = 0; i < n; ++i) {
    KtlMemberInfo info{};
    info.index = i;
    // A refused property is skipped, though the number in the heading still counts it.
    if (t->message(object, kObjMsgPropertyInfo, &info) == -1) continue;
    ScriptValue value;
    ktlValInit(&value);
    if (ktlObjHas(t, 6, t->getPropById)) t->getPropById(object, info.id, &value);
    toOutput(format("  %-25s: %-10s: %s\r\n", info.name ? info.name : "", typeName(&value),
                    valueText(&value, kPropTextMax).c_str()));
    ktlValClear(&value);
  }
}

void ktlBiPrintLocs() {
  for (const std::string& line : frameBlock(callerFrame())) toHost(kMsgPrint, line);
}

void ktlPrintStackReport(int code) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->running) return;
  char saved[kSavedWorkBytes] = {};
  char* work = ktlWorkBuf();
  // At most 100 bytes are kept, fewer for a smaller buffer: a capacity of 64 keeps 64, and a
  // negative one counts as 0.
  const size_t keep =
      work ? std::min(kSavedWorkBytes, size_t(std::max<int32_t>(st->workBufCapacity, 0))) : 0;
  if (keep) std::memcpy(saved, work, keep);
  ++st->printStackNesting;
  toHost(code, "****** Begin Call Stack Report ******\r\n");
  for (ScriptFrame* f = ktlCurFrame(st); f; f = f->parent)
    for (const std::string& line : frameBlock(f)) toHost(code, line);
  toHost(code, "****** End Call Stack Report ******\r\n");
  --st->printStackNesting;
  // If formatting replaced the buffer, the old pointer is stale and nothing is put back.
  if (keep && ktlWorkBuf() == work) std::memcpy(work, saved, keep);
}

// From the caller's frame: PrintStack's own frame is no part of it.
void ktlBiPrintStack() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  void* own = st->currentFrame;
  // The current frame is moved only for the report; without a caller the report starts at the
  // built-in's own frame.
  if (ScriptFrame* caller = callerFrame()) st->currentFrame = caller;
  ktlPrintStackReport(kMsgPrint);
  st->currentFrame = own;
}

void ktlBiPrintGlobs() {
  // Lines are gathered first because the heading needs their number.
  std::vector<std::string> lines;
  forEachModule([&](ScriptModule* m) {
    forEachSymbol(&m->globals, [&](ScriptSymbol* s) {
      if (s->kind != kSymGlobalVar || (s->flags & kSymPredefined)) return;
      const ScriptValue* cell = ktlGlobalCell(s);
      lines.push_back(format("  %-25s: %-20s: %-10s: %s\r\n", nameOr(s->displayName), m->head.name,
                             typeName(cell), valueText(cell, kValueTextMax).c_str()));
    });
  });
  toOutput(format("-- Globals,  Number %d\r\n", int(lines.size())));
  for (const std::string& line : lines) toOutput(line);
}

void ktlBiPrintFiles() {
  toOutput(dashLine());
  toOutput(filesHeader());
  toOutput(dashLine());
  forEachModule([](ScriptModule* m) { toOutput(moduleLine(m)); });
  toOutput(dashLine());
}

void ktlBiPrintModule() {
  const char* name = textArg(0);
  const ScriptValue* aliasArg = arg(1);
  // Any second argument but a boolean TRUE selects the stored names.
  const bool aliases = aliasArg->type == kValBool && aliasArg->bytes[0];
  ScriptModule* m = name ? ktlFindModule(name) : nullptr;
  if (!m) return setBool(false);
  toOutput(filesHeader());
  toOutput(moduleLine(m));
  toOutput(dashLine());
  toOutput("Module contents:\r\n");
  forEachSymbol(&m->globals, [&](ScriptSymbol* s) {
    const char* shown = aliases && s->displayName && *s->displayName ? s->displayName : s->name;
    switch (s->kind) {
      case kSymGlobalVar:
        toOutput(format("%s  %s\r\n", s->flags & kSymConstant ? "Constant:" : "Variable:", shown));
        break;
      case kSymProcedure:
        toOutput(format("Procedure: %s\r\n", shown));
        break;
      case kSymClass:
      case kSymExtClass:
        toOutput(format("Class:     %s\r\n", shown));
        break;
      default:
        break;
    }
  });
  toOutput(dashLine());
  setBool(true);
}

void ktlBiPrintSymModule() {
  const char* name = textArg(0);
  ScriptFrame* caller = callerFrame();
  // The search starts from the caller's procedure, so the name means what it means there.
  ScriptSymbol* scope = caller ? caller->procedure : nullptr;
  ScriptSymbol* s = nullptr;
  if (name) {
    // Upper-cased in a copy, which leaves the script's argument as it was.
    std::string upper = name;
    ktlStrUpr(upper.data());
    s = ktlFindSymbolEx(upper.c_str(), scope, false, nullptr);
  }
  ScriptModule* m = moduleOf(s);
  if (!s || !m) return setBool(false);
  toOutput(dashLine());
  toOutput(format("Symbol name:  %s\r\n", s->name));
  toOutput(format("Symbol type:  %s\r\n", ktlSymKindText(s->kind)));
  toOutput("Module information:\r\n");
  toOutput(filesHeader());
  toOutput(moduleLine(m));
  toOutput(dashLine());
  setBool(true);
}
