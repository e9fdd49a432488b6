// The module loader: the import chain, the choice of a module's origin and
// the compilation of sources inside each other.
#include "ktl/ktlload.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "files/fsname.h"
#include "ktl/ktlcompile.h"
#include "ktl/ktlddf.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextlib.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"
#include "textfile/unifileapi.h"

namespace {

// Brings in a module by name from the first origin that answers, and keeps the modules under way
// on a chain of entries. ktlLoadModule looks for a module already loaded, then for a cycle in the
// chain, and then leaves the choice to loadFromOrigin. Pushing an entry suspends the one below,
// with its lexer position, scopes and compile session; popping resumes it, so one source can be
// compiled in the middle of another. The chain hangs on the thread state's root, which the
// outermost load or text import sets up when there is none, so pushes and pops must pair strictly.
constexpr int32_t kErrCannotOpen = 27;
constexpr int32_t kErrCycle = 74;
constexpr int32_t kErrOpenWhileRunning = 76;

enum EntryKind { kEntrySource, kEntryCompiled, kEntryNative };
// These numbers also go to the host in the load trace, which is why compiled files have one
// although no entry stores it.
enum SourceKind {
  kSourceNone = 0,
  kSourceFile = 1,
  kSourceDictionary = kDdfSourceKind,
  kSourceReader = 3,
  kSourceCompiled = 4
};
constexpr int32_t kErrDictionaryClosed = 30;
constexpr int32_t kErrDictionaryRead = 31;

// One module being brought in.
struct ImportEntry {
  // Must stay first: the chain is set up with link offset 0 and its pointers are cast straight to
  // entries.
  RingLink link;
  int kind = kEntryNative;
  char name[kModuleNameMax + 1] = {};  // the module's name, for the cycle test
  // While set, the entry holds the module and pop releases it; a load that succeeds clears it
  // first.
  ScriptModule* module = nullptr;
  // Where the import now being carried out stands in this module's text, -1 when not known.
  int32_t line = -1, column = -1;
  uint8_t savedHidden = 0;
  // The compile context's scope list while an entry above this one is on top.
  RingList scopes{};
  // Tells pop that scopes holds a list to put back.
  bool scopesSaved = false;
  // Source entries.
  int sourceKind = kSourceNone;
  std::string path;
  KtlModuleReader reader{};
  TUniFile* file = nullptr;
  std::unique_ptr<DdfReader> dictionary;
  // Set when this entry opened the lexer session and so must end it.
  bool openedSession = false;
  bool closing = false;  // popped with the whole chain: nothing resumes
  ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, nullptr};
  void* savedSession = nullptr;
  void* session = nullptr;  // the compile position while on top
  // The state's import chain from before the push, put back by pop.
  ScriptModule* savedChainModule = nullptr;
  ScriptLexSource lexSource{};
  ScriptLexPos lexPos{};
  int32_t scopeId = 0, scopeDepth = 0;
  uint8_t explicitDecl = 0;
};

struct KtlModuleProvider {
  RingLink link;
  char name[kModuleNameMax + 1];
  KtlNativeFn init, body, done;
};

// The note of a compiled file older than its source, with its path (73).
void noteOutdated(const std::string& path) {
  static const char* const format =
      cp866Stored<cp866Lit("(P-Code) Обнаружена неактуальная версия файла %s ")>.data();
  // A path too long for the 340 bytes is cut, terminator included.
  char text[340];
  std::snprintf(text, sizeof text, format, path.c_str());
  ktlHostMsg(kMsgPcodeNote, text);
}

KtlChainRoot* rootOf(ScriptThreadState* st) {
  return st ? static_cast<KtlChainRoot*>(st->chainRoot) : nullptr;
}

ImportEntry* topEntry(ScriptThreadState* st) {
  KtlChainRoot* root = rootOf(st);
  return root ? static_cast<ImportEntry*>(ringLast(&root->imports)) : nullptr;
}

ImportEntry* entryBelow(ScriptThreadState* st, ImportEntry* e) {
  KtlChainRoot* root = rootOf(st);
  // Null for the bottom entry; loadFromSource uses that to tell an import from a load started
  // outside the chain.
  if (!root || ringFirst(&root->imports) == e) return nullptr;
  return static_cast<ImportEntry*>(ringPrev(&root->imports, e));
}

