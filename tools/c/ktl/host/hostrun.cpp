/*
 * Runs script modules inside named instances and compiles them or writes their compiled files. A
 * run enters through hostRunMacroFileIn, which settles the output file and whether the editor
 * takes over; hostRunInInstance then picks a held instance or makes a new one, and runProc loads
 * the module, initialises it and calls the entry. An instance still initialised afterwards can be
 * held for the next run under its name, until hostDoneCacheNow releases them all. The cache, the
 * held instances and the current run sit in one shared record without a lock, so calls must not
 * overlap between threads.
 */
#include "ktl/host/hostrun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ktl/ktlinst.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/app/editoropen.h"
#include "ui/dialog/msgboxes.h"
#include "ui/edit/front/conedit.h"
#include "ui/edit/front/errlist.h"
#include "ui/edit/print/edprint.h"
#include "ui/help/uisilent.h"
#include "ui/msg/msghandler.h"

namespace {

constexpr const char* kDefaultName = "Default";
constexpr int kEditorRunMode = 9;

// An instance the host keeps between runs: its run record, which its
// object handler serves.
struct HeldInstance {
  tagTKTLInstance* inst = nullptr;
  HostRunRecord run;
  // run.fileName and run.currentFile point into this string, so it must not be changed or moved
  // while the instance lives.
  std::string fileName;
};

struct RunValues {
  tagKTLCache* cache = nullptr;
  bool initialised = false;
  std::string defaultName;
  tagTKTLInstance* current = nullptr;
  HostRunRecord* currentRun = nullptr;
  int32_t defaultFlags = 0;
  // Each element is on the heap because the instance's handler keeps a pointer to its run record;
  // the address stays the same when the vector grows.
  std::vector<std::unique_ptr<HeldInstance>> held;
};

RunValues& rv() {
  static RunValues v;
  return v;
}

const KtlInstApi* api() { return ktlGetInstApi(); }

// The loaded module of a module or file name, in the current state.
ScriptModule* moduleNamed(const char* name) {
  char modName[kModuleNameMax + 1];
  ktlModuleNameOf(name ? name : "", modName);
  return ktlFindModule(modName);
}

const char* defaultName() {
  return rv().defaultName.empty() ? kDefaultName : rv().defaultName.c_str();
}

// The name cut to what an instance's name holds.
std::string instanceName(const char* name) {
  std::string n = name && *name ? name : defaultName();
  if (n.size() > size_t(kInstNameMax)) n.resize(kInstNameMax);
  return n;
}

// Does its work once, and again after hostDoneCacheNow has cleared the flag. Functions that need
// the cache call it first, so no separate start call is required.
void initHost() {
  RunValues& v = rv();
  if (v.initialised) return;
  v.cache = api()->createCache(kHostCacheCapacity);
  mainHost().initialised = 1;
  v.initialised = true;
}

// Answers just the request for the instance cache, by writing the pointer through the message; 0
// tells the sender that any other code was not handled.
int cacheCallback(void*, int code, void* message) {
  if (code != kMsgInstanceCache || !message) return 0;
  initHost();
  *static_cast<tagKTLCache**>(message) = rv().cache;
  return 1;
}

KtlInstHost* cacheHost() {
  static KtlInstHost host{cacheCallback, nullptr};
  return &host;
}

// Null means that the host does not hold the instance, even if the cache knows it.
// hostRunInInstance then makes a new one instead of running in it.
HeldInstance* heldOf(tagTKTLInstance* inst) {
  for (auto& h : rv().held)
    if (h->inst == inst) return h.get();
  return nullptr;
}

void notice(int32_t code, const char* module, const char* file, const std::string& name,
            int32_t result) {
  // The record and the name belong to this call, so a receiver that wants them later has to copy
  // them.
  HostRunNotice record{0, file, name.c_str(), result};
  MsgRecord msg(code, const_cast<char*>(module ? module : ""), reinterpret_cast<intptr_t>(&record));
  msgHandlerSend(msg, 0);
}

// The state of the instance current around a call into it.
struct InInstance {
  explicit InInstance(tagTKTLInstance* inst) : before(ktlSwitchState(inst->table->state(inst))) {}
  ~InInstance() { ktlSwitchState(before); }
  // A copy would switch the earlier state back a second time, possibly in the middle of another
  // scope.
  InInstance(const InInstance&) = delete;
  InInstance& operator=(const InInstance&) = delete;
  ScriptThreadState* before;
};

struct RunCtx {
  tagTKTLInstance* inst;
  HostRunRecord* run;
  const char* module;
  bool cached;
  int32_t flags;
  const HostEntry* entry;
  // True when the module was already loaded, or when loading or initialising it failed; it stays
  // false after a fresh load that ran. hostRunInInstance uses it to decide whether a new instance
  // is worth keeping.
  bool done = false;
};

// The handler of an instance made for a run: the object handler over the
// run record it keeps.
struct Making {
  HostMsgCallback callback;
  HostRunRecord* run;
  TKTLErrorsList* errors;
};
tagTKTLMsgHandler* makeHandler(void* argument, tagTKTLInstance*) {
  auto* m = static_cast<Making*>(argument);
  return conObjHandlerNew(m->callback, m->run, m->errors);
}

// Puts the module away by the run's flags.
void putAway(const RunCtx& c) {
  const KtlInstTable* t = c.inst->table;
  // kRunReload wins when both flags are set. With neither flag the module stays loaded for the
  // next run.
  if (c.flags & kRunReload)
    t->doneModule(c.inst, c.module);
  else if (c.flags & kRunNoKeep)
    t->unloadLast(c.inst);
}

// The module loaded (or found), initialised on demand and its entry run.
int32_t runProc(RunCtx& c) {
  const KtlInstTable* t = c.inst->table;
  // A held instance that has meanwhile been ended gives 0, and its module is not touched.
  if (c.cached && t->runState(c.inst) != kRunInitialised) return 0;
  if (!c.cached) {
    InInstance in(c.inst);
    // A new instance starts with no printed lines; the instance's state is made current first so
    // that the swap applies to it.
    ktlSwapPrintedLines(0);
  }
  if (t->isLoaded(c.inst, c.module)) {
    c.done = true;
    // A module already present skips keepOnDemand. With kRunReload it is also ended and forgotten
    // here, before initOnDemand below.
    if (c.flags & kRunReload) {
      t->doneModule(c.inst, c.module);
      t->forgetModule(c.inst, c.module);
    }
  } else if (!t->keepOnDemand(c.inst, c.module, (c.flags & kRunHidden) ? 1 : 0)) {
    c.done = true;
    return 0;
  }
  t->sendMessage(c.inst, kMsgRunModuleLoaded, const_cast<char*>(c.module));
  if (!t->initOnDemand(c.inst)) {
    c.done = true;
    // The flags are honoured after a failed initialisation too, so a module that was not to be
    // kept does not stay behind.
    putAway(c);
    return 0;
  }
  int32_t result = 0;
  // Paired with hostPopRow below; a return added between the two would leave the row pushed.
  hostPushRow();
  if (c.entry && c.entry->call) {
    InInstance in(c.inst);
    // moduleNamed searches the current state, so this has to come after the switch into the
    // instance. The earlier lookup module is put back before the state is left.
    void* before = ktlSwapLookupModule(moduleNamed(c.module));
    result = c.entry->call(c.run, c.entry->argument);
    ktlSwapLookupModule(before);
  } else {
    // Without an entry function the instance gets the default run message, whose 0 means success
    // and is turned into result 1.
    result = t->sendMessage(c.inst, kMsgRunDefault, nullptr) == 0 ? 1 : 0;
  }
  hostPopRow();
  putAway(c);
  return result;
}

void viewFile(const char* name) {
  if (name && *name) editorViewFile(name, 0);
}

void showRunResult(const char* output, const HostRunRecord* run, int32_t flags, bool error,
                   TKTLErrorsList* errors, const char* module) {
  const int32_t exitState = run ? run->exitState : 0;
  // Printing comes before the silent check, so a silent host still prints and just the viewing is
  // left out. Exit state 4 asks for printing even without a flag.
  if (((flags & (kRunNoKeep | kRunPrintOption)) || exitState == 4) && !error && output && *output)
    edPrintFile(output, (flags & kRunPrintOption) != 0);
  if (uiIsSilent()) return;
  const bool listed = (flags & kRunHidden) && errors && !errors->empty();
  if (flags & kRunReload) {
    // Exit state 3 shows the output even after errors. Otherwise an error under kRunReload falls
    // through to the log below.
    if (exitState == 3) {
      viewFile(output);
      return;
    }
    if (!error) {
      if (exitState == 2) {
        if (listed)
          editorOpenEx(module, nullptr, output, nullptr, nullptr, nullptr, nullptr, 0,
                       kEditorRunMode, 0, errors);
      } else {
        viewFile(output);
      }
      return;
    }
  }
  if (exitState == 3 || listed || !run || !run->fileName) return;
  // hostOutputFileName changes its argument, so it works on a copy and the run keeps its own file
  // name.
  std::string log = run->fileName;
  hostOutputFileName(log);
  viewFile(log.c_str());
}

}  // namespace

