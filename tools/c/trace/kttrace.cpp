#include "trace/kttrace.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "os/osmodule.h"

namespace {

// The library's exports, looked up by name each time they are needed.
typedef TraceObj* (*TraceInitFn)(const char*);
typedef void (*TraceReleaseFn)(TraceObj*);
typedef int (*AnaliseFn)(const char*);
typedef int (*IsEnableTraceFn)();
typedef void (*EnableTraceFn)(unsigned char);
typedef int (*SetLogFileFn)(const char*, const char*);

const char kTraceLibrary[] = "kttrace.dll";
const char kTraceSettings[] = "KTTrace.ini";
const char kTraceSource[] = "c\\traceinit";

void* traceModule = nullptr;
int traceRefs = 0;

// The loader looks beside this module, in KTEXEDIR and on the system path;
// of these only KTEXEDIR changes while a program runs.  Without the library
// every first channel (each recordset of a program that keeps none open)
// would search the disk again, some thirty system calls each time, so a
// load that failed is tried again only once KTEXEDIR names another place.
// Holds the KTEXEDIR of the last load when that load failed.
std::optional<std::string> failedExeDir;

void* loadLibrary() {
  const char* exeDir = std::getenv("KTEXEDIR");
  const std::string where = exeDir ? exeDir : "";
  if (failedExeDir == where) return nullptr;
  void* module = osModuleLoad(kTraceLibrary);
  if (module)
    failedExeDir.reset();
  else
    failedExeDir = where;
  return module;
}

template <typename Fn>
Fn traceEntry(const char* name) {
  return traceModule ? reinterpret_cast<Fn>(osModuleSymbol(traceModule, name)) : nullptr;
}

void dropReference() {
  if (traceRefs == 0) return;
  if (--traceRefs == 0) {
    osModuleFree(traceModule);
    traceModule = nullptr;
  }
}

int analise(const char* settingsFile) {
  auto fn = traceEntry<AnaliseFn>("Analise");
  return fn ? fn(settingsFile) : kTraceUnavailable;
}

void writeLine(TraceObj* obj, int line, const char* group, const char* op, const char* text) {
  char opText[48];
  std::snprintf(opText, sizeof opText, "%s(%016" PRIXPTR ")", op, reinterpret_cast<uintptr_t>(obj));
  obj->trace(obj, kTraceSource, line, group, opText, 4, "%s", text);
}

}  // namespace

TraceObj* KTTraceInit(const char* channel) {
  if (!channel || !*channel) return nullptr;
  if (traceRefs++ == 0) {
    traceModule = loadLibrary();
    if (!traceModule) {
      traceRefs = 0;
      return nullptr;
    }
  }
  if (analise(kTraceSettings) == kTraceUnavailable) {
    dropReference();
    return nullptr;
  }
  auto init = traceEntry<TraceInitFn>("TraceInit");
  TraceObj* obj = init ? init(channel) : nullptr;
  if (!obj) {
    dropReference();
    return nullptr;
  }
  writeLine(obj, 214, channel, "Init", "KTTraceInit()");
  return obj;
}

void KTTraceRelease(TraceObj* obj) {
  if (!obj || traceRefs == 0) return;
  writeLine(obj, 240, "", "Release", "KTTraceRelease()");
  if (auto release = traceEntry<TraceReleaseFn>("TraceRelease")) release(obj);
  dropReference();
}

int TraceIsEnabled() {
  auto fn = traceEntry<IsEnableTraceFn>("IsEnableTrace");
  return fn ? fn() : 0;
}

int TraceEnable(bool on) {
  auto enable = traceEntry<EnableTraceFn>("EnableTrace");
  if (!enable) return 0;
  enable(on);
  if (!on) return 1;
  int answer = analise(kTraceSettings);
  if (answer == kTraceUnavailable || answer == kTraceOff) enable(false);
  return answer;
}

int TraceAnaliseIni(const char* settingsFile) {
  return settingsFile ? analise(settingsFile) : kTraceUnavailable;
}

int TraceSetLogFile(const char* first, const char* logFile) {
  auto fn = traceEntry<SetLogFileFn>("SetLogFile");
  if (!fn || !logFile) return 0;
  fn(first, logFile);
  return 1;
}

void TraceUnload() { dropReference(); }