void suspend(ScriptThreadState* st, ImportEntry* e) {
  if (e->module) e->module->head.flags |= kSymSuspended;
  e->savedHidden = st->hiddenDefs;
  // The module above starts with no hidden definitions; resume brings the count back.
  st->hiddenDefs = 0;
  // Native and compiled entries read no source text, so they have no lexer or scope position to
  // save.
  if (e->kind != kEntrySource) return;
  ktlLexGetSource(&e->lexSource);
  ktlLexSavePos(&e->lexPos);
  if (ScriptScope* sc = ktlScope()) {
    e->scopeId = sc->scopeId;
    e->scopeDepth = sc->depth;
    e->explicitDecl = sc->explicitDecl;
  }
  e->session = st->compilerSession;
}

void resume(ScriptThreadState* st, ImportEntry* e) {
  if (e->module) e->module->head.flags &= ~kSymSuspended;
  st->hiddenDefs = e->savedHidden;
  if (e->kind != kEntrySource) return;
  ktlLexSetSource(&e->lexSource);
  ktlLexRestorePos(&e->lexPos);
  if (ScriptScope* sc = ktlScope()) {
    sc->scopeId = e->scopeId;
    sc->depth = e->scopeDepth;
    sc->explicitDecl = e->explicitDecl;
  }
  st->compilerSession = e->session;
  // A source entry whose module is not made yet falls back to the chain from before its push.
  st->importChain = e->module ? e->module : e->savedChainModule;
  // The dictionary reader must be set back to its place before more text is read from it. When the
  // whole chain closes nothing more is read, so the step and its possible error are skipped.
  if (e->sourceKind == kSourceDictionary && !e->closing && !ddfRewind(e->dictionary.get()))
    ktlRaiseError(kErrDictionaryRead, e->path.c_str());
  // Tells the host that compilation is back in this file.
  if (e->sourceKind == kSourceFile)
    ktlHostMsg(kMsgModuleFromFile, const_cast<char*>(e->path.c_str()));
}

// Pushes an entry: the one on top is suspended and its scope list put
// aside; the compile context gets an empty list of its own.
ImportEntry* push(ScriptThreadState* st, int kind, const char* name) {
  KtlChainRoot* root = rootOf(st);
  auto* e = new ImportEntry;
  e->kind = kind;
  // Stored in module-name form, the form ktlLoadModule compares in its cycle test.
  ktlModuleNameOf(name, e->name);
  if (ImportEntry* top = topEntry(st)) {
    suspend(st, top);
    if (ScriptScope* sc = ktlScope()) {
      top->scopes = sc->entries;
      top->scopesSaved = true;
      // The list header was copied away whole; the live one starts empty with the same flags and
      // link offset.
      ringInit(&sc->entries, top->scopes.flags, top->scopes.linkOffset);
    }
  }
  // Appended only now, because topEntry above must still find the importing entry.
  ringAppend(&root->imports, e);
  return e;
}

void closeSource(ImportEntry* e) {
  if (e->file) uniFileClose(e->file);
  // Both handles are cleared after closing, so a second call does nothing. A source file has no
  // close function in its reader and is closed here alone.
  e->file = nullptr;
  if (e->reader.close) e->reader.close(e->reader.data);
  e->reader.close = nullptr;
}

// Removes the top entry: its source is closed, a module still held is
// released, and the entry below resumes with its own scope list.
void pop(ScriptThreadState* st, ImportEntry* e) {
  KtlChainRoot* root = rootOf(st);
  closeSource(e);
  if (e->kind == kEntrySource) {
    st->compilerSession = e->savedSession;
    st->importChain = e->savedChainModule;
  }
  // Only a load that failed or was broken off still has a module here.
  if (e->module) ktlReleaseModule(e->module, true);
  e->module = nullptr;
  if (e->openedSession) ktlCompileEnd();
  ringRemove(&root->imports, e);
  delete e;
  if (ImportEntry* top = topEntry(st)) {
    if (ScriptScope* sc = ktlScope(); sc && top->scopesSaved) {
      // The popped module's scope entries must go before the saved header is written over theirs,
      // or they would be lost.
      ktlScopeReset(st, false);
      sc->entries = top->scopes;
      top->scopesSaved = false;
    }
    // Comes last, once the chain is in order again, since resuming can itself raise an error.
    resume(st, top);
  }
}

// The importing entry's position; without one, the position given for
// this load (ktlSetImportPos), -1, -1 when none was.
void positionOf(ScriptThreadState* st, ImportEntry* e, int32_t* line, int32_t* column) {
  *line = e ? e->line : st->importLine;
  *column = e ? e->column : st->importColumn;
}