// The name points at the stored default or at a constant, so it is good until
// hostSetDefaultInstance changes the default. Both counters are reported as 0.
void hostCacheQuery(KtlCacheQuery* query) {
  if (!query) return;
  initHost();
  query->cache = rv().cache;
  query->counters[0] = query->counters[1] = 0;
  query->defaultName = defaultName();
}

tagTKTLMsgHandler* hostRecord() {
  initHost();
  return mainHostRecord();
}

void hostDoneCacheNow() {
  RunValues& v = rv();
  hostClearRows();
  // The host's own references first: each instance goes back to the cache,
  // whose end stops them; their run records live until then.
  std::vector<std::unique_ptr<HeldInstance>> held = std::move(v.held);
  // A moved-from vector has no guaranteed content. Clearing it makes sure that heldOf finds
  // nothing while the instances are being destroyed.
  v.held.clear();
  for (auto& h : held) api()->destroy(h->inst);
  if (v.cache) api()->destroyCache(v.cache);
  held.clear();
  v.cache = nullptr;
  // The next call that needs the cache will make a new one through initHost.
  v.initialised = false;
  mainHost().initialised = 0;
  hostCloseConsoleCount();
}

tagTKTLInstance* hostFindInstance(const char* name) {
  initHost();
  KtlCacheQuery query{};
  // The cache is asked for along the message chain instead of being taken from the shared values,
  // so a handler in the chain can supply it. If nobody answers, the zeroed query leaves the cache
  // null and no instance is found.
  ktlMsgChainSend(mainHostRecord(), nullptr, kMsgInstanceCache, &query);
  if (!query.cache) return nullptr;
  const std::string n = instanceName(name);
  return query.cache->table->find(query.cache, n.c_str());
}

