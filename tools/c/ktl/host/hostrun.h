// Report and macro runs of the console host, in named instances of the
// host's instance cache (capacity 6, the default name "Default", names cut
// to the 31 characters an instance's name holds), and P-code generation
// through the same machinery.
//
// An instance made for a run joins the cache under its name and, unless
// the run asks to be dropped (its initialisation failed, or flag 4 keeps
// nothing), the host keeps it initialised with its modules: the next run
// under that name is a cached run.  A cached run is bracketed by 95 (the
// handler takes the run's errors list), 117 (the run only when it answers
// 0) and 118; a run in a new instance fills the extension slots first.
// Around every run 500 and 502 go to the message-handler registry.
//
// Run flags: 1 the module is reloaded (its initialisation forgotten) for
// every run; 2 the run's definitions stay hidden; 4 the module is loaded
// for the run only; 8 is passed to printing; 0x10 keeps a pending
// Ctrl-Break (else it is cleared when the host's breakReset is on).
//
// The run inside the instance: the module is loaded (or found loaded),
// 119 is sent, the bodies run on demand, the bottom row is saved, the
// entry callback runs with the instance's run record (else message 22:
// result 1 when it answers 0), the row comes back, and the module is put
// away by the flags.  The result display follows: printing (flags 4 or 8,
// or exit state 4, without error), then, unless screen output is off, the
// output or the log in the editor's view or the report with its errors in
// the editor (mode 9).  A missing module, one that fails to compile or to
// initialise, or an instance that cannot be made gives result 0 and the
// log by the display rule; no half-made instance stays in the cache.
//
// hostGenPcode refuses with "Генерация PCode отключена!" (answer 1) in
// P-code modes 0 and 1; otherwise the module is loaded with the writing
// flag set and its compiled files generated (nothing in mode 4, which
// answers 1004 to 72), the log shown by the generation's display rule.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ktl/host/conobjhandler.h"

struct tagTKTLInstance;
struct tagKTLCache;

inline constexpr int32_t kRunReload = 0x1;
inline constexpr int32_t kRunHidden = 0x2;
inline constexpr int32_t kRunNoKeep = 0x4;
inline constexpr int32_t kRunPrintOption = 0x8;
inline constexpr int32_t kRunKeepBreak = 0x10;
inline constexpr int kHostCacheCapacity = 6;
inline constexpr int kMsgRunDefault = 22;
inline constexpr int kMsgRunModuleLoaded = 119;
inline constexpr int32_t kRegistryRunBegin = 500;
inline constexpr int32_t kRegistryRunEnd = 502;

// Data of 94: the cache, its two counters and the default instance name.
struct KtlCacheQuery {
  tagKTLCache* cache;
  int32_t counters[2];
  const char* defaultName;
};
// The record of 500 and 502.
struct HostRunNotice {
  int32_t zero;
  const char* outputFile;
  const char* instanceName;
  int32_t result;
};

// The entry callback: called in the instance with its run record.
using HostEntryFn = int (*)(HostRunRecord* run, void* argument);
struct HostEntry {
  HostEntryFn call = nullptr;
  void* argument = nullptr;
};

tagTKTLMsgHandler* hostRecord();
// The answer of 94 (the cache made on first use).
void hostCacheQuery(KtlCacheQuery* query);
void hostDoneCacheNow();
tagTKTLInstance* hostFindInstance(const char* name);
HostRunRecord* hostInstanceRunRecord(const char* name);
bool hostIsInstanceActive(const char* name);
bool hostCurrentInstanceActive();
std::string hostSetDefaultInstance(const char* name);
bool hostIsDefaultInstance(const char* name);
tagTKTLInstance* hostSetCurrentInstance(tagTKTLInstance* instance);
tagTKTLInstance* hostCurrentInstance();
HostRunRecord* hostRunRecord();
HostRunRecord* hostSwapRunRecord(HostRunRecord* run);
void hostSetDefaultRunFlags(int32_t flags);
int32_t hostDefaultRunFlags();
void hostResetInstance(const char* name);
void hostCacheReturnAll();
void hostCacheDrop(tagTKTLInstance* instance);
bool hostSwapCacheEnabled(uint8_t* enabled);

int32_t hostRunInInstance(const char* module, const char* outputFile, const char* instanceName,
                          const HostEntry& entry, HostMsgCallback callback, HostRunRecord* run,
                          bool useCache, int32_t flags, bool* done, TKTLErrorsList* errors,
                          std::string* outputName);
uint8_t hostRunMacroFileIn(const char* module, const char* instanceName, const char* outputFile,
                           HostMsgCallback callback, const HostEntry& entry, HostRunRecord* run,
                           int32_t flags);
int32_t hostRunReport(const char* module, const char* outputFile, int32_t flags,
                      const HostEntry& entry, HostRunRecord* run);
int32_t hostRunSimple(const char* module, const char* outputFile, const HostEntry& entry,
                      HostMsgCallback callback, HostRunRecord* run, bool useCache);
int32_t hostGenPcodeIn(const char* module, const char* outputFile, const char* instanceName,
                       HostMsgCallback callback, HostRunRecord* run, bool useCache, bool* error,
                       TKTLErrorsList* errors);
// Compiles the module in an instance of its own (the errors to the list
// and the log): 1 when it compiled.
int32_t hostCompileIn(const char* module, const char* outputFile, TKTLErrorsList* errors);

// The script side of the console's seams (the record browser's calls and
// the editor's tag extractor).
void* hostScriptFindProc(void* module, const char* name);
void* hostScriptArrayNew(int32_t count);
void hostScriptArraySet(void* array, int32_t index, int32_t value);
bool hostScriptCallProc(void* proc, void* array, int32_t* result);
bool hostScriptTags(const char* file, std::FILE* out);

uint8_t hostGenPcode(const char* module, const char* outputFile, const char* instanceName,
                     HostMsgCallback callback, HostRunRecord* run, int32_t flags);