// A compiled file counts only as a regular file of its own: the reader
// never follows a link to one.
bool isPlainFile(const std::string& path) {
  struct stat sb;
  // lstat looks at the link itself, so a symbolic link fails the regular-file test even when it
  // points to a regular file.
  return lstat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool hasExtension(const char* name, const char* ext) {
  const size_t n = std::strlen(name), e = std::strlen(ext);
  // The name must be longer than the extension: "a.KTM" matches ".ktm", a bare ".ktm" does not.
  // Case is ignored.
  return n > e && strcasecmp(name + n - e, ext) == 0;
}

// The extension of the name's last part, "" when it has none.
std::string extensionOf(const char* name) {
  std::string ext;
  fsSplitPath(name, nullptr, nullptr, &ext);
  return ext;
}

// A name a script may look up: not rooted, no ".." part, no empty name.
bool isSearchableName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  // Refuses a drive prefix such as "C:calc".
  if (name.size() > 1 && name[1] == ':') return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    // Compares whole parts between either kind of slash: "a/../b" is refused, "a/..b" passes.
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// name (its extension replaced by ext) along a ";" list of directories.
bool searchList(std::string& out, const char* name, const char* list, const char* ext) {
  out.clear();
  if (!name || !list) return false;
  std::string file = name;
  for (char& c : file)
    if (c == '\\') c = '/';
  if (!isSearchableName(file)) return false;
  const std::string own = extensionOf(file.c_str());
  // With ext ".mac", "lib\calc.txt" has become "lib/calc.txt" and ends as "lib/calc.mac"; a name
  // without an extension just gains one.
  if (!own.empty()) file.resize(file.size() - own.size());
  file += ext;
  out = ktlFindInDirList(list, file, false);
  return !out.empty();
}

const char* setting(ScriptThreadState* st, int i) { return st ? st->hostSettings[i] : nullptr; }

// The first directory of the compiled-module setting, "" when none is set.
std::string pcodeDir(ScriptThreadState* st) {
  const char* list = setting(st, kHostSettingKtmDir);
  if (!list) return "";
  std::string dir = list;
  // "a;b" gives "a". A list that begins with ";" gives "", which callers treat like no setting.
  dir.resize(dir.find(';') == std::string::npos ? dir.size() : dir.find(';'));
  return dir;
}

// Reads a source file for the lexer: a CR LF pair or a lone CR is one LF.
int readUniFile(intptr_t data) {
  auto* f = reinterpret_cast<TUniFile*>(data);
  const int c = uniFileGetc(f);
  if (c != '\r') return c;
  const int next = uniFileGetc(f);
  // The character after a lone CR is put back so that it is not lost; the end of the file is not a
  // character and stays out. CR CR LF thus reads as two line ends.
  if (next != '\n' && next >= 0) uniFileUngetc(f, next);
  return '\n';
}

// Opens the source of the entry (a file, a reader given or the host's);
// false when nothing can be opened, with the open error in err.
bool openSource(ScriptThreadState* st, ImportEntry* e, const char* name,
                const KtlModuleReader* given, int* err) {
  *err = ENOENT;
  KtlModuleDictionary* dictionary = st->moduleDictionary;
  // The order of sources is fixed: the reader given, the host's, the dictionary, then a file on
  // the macro path.
  if (given) {
    e->reader = *given;
    e->sourceKind = kSourceReader;
    e->path = given->name ? given->name : name;
    return true;
  }
  KtlModuleReader host{name, nullptr, nullptr, 0};
  if (ktlHostMsg(kMsgModuleSource, &host) != 0 && host.read) {
    e->reader = host;
    e->reader.name = name;
    e->sourceKind = kSourceReader;
    e->path = name;
    return true;
  }
  if (dictionary) {
    auto reader = std::make_unique<DdfReader>();
    int found = 0;
    if (ddfReaderInit(st, name, &found, reader.get())) {
      e->reader = reader->reader;
      e->reader.name = name;
      e->sourceKind = kSourceDictionary;
      e->path = name;
      // The entry takes over the dictionary reader, which resume needs again after a nested load.
      e->dictionary = std::move(reader);
      ktlHostMsg(kMsgDictionaryModule, const_cast<char*>(name));
      return true;
    }
    // A module the dictionary has but cannot open ends the search; a file of the same name does
    // not step in.
    if (found) return false;
  }
  if (!ktlFindMacroFile(e->path, name)) return false;
  // One flag picks both the encoding and the code page, so the two cannot disagree.
  const int ansi = st->ansiSource ? 1 : 0;
  e->file =
      uniFileOpenErr(e->path.c_str(), ufRead, TextEncoding(ansi), CodePageId(ansi), false, err);
  if (!e->file) return false;
  e->reader = KtlModuleReader{name, readUniFile, nullptr, reinterpret_cast<intptr_t>(e->file)};
  e->sourceKind = kSourceFile;
  return true;
}

void traceLoad(ScriptThreadState* st, const char* name, const std::string& path, int kind) {
  // Either option turns the trace on; the path option decides whether the path or the plain name
  // is sent.
  if (!(st->traceOptions & (kTraceLoads | kTraceLoadPaths))) return;
  KtlLoadTrace trace{st->traceOptions & kTraceLoadPaths ? path.c_str() : name, kind};
  ktlHostMsg(kMsgLoadTrace, &trace);
}

// Compiles the module from its source.
bool loadFromSource(ScriptThreadState* st, const char* name, const KtlModuleReader* given) {
  ImportEntry* e = push(st, kEntrySource, name);
  e->savedSession = st->compilerSession;
  e->savedChainModule = st->importChain;
  bool ok = false;
  // Everything that can raise runs under the guard, so the pop after it is reached on a trap as
  // well.
  const int32_t trap = ktlGuarded([&] {
    // A nested source shares the lexer already open; only the outermost one starts a session.
    if (!ktlLexer()) {
      if (!ktlCompileBegin()) return;
      e->openedSession = true;
    }
    int err = 0;
    // With a dictionary set but its table not open, the load fails at once and no file is tried.
    if (const KtlModuleDictionary* d = st->moduleDictionary; d && !d->table) {
      ktlRaiseError(kErrDictionaryClosed, d->fileName.c_str(), int(d->status));
      return;
    }
    if (!openSource(st, e, name, given, &err)) {
      int32_t line, column;
      // Read before the pop, while the entry below can still be found through e.
      positionOf(st, entryBelow(st, e), &line, &column);
      const bool imported = entryBelow(st, e) != nullptr;
      pop(st, e);
      // The entry goes before the error is raised, so the importing module is current again for
      // the report. The null keeps the end of the function from popping twice.
      e = nullptr;
      // A load from a running script, outside any import, reports the system's error code;
      // otherwise the position of the import is given.
      if (!imported && st->running)
        ktlRaiseError(kErrOpenWhileRunning, name, err);
      else
        ktlRaiseError(kErrCannotOpen, name, line, column);
      return;
    }
    st->compilerSession = e->session = &e->pos;
    ScriptLexSource source;
    // Only the reader is exchanged; the keyword table and code page function in use stay.
    ktlLexGetSource(&source);
    source.reader = e->reader.read;
    source.readerData = e->reader.data;
    ktlLexSetSource(&source);
    // The host can refuse the compile here; the load then fails without an error raised at this
    // place.
    if (ktlHostMsg(kMsgCompileBegin, const_cast<char*>(e->path.c_str())) != 0) return;
    traceLoad(st, name, e->path, e->sourceKind);
    ScriptModule* m = nullptr;
    ktlNewModule(st, e->path.c_str(), &m, false, e->path.c_str(), nullptr);
    if (!m) return;
    // From here until it is cleared below, any early way out lets pop release the module.
    e->module = m;
    m->moduleType = kModuleSource;
    if (e->dictionary) {
      // Never written to a compiled file: its text lives in the dictionary.
      m->fromDictionary = 1;
      uint32_t stamp = 0;
      if (ddfModuleStamp(st, name, &stamp)) m->timeStamp = stamp;
    } else {
      // This flag also makes ktlRecordImport keep the module's imports.
      m->head.flags |= kSymWriteCompiled;
    }
    e->pos.module = m;
    // Set before the first token is read, since lexing can already raise errors.
    st->importChain = m;
    ktlLexStart();
    // Errors of the outer sources are in the same count, so only the difference belongs to this
    // module.
    const int32_t errorsBefore = st->errorCount;
    bool userStopped = false;
    const bool parsed = ktlParseModuleBody(m, &userStopped);
    const int32_t errors = st->errorCount - errorsBefore;
    ok = parsed && errors == 0 && ktlHostMsg(kMsgModuleAttached, m) == 0;
    // The host hears 1 also for a body that did not parse but raised no error, and for a user stop
    // with one error; a stop with two gives 0. This byte does not decide the load: ok does.
    uint8_t result = ok || (userStopped && errors < 2) || errors == 0 ? 1 : 0;
    ktlHostMsg(kMsgCompiled, &result);
    if (!ok) return;
    int64_t stamp = 0;
    if (e->sourceKind == kSourceFile && ktlFileTime(e->path.c_str(), &stamp)) m->timeStamp = stamp;
    // The module list takes the module over, so the entry must let go first or pop would release a
    // listed module.
    e->module = nullptr;
    ktlAddModule(m);
    // Written only after the module is complete and listed, and not during a generation run.
    if (!st->generationRun && ktlPcodeMode() == kPcodeWriteNow)
      ktlPcodeWriteGuarded(static_cast<PcodeCtx*>(ktlPcodeTarget()), m);
  });
  if (e) pop(st, e);
  return trap == 0 && ok;
}

// The compiled file, when the P-code mode and the files' times choose it.
// Answers 1 loaded, 0 not chosen, -1 failed (an error was raised).
int loadCompiled(ScriptThreadState* st, const char* name) {
  auto* ctx = static_cast<PcodeCtx*>(ktlPcodeTarget());
  if (!ctx) return 0;
  const int mode = ktlPcodeMode();
  if (mode == kPcodeOff) return 0;
  std::string ktm, mac;
  ScriptModule* m = nullptr;
  if (ktlPcodeChoose(name, ktm, mac, mode)) {
    ImportEntry* e = push(st, kEntryCompiled, name);
    // The module is not stored in the entry, so the pop below leaves it alone.
    e->path = ktm;
    PcodeRequest request{ktm.c_str(), nullptr, nullptr, nullptr, nullptr};
    const int32_t trap = ktlGuarded([&] {
      // The reader lists the module itself.
      if (!ktlPcodeRead(ctx, mac.c_str(), name, &request)) return;
      m = request.module;
      traceLoad(st, name, ktm, kSourceCompiled);
      int64_t stamp = 0;
      if (ktlFileTime(ktm.c_str(), &stamp)) m->timeStamp = stamp;
      m->moduleType = kModuleCompiled;
    });
    // Closed whether or not the read trapped.
    ktlPcodeRequestClose(&request);
    pop(st, e);
    if (trap) {
      ktlThrow(kTrapOutOfMemory);
      return -1;
    }
    if (m) return 1;
  }
  // Reached also when the chosen file gave no module. Answering 0 lets the source be tried; in
  // compiled-only mode there is no such way back, and the error is raised.
  if (mode != kPcodeOnly) return 0;
  int32_t line, column;
  positionOf(st, topEntry(st), &line, &column);
  ktlRaiseError(kErrCannotOpen, ktm.empty() ? name : ktm.c_str(), line, column);
  return -1;
}

// Extension libraries: "AddModuleObjects" makes the module's names,
// "InitExec" is its body and "DoneExec" its done function.
int loadExtension(ScriptThreadState* st, const char* name) {
  // Answers like loadCompiled: 1 loaded, 0 leaves the name to the next origin, -1 failed.
  if (st->extensionLibrary) return 0;
  const std::string ext = extensionOf(name);
  // "calc" and "calc.D32" go on to the library search; "calc.mac" does not.
  if (!ext.empty() && strcasecmp(ext.c_str(), ".D32") != 0) return 0;
  KtlExtLibBuiltin builtin{};
  if (ktlExtLibBuiltin(name, &builtin))
    return ktlNativeModuleCreate(name, st, name, builtin.init, builtin.body, builtin.done) ? 1
                                                                                          : -1;
  const std::string path = ktlExtLibFind(name, setting(st, kHostSettingMacroPath));
  if (path.empty()) return 0;
  int32_t line, column;
  positionOf(st, topEntry(st), &line, &column);
  void* lib = nullptr;
  if (ktlExtLibLoad(&lib, path.c_str()) != 0) {
    ktlRaiseError(kErrCannotOpen, name, line, column);
    return -1;
  }
  auto entry = [lib](const char* plain, const char* decorated) {
    void* fn = nullptr;
    // The plain name is tried first, then the decorated one; fn stays null when neither is
    // exported.
    if (ktlExtLibProc(lib, plain, &fn) != 0) ktlExtLibProc(lib, decorated, &fn);
    return reinterpret_cast<KtlNativeFn>(fn);
  };
  const KtlNativeFn add = entry("AddModuleObjects", "_AddModuleObjects@0");
  // Only this entry point is required; body and done may be null.
  if (!add) {
    ktlExtLibUnload(lib);
    ktlRaiseError(kErrCannotOpen, name, line, column);
    return -1;
  }
  const KtlNativeFn body = entry("InitExec", "_InitExec@0");
  const KtlNativeFn done = entry("DoneExec", "_DoneExec@0");
  ScriptModule* m = nullptr;
  const int32_t trap =
      ktlGuarded([&] { m = ktlNativeModuleCreate(name, st, name, add, body, done); });
  if (!m || trap) {
    // Until the handle is stored in the module below, this function must unload the library on
    // each failure.
    ktlExtLibUnload(lib);
    if (trap) ktlThrow(kTrapOutOfMemory);
    return -1;
  }
  m->library = lib;
  m->moduleType = kModuleExtension;
  return 1;
}

// The init function of the module being made natively (ktlNewNativeModule
// hands it the module).
thread_local KtlNativeFn nativeInit = nullptr;

// Its names go into the module, not into a module being compiled.
void callNativeInit(ScriptModule* m) {
  ScriptThreadState* st = ktlThreadState();
  if (!nativeInit || !st) return;
  // The import chain and current module point at the new module only while init runs; they are put
  // back on a normal return and on an exception alike.
  ScriptModule* const chain = std::exchange(st->importChain, m);
  ScriptModule* const current = ktlSetCurModule(m);
  try {
    nativeInit();
  } catch (...) {
    st->importChain = chain;
    ktlSetCurModule(current);
    throw;
  }
  st->importChain = chain;
  ktlSetCurModule(current);
}

// The first origin that answers the name makes the module.
bool loadFromOrigin(ScriptThreadState* st, const char* name, const char* modName,
                    const KtlModuleReader* reader) {
  KtlChainRoot* root = rootOf(st);
  bool loaded = false;
  // A reader handed in goes before the other origins, even before a module that could be
  // reattached.
  if (reader) {
    loaded = loadFromSource(st, name, reader);
  } else if (ktlReattachModule(modName)) {
    loaded = true;
  } else {
    KtlNativeModuleReq req{name, nullptr, nullptr, nullptr};
    ktlHostMsg(kMsgNativeModule, &req);
    KtlModuleProvider* provider = nullptr;
    // The walk does not stop at a match, so of two providers with one name the later registered
    // wins. It does not start when the host has filled init.
    for (auto* p = static_cast<KtlModuleProvider*>(ringFirst(&root->providers)); p && !req.init;
         p = static_cast<KtlModuleProvider*>(ringNext(&root->providers, p)))
      if (strcasecmp(p->name, modName) == 0) provider = p;
    if (req.init) {
      loaded = ktlNativeModuleCreate(name, st, name, req.init, req.body, req.done) != nullptr;
    } else if (provider) {
      loaded = ktlNativeModuleCreate(name, st, name, provider->init, provider->body,
                                     provider->done) != nullptr;
    } else if (const int ext = loadExtension(st, name)) {
      // A failed library (-1) also ends here, so no later origin is tried after its error.
      loaded = ext > 0;
    } else if (const int compiled = loadCompiled(st, name)) {
      loaded = compiled > 0;
    } else {
      loaded = loadFromSource(st, name, nullptr);
    }
  }
  return loaded;
}

}  // namespace