// A name that finds no instance falls back to the current one. The instance's handler is then
// asked for by message; the cast relies on it being the kind that makeHandler creates.
HostRunRecord* hostInstanceRunRecord(const char* name) {
  tagTKTLInstance* inst = hostFindInstance(name);
  if (!inst) inst = rv().current;
  if (!inst) return nullptr;
  void* words[1] = {nullptr};
  inst->table->sendMessage(inst, kMsgHandlerOf, words);
  auto* handler = static_cast<TKTLConObjMsgHandler*>(
      TKTLObjMsgHandler::fromRecord(static_cast<tagTKTLMsgHandler*>(words[0])));
  return handler ? handler->runRecord() : nullptr;
}

// Being found is not enough: an instance the host does not hold, or one already ended, counts as
// inactive, and hostRunMacroFileIn then starts a new one.
bool hostIsInstanceActive(const char* name) {
  tagTKTLInstance* inst = hostFindInstance(name);
  return inst && heldOf(inst) && inst->table->runState(inst) == kRunInitialised;
}

bool hostCurrentInstanceActive() {
  tagTKTLInstance* inst = rv().current;
  return inst && inst->table->runState(inst) == kRunInitialised;
}

// Gives back the previous name so that the caller can restore it. Null or an empty name returns
// the host to "Default".
std::string hostSetDefaultInstance(const char* name) {
  return std::exchange(rv().defaultName, name ? name : "");
}

bool hostIsDefaultInstance(const char* name) {
  return !name || !*name || std::strcmp(name, defaultName()) == 0;
}