bool ktlChainRootBegin(ScriptThreadState* st, KtlChainRoot* root) {
  // False when a root is already hung; the caller must then leave ending it to the owner.
  if (!st || st->chainRoot) return false;
  ringInit(&root->imports, RING_NOT_OWNER, 0);
  ringInit(&root->providers, 0, 0);
  st->chainRoot = root;
  return true;
}

void ktlChainRootEnd(ScriptThreadState* st, KtlChainRoot* root) {
  if (!st || st->chainRoot != root) return;
  // All entries are marked before the first pop, because each pop resumes the entry below, which
  // is itself about to go.
  for (auto* e = static_cast<ImportEntry*>(ringFirst(&root->imports)); e;
       e = static_cast<ImportEntry*>(ringNext(&root->imports, e)))
    e->closing = true;
  while (ImportEntry* e = topEntry(st)) pop(st, e);
  ringClear(&root->providers, [](void* p) {
    delete static_cast<KtlModuleProvider*>(p);
    return 0;
  });
  st->chainRoot = nullptr;
  st->importLine = st->importColumn = -1;
}

void ktlRegisterModuleProvider(KtlChainRoot* root, const char* name, KtlNativeFn init,
                               KtlNativeFn body, KtlNativeFn done) {
  if (!root || !name) return;
  auto* p = new KtlModuleProvider{};
  // Reduced to the module-name form that loadFromOrigin compares with.
  ktlModuleNameOf(name, p->name);
  p->init = init, p->body = body, p->done = done;
  ringAppend(&root->providers, p);
}

void ktlSetImportPos(int32_t line, int32_t column) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  st->importLine = line, st->importColumn = column;
  // Kept in the top entry as well, so a nested load that sets its own position does not disturb
  // this one.
  if (ImportEntry* e = topEntry(st)) e->line = line, e->column = column;
}

void ktlRecordImport(ScriptModule* imported) {
  ImportEntry* e = topEntry(ktlThreadState());
  // Records are kept only for a module that may be written to a compiled file.
  if (!e || !e->module || !imported || !(e->module->head.flags & kSymWriteCompiled)) return;
  auto* r = static_cast<KtlImportRecord*>(ktlAllocOrThrow(sizeof(KtlImportRecord)));
  *r = KtlImportRecord{{}, imported, e->line, e->column};
  ringAppend(&e->module->imports, r);
}

void ktlForgetImportsOf(ScriptThreadState* st, ScriptModule* gone) {
  for (RingList* list : {&st->modules, &st->zombieModules})
    for (auto* m = static_cast<ScriptModule*>(ringFirst(list)); m;
         m = static_cast<ScriptModule*>(ringNext(list, m)))
      for (auto* r = static_cast<KtlImportRecord*>(ringFirst(&m->imports)); r;) {
        // Fetched before the record is freed.
        auto* next = static_cast<KtlImportRecord*>(ringNext(&m->imports, r));
        // Both lists are searched, since a record left in either would point to a module that is
        // gone.
        if (r->module == gone) {
          ringRemove(&m->imports, r);
          ktlFree(r);
        }
        r = next;
      }
}