// The previous instance is returned so that nested runs can put it back when they end.
tagTKTLInstance* hostSetCurrentInstance(tagTKTLInstance* instance) {
  return std::exchange(rv().current, instance);
}
tagTKTLInstance* hostCurrentInstance() { return rv().current; }
HostRunRecord* hostRunRecord() { return rv().currentRun; }
HostRunRecord* hostSwapRunRecord(HostRunRecord* run) { return std::exchange(rv().currentRun, run); }
void hostSetDefaultRunFlags(int32_t flags) { rv().defaultFlags = flags; }
int32_t hostDefaultRunFlags() { return rv().defaultFlags; }

void hostResetInstance(const char* name) {
  // The default flags are cleared even when no such instance exists.
  if (hostIsDefaultInstance(name)) rv().defaultFlags = 0;
  tagTKTLInstance* inst = hostFindInstance(name);
  if (!inst) return;
  // Modules go one by one, the last first, until unloadLast reports nothing more; the instance is
  // ended after them.
  while (inst->table->unloadLast(inst)) {
  }
  if (inst->table->runState(inst) == kRunInitialised) inst->table->done(inst);
}

void hostCacheReturnAll() {
  initHost();
  if (rv().cache) rv().cache->table->giveAll(rv().cache);
}

void hostCacheDrop(tagTKTLInstance* instance) {
  initHost();
  if (rv().cache && instance) rv().cache->table->drop(rv().cache, instance);
}

// The argument carries the new setting in and the previous one out, so a second call with the same
// variable undoes the first: 0 passed to an enabled cache comes back as 1, and passing that 1
// enables it again.
bool hostSwapCacheEnabled(uint8_t* enabled) {
  initHost();
  tagKTLCache* cache = rv().cache;
  if (!cache || !enabled) return false;
  const int before = cache->table->setEnabled(cache, *enabled);
  *enabled = uint8_t(before);
  return true;
}