bool ktlLoadModule(ScriptThreadState* st, const char* name, const KtlModuleReader* reader) {
  if (!st || !name || !*name) return false;
  ScriptThreadState* before = ktlSwitchState(st);
  KtlChainRoot ownRoot;
  // Only the outermost load hangs its root; a nested one finds the root there and shares its
  // chain.
  const bool ownsRoot = ktlChainRootBegin(st, &ownRoot);
  bool loaded = false;
  char modName[kModuleNameMax + 1];
  ktlModuleNameOf(name, modName);
  // The module found, or the error raised, ends the search here; the
  // caller decides what a failed load abandons.
  ktlGuarded([&] {
    if (ScriptModule* m = ktlFindModule(modName)) {
      // A module already loaded still counts as an import of the one being compiled.
      ktlRecordImport(m);
      loaded = true;
      return;
    }
    KtlChainRoot* root = rootOf(st);
    // When A imports B and B imports A, A is not listed yet because its body is unfinished, but
    // its entry is in the chain. The error is placed at the import in B, the top entry.
    for (auto* e = static_cast<ImportEntry*>(ringFirst(&root->imports)); e;
         e = static_cast<ImportEntry*>(ringNext(&root->imports, e)))
      if (strcasecmp(e->name, modName) == 0) {
        int32_t line, column;
        positionOf(st, topEntry(st), &line, &column);
        ktlRaiseError(kErrCycle, name, line, column);
        return;
      }
    if (topEntry(st)) {
      // An import: its messages pass the import filter.
      KtlLoadGroup filter;
      ktlImportFilterBegin(&filter);
      // The inner guard makes sure the filter is ended even when the load traps.
      ktlGuarded([&] { loaded = loadFromOrigin(st, name, modName, reader); });
      ktlImportFilterEnd(&filter);
    } else {
      loaded = loadFromOrigin(st, name, modName, reader);
    }
    // The new module's entry has been popped by now, so the top entry is the importer again.
    if (loaded) ktlRecordImport(ktlFindModule(modName));
  });
  if (ownsRoot) ktlChainRootEnd(st, &ownRoot);
  ktlSwitchState(before);
  return loaded;
}

ScriptModule* ktlNativeModuleCreate(const char* name, ScriptThreadState* st, const char* text,
                                    KtlNativeFn init, KtlNativeFn body, KtlNativeFn done) {
  if (!st || !rootOf(st)) return nullptr;
  ImportEntry* e = push(st, kEntryNative, name);
  ScriptModule* m = nullptr;
  // Creating a module can lead to another being created inside it, so the outer init function is
  // kept and put back.
  const KtlNativeFn outer = nativeInit;
  nativeInit = init;
  const int32_t trap = ktlGuarded([&] {
    bool created = false;
    m = ktlNewNativeModule(st, name, callNativeInit, done, &created, text);
    // A module that was not newly created counts as a failure and ends in the error below.
    if (m && created) {
      m->scope.nativeFn = reinterpret_cast<void*>(body);
      return;
    }
    m = nullptr;
    ScriptCompilePos* pos = static_cast<ScriptCompilePos*>(st->compilerSession);
    const bool compiling = ktlLexer() && pos;
    ktlRaiseError(kErrCannotOpen, name, compiling ? pos->line : -1, compiling ? pos->column : -1);
  });
  nativeInit = outer;
  pop(st, e);
  // A runtime error has been reported and ends here as null; other traps go on to the caller,
  // after the chain is restored.
  if (trap && trap != kTrapRuntimeError) ktlThrow(trap);
  return m;
}