int32_t hostRunInInstance(const char* module, const char* outputFile, const char* instName,
                          const HostEntry& entry, HostMsgCallback callback, HostRunRecord* run,
                          bool useCache, int32_t flags, bool* done, TKTLErrorsList* errors,
                          std::string* outputName) {
  initHost();
  const std::string name = instanceName(instName);
  // Kept so that a run started from inside another run gives the outer one its record back at the
  // end.
  HostRunRecord* before = rv().currentRun;
  if (errors) errors->clear();
  notice(kRegistryRunBegin, module, outputFile, name, 0);
  // Default flags are added to those of the call; a caller cannot switch them off here.
  if (hostIsDefaultInstance(name.c_str())) flags |= rv().defaultFlags;
  int32_t result = 0;
  tagTKTLInstance* inst = useCache ? hostFindInstance(name.c_str()) : nullptr;
  HeldInstance* held = inst ? heldOf(inst) : nullptr;
  if (held) {
    rv().currentRun = &held->run;
    // The same record is sent before and after the run: first to bring in this run's error list,
    // then to put the earlier one back.
    KtlContextSwap swap{errors, nullptr};
    inst->table->sendMessage(inst, kMsgContextSwap, &swap);
    tagTKTLInstance* current = hostSetCurrentInstance(inst);
    // The outer record and the report file are exchanged, not just set, because the same instance
    // may already be in a run; both are put back below.
    HostRunRecord* outer = std::exchange(held->run.outerRecord, run);
    const char* report = std::exchange(held->run.reportFile, outputFile);
    held->run.result = 0;
    held->run.exitState = 0;
    // An answer other than 0 refuses the run. The result cleared above then stands, so the caller
    // gets 0 and not the value of the previous run.
    if (inst->table->sendMessage(inst, kMsgCachedRunStart, nullptr) == 0) {
      RunCtx c{inst, &held->run, module, true, flags, &entry};
      held->run.result = runProc(c);
      // Copied before the end message, which closes the run's output.
      if (outputName && held->run.currentFile) *outputName = held->run.currentFile;
      inst->table->sendMessage(inst, kMsgCachedRunEnd, nullptr);
    }
    result = held->run.result;
    // The caller may have passed the held record itself, which needs no copying.
    if (run && run != &held->run) {
      run->result = result;
      run->exitState = held->run.exitState;
    }
    held->run.outerRecord = outer;
    held->run.reportFile = report;
    hostSetCurrentInstance(current);
    inst->table->sendMessage(inst, kMsgContextSwap, &swap);
  } else {
    hostFillExtSlots();
    auto h = std::make_unique<HeldInstance>();
    h->fileName = outputFile ? outputFile : "";
    h->run.fileName = h->run.currentFile = h->fileName.c_str();
    std::snprintf(h->run.instanceName, sizeof h->run.instanceName, "%s", name.c_str());
    if (run) run->result = 0;
    rv().currentRun = &h->run;
    Making making{callback, &h->run, errors};
    // If this fails, the result stays 0 and the new record is freed, but the current run is still
    // restored and the end notice still goes out.
    inst = api()->create(name.c_str(), cacheHost(), makeHandler, &making);
    if (inst) {
      h->inst = inst;
      tagTKTLInstance* current = hostSetCurrentInstance(inst);
      RunCtx c{inst, &h->run, module, false, flags, &entry};
      h->run.result = runProc(c);
      if (outputName && h->run.currentFile) *outputName = h->run.currentFile;
      // The run's output is closed; the log stays open with the instance.
      inst->table->sendMessage(inst, kMsgCachedRunEnd, nullptr);
      result = h->run.result;
      if (run) {
        run->result = result;
        run->exitState = h->run.exitState;
      }
      hostSetCurrentInstance(current);
      if (done) *done = c.done;
      // Kept initialised for the next run under its name, unless the run
      // asked to be dropped or kept nothing.
      const bool drop = (c.done && !inst->table->isLoaded(inst, module)) || (flags & kRunNoKeep) ||
                        inst->table->runState(inst) != kRunInitialised;
      if (drop) {
        // Dropped from the cache first so that it cannot be found again, then ended, then
        // destroyed. The record goes last, at the end of the scope, because the handler points
        // into it.
        hostCacheDrop(inst);
        if (inst->table->runState(inst) == kRunInitialised) inst->table->done(inst);
        api()->destroy(inst);
      } else {
        // The instance now belongs to the host together with its record and file name, and
        // hostDoneCacheNow destroys it.
        rv().held.push_back(std::move(h));
      }
    }
  }
  rv().currentRun = before;
  mainHost().debuggerAttached = 0;
  notice(kRegistryRunEnd, module, outputFile, name, result);
  // A run in a held instance reports false, whatever runProc found out about the module.
  if (done && held) *done = false;
  return result;
}

uint8_t hostRunMacroFileIn(const char* module, const char* instName, const char* outputFile,
                           HostMsgCallback callback, const HostEntry& entry, HostRunRecord* run,
                           int32_t flags) {
  static const char* const kNoFile = cp866Stored<cp866Lit("Не указано имя файла отчета!")>.data();
  TKTLErrorsList errors;
  const std::string name = instanceName(instName);
  if (!(flags & kRunKeepBreak) && hostBreakReset()) brkClear();
  HostRunRecord own;
  if (!run) run = &own;
  // A silent host or a server has nobody at the editor, so it runs directly even with the option
  // set.
  const bool viaEditor = mainHost().runViaEditor && !uiIsSilent() && !hostServerMode();
  tagTKTLInstance* inst = hostFindInstance(name.c_str());
  if (hostIsInstanceActive(name.c_str())) {
    HeldInstance* held = heldOf(inst);
    // An active instance already has a file, so the name may be left out here; a new instance
    // below insists on one.
    if ((!outputFile || !*outputFile) && held->run.currentFile) outputFile = held->run.currentFile;
    // Copied, because the name may point into the held record, whose current file can change
    // during the run.
    const std::string file = outputFile ? outputFile : "";
    if (viaEditor) {
      editorOpenEx(module, nullptr, file.c_str(), name.c_str(), nullptr, nullptr, nullptr, 0,
                   kEditorRunMode, flags, &errors);
      return uint8_t(held->run.result);
    }
    held->run.exitState = 0;
    bool done = false;
    std::string written;
    hostRunInInstance(module, file.c_str(), name.c_str(), entry, callback, run, true, flags, &done,
                      &errors, &written);
    showRunResult(written.c_str(), &held->run, flags, !errors.empty(), &errors, module);
    return uint8_t(held->run.result);
  }
  run->result = 0;
  if (!outputFile || !*outputFile) {
    msgBox(kNoFile);
    return 0;
  }
  if (viaEditor) {
    editorOpenEx(module, nullptr, outputFile, name.c_str(), nullptr, nullptr, nullptr, 0,
                 kEditorRunMode, flags, &errors);
    return uint8_t(run->result);
  }
  bool done = false;
  std::string written;
  const std::string file = outputFile;
  // The display needs a record that names the output file. A copy carries it, so the caller's
  // record does not end up with a pointer to a local string; the exit state is filled in after the
  // run.
  HostRunRecord shown = *run;
  shown.fileName = file.c_str();
  hostRunInInstance(module, file.c_str(), name.c_str(), entry, callback, run, false, flags, &done,
                    &errors, &written);
  shown.exitState = run->exitState;
  // If the run left no current file name, the requested file is shown.
  showRunResult(written.empty() ? file.c_str() : written.c_str(), &shown, flags, !errors.empty(),
                &errors, module);
  // Just the low byte is returned: an entry result of 256 comes back as 0, while run->result has
  // the full value.
  return uint8_t(run->result);
}

int32_t hostRunReport(const char* module, const char* outputFile, int32_t flags,
                      const HostEntry& entry, HostRunRecord* run) {
  return hostRunMacroFileIn(module, nullptr, outputFile, nullptr, entry, run, flags);
}

// Runs in the default instance, whose default flags still apply although 0 is passed here. The
// collected errors are discarded and nothing is shown, so the caller learns the outcome from the
// result and the record.
int32_t hostRunSimple(const char* module, const char* outputFile, const HostEntry& entry,
                      HostMsgCallback callback, HostRunRecord* run, bool useCache) {
  TKTLErrorsList errors;
  return hostRunInInstance(module, outputFile, nullptr, entry, callback, run, useCache, 0, nullptr,
                           &errors, nullptr);
}

namespace {

// Generation inside the instance: the module loaded with the writing flag
// set, its compiled files written (unless only compiled), the module
// unloaded again.
int32_t generateIn(tagTKTLInstance* inst, const char* module, bool write) {
  const KtlInstTable* t = inst->table;
  int32_t result = 0;
  {
    InInstance in(inst);
    // The flag belongs to the instance's state and must be set before the module is loaded below.
    // It is cleared at the end whether or not the generation succeeded.
    ktlSetPcodeWriting(1);
  }
  if (t->keepModule(inst, module, 0)) {
    InInstance in(inst);
    if (ScriptModule* m = moduleNamed(module)) {
      result = 1;
      if (write) {
        // Marks the module for writing before the generator starts; without the write option,
        // finding the loaded module is already success.
        m->head.flags |= kSymWriteCompiled;
        auto* ctx = static_cast<PcodeCtx*>(ktlPcodeTarget());
        result = ctx && ktlPcodeGenerate(ctx) ? 1 : 0;
      }
    }
  }
  // The second condition catches a module that was loaded but whose generation failed.
  if (result || t->isLoaded(inst, module)) t->unloadLast(inst);
  InInstance in(inst);
  ktlSetPcodeWriting(0);
  return result;
}

}  // namespace

int32_t hostCompileIn(const char* module, const char* outputFile, TKTLErrorsList* errors) {
  initHost();
  if (errors) errors->clear();
  HostRunRecord run;
  const std::string file = outputFile ? outputFile : "";
  run.fileName = run.currentFile = file.c_str();
  uint8_t enabled = 0;
  // With the cache off, create cannot hand out a used instance. The setting is put back straight
  // after, before anything else can need the cache.
  const bool swapped = hostSwapCacheEnabled(&enabled);
  Making making{nullptr, &run, errors};
  tagTKTLInstance* inst = api()->create(nullptr, cacheHost(), makeHandler, &making);
  if (swapped) hostSwapCacheEnabled(&enabled);
  if (!inst) return 0;
  // The error count has to be read before the instance is destroyed. The answer is 1 when the
  // module was compiled without errors, else 0.
  const int32_t result = generateIn(inst, module, false) && inst->table->errorCount(inst) == 0;
  api()->destroy(inst);
  return result;
}