bool ktlFindMacroFile(std::string& out, const char* name) {
  return searchList(out, name, setting(ktlThreadState(), kHostSettingMacroPath), ".mac");
}

bool ktlFindPcodeFile(std::string& out, const char* name) {
  ScriptThreadState* st = ktlThreadState();
  out.clear();
  if (!st) return false;
  const std::string dir = pcodeDir(st);
  // The macro path serves only when no compiled directory is set; the two are not searched one
  // after the other.
  return searchList(out, name, dir.empty() ? setting(st, kHostSettingMacroPath) : dir.c_str(),
                    ".ktm");
}

bool ktlFileTime(const char* path, int64_t* seconds) {
  struct stat sb;
  // Follows links, unlike isPlainFile.
  if (!path || stat(path, &sb) != 0) return false;
  *seconds = int64_t(sb.st_mtim.tv_sec);
  return true;
}

bool ktlPcodeChoose(const char* name, std::string& ktm, std::string& mac, int mode) {
  ScriptThreadState* st = ktlThreadState();
  ktm.clear();
  if (!st || !name) return false;
  const bool source = ktlFindMacroFile(mac, name);
  const std::string dir = pcodeDir(st);
  bool compiled = false;
  if (source) {
    if (!dir.empty()) {
      std::string base;
      // Only the base name is looked up in the compiled directory: "sub/calc.mac" is sought there
      // as "calc.ktm".
      fsSplitPath(mac.c_str(), nullptr, &base, nullptr);
      compiled = searchList(ktm, base.c_str(), dir.c_str(), ".ktm");
    } else {
      // The found path ends in the ".mac" that searchList added, so cutting four characters leaves
      // the stem: "m/calc.mac" becomes "m/calc.ktm".
      ktm = mac.substr(0, mac.size() - 4) + ".ktm";
      compiled = ktlIsFile(ktm);
    }
  } else {
    compiled = ktlFindPcodeFile(ktm, name);
    // Without a source the compiled file's own path stands in for it.
    if (compiled) mac = ktm;
  }
  if (!compiled || !isPlainFile(ktm)) return false;
  // Times are compared only when a source exists and the caller asked for neither compiled files
  // alone nor a ".ktm" name.
  if (mode == kPcodeOnly || hasExtension(name, ".ktm") || !source) return true;
  int64_t macTime = 0, ktmTime = 0;
  if (!ktlFileTime(mac.c_str(), &macTime) || !ktlFileTime(ktm.c_str(), &ktmTime)) return false;
  // Whole seconds are compared and a tie favours the compiled file: 100 against 100 loads it, 99
  // against 100 goes to the source.
  if (ktmTime >= macTime) return true;
  if (!st->generationRun && mode != kPcodeWriteNow) noteOutdated(ktm);
  return false;
}

KtlTextImport::KtlTextImport(ScriptThreadState* st, const char* name)
    : state_(st), entry_(nullptr), root_{}, ownsRoot_(false) {
  if (!st) return;
  ownsRoot_ = ktlChainRootBegin(st, &root_);
  auto* e = push(st, kEntrySource, name);
  // The text import keeps the session already in use, so a load nested in it resumes with that
  // same session.
  e->savedSession = e->session = st->compilerSession;
  e->savedChainModule = st->importChain;
  entry_ = e;
}

KtlTextImport::~KtlTextImport() {
  if (!state_) return;
  auto* e = static_cast<ImportEntry*>(entry_);
  // The module belongs to the caller; cleared here so that pop does not release it.
  e->module = nullptr;
  // Pop writes this value back, so the import chain stays as it is now instead of returning to its
  // state at construction.
  e->savedChainModule = state_->importChain;
  if (topEntry(state_) == e) pop(state_, e);
  if (ownsRoot_) ktlChainRootEnd(state_, &root_);
}

void KtlTextImport::setModule(ScriptModule* m) {
  if (auto* e = static_cast<ImportEntry*>(entry_)) {
    e->module = m;
    // The entry takes the module's name, so the cycle test also finds a text import; a null module
    // leaves the old name.
    if (m) ktlModuleNameOf(m->head.name, e->name);
  }
}