int32_t hostGenPcodeIn(const char* module, const char* outputFile, const char* instName,
                       HostMsgCallback callback, HostRunRecord* run, bool useCache, bool* error,
                       TKTLErrorsList* errors) {
  initHost();
  const std::string name = instanceName(instName);
  if (errors) errors->clear();
  int32_t result = 0;
  // Starts as true so that a refused start or an instance that could not be made is reported as an
  // error.
  bool failed = true;
  tagTKTLInstance* inst = useCache ? hostFindInstance(name.c_str()) : nullptr;
  HeldInstance* held = inst ? heldOf(inst) : nullptr;
  if (held) {
    KtlContextSwap swap{errors, nullptr};
    inst->table->sendMessage(inst, kMsgContextSwap, &swap);
    // The output file applies to this generation alone; the held instance gets its earlier report
    // file back below.
    const char* report = std::exchange(held->run.reportFile, outputFile);
    if (inst->table->sendMessage(inst, kMsgCachedRunStart, nullptr) == 0) {
      result = generateIn(inst, module, true);
      failed = inst->table->errorCount(inst) != 0 || !result;
      inst->table->sendMessage(inst, kMsgCachedRunEnd, nullptr);
    }
    held->run.reportFile = report;
    inst->table->sendMessage(inst, kMsgContextSwap, &swap);
  } else {
    hostFillExtSlots();
    HostRunRecord own;
    HostRunRecord* r = run ? run : &own;
    const std::string file = outputFile ? outputFile : "";
    r->fileName = r->currentFile = file.c_str();
    // A fresh instance of its own: the cache is off while it is made.
    uint8_t enabled = 0;
    const bool swapped = hostSwapCacheEnabled(&enabled);
    Making making{callback, r, errors};
    inst = api()->create(name.c_str(), cacheHost(), makeHandler, &making);
    if (swapped) hostSwapCacheEnabled(&enabled);
    if (inst) {
      result = generateIn(inst, module, true);
      failed = inst->table->errorCount(inst) != 0 || !result;
      api()->destroy(inst);
    }
    if (r == &own || !run) r->fileName = r->currentFile = nullptr;
  }
  if (error) *error = failed;
  return result;
}

uint8_t hostGenPcode(const char* module, const char* outputFile, const char* instName,
                     HostMsgCallback callback, HostRunRecord* run, int32_t flags) {
  static const char* const kOff = cp866Stored<cp866Lit("Генерация PCode отключена!")>.data();
  const int mode = mainHost().pcodeMode;
  // In modes 0 and 1 nothing is generated: the user gets the message and the caller gets 1.
  if (mode == 0 || mode == 1) {
    msgBox(kOff);
    return 1;
  }
  if (!(flags & kRunKeepBreak) && hostBreakReset()) brkClear();
  TKTLErrorsList errors;
  HostRunRecord own;
  if (!run) run = &own;
  bool error = false;
  const std::string file = outputFile ? outputFile : "";
  // An active instance of that name is used again; otherwise the generation gets a new one that is
  // destroyed afterwards.
  const int32_t result = hostGenPcodeIn(module, file.c_str(), instName, callback, run,
                                        hostIsInstanceActive(instName), &error, &errors);
  // The log: with flag 1 unless clean and exit state 2; else only after an
  // error, and not when flag 2 lists the errors; never while silent.
  const bool listed = (flags & kRunHidden) && !errors.empty();
  // With kRunReload, no error and exit state 0, the inner condition is false and the log is shown;
  // exit state 2 would hide it. Without that flag, a generation free of errors shows nothing.
  const bool show = (flags & kRunReload) ? !(!error && run->exitState == 2) : error && !listed;
  if (show && !uiIsSilent() && !file.empty()) {
    std::string log = file;
    hostOutputFileName(log);
    viewFile(log.c_str());
  }
  if (run == &own) run->fileName = run->currentFile = nullptr;
  return uint8_t(result);
}
