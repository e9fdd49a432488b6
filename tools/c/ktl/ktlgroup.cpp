// Load groups, start-up modules, text modules, expression texts and the
// declaration scanner.
#include "ktl/ktlgroup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktlcall.h"
#include "ktl/ktlcompile.h"
#include "ktl/ktldebug.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlinst.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsystem.h"

namespace {

constexpr int kMsgRunDefaultEntry = 22;
constexpr const char* kTextModuleName = kKtlTextModuleName;

// One module recorded by a load group. The record does not own the module, which may be dropped
// before the group ends, so ktlLoadGroupEnd looks it up in the state's list before using it.
struct KtlGroupModule {
  RingLink link;
  ScriptModule* module;
  uint8_t dropWhenUnused;
};

int passOut(KtlLoadGroup* g, int code, void* data) {
  // The handle goes back to the saved one along with the procedure. For a nested group that pair
  // is this same filter with the outer group, so a message climbs group by group to the host.
  return g->savedProc ? g->savedProc(code, data, g->savedHandle) : 0;
}

int groupFilter(int code, void* data, void* handle) {
  auto* g = static_cast<KtlLoadGroup*>(handle);
  switch (code) {
    case kMsgModuleAttached: {
      auto* rec = static_cast<KtlGroupModule*>(ktlAllocOrThrow(sizeof(KtlGroupModule)));
      *rec = KtlGroupModule{{}, static_cast<ScriptModule*>(data), 0};
      ringAppend(&g->modules, rec);
      // The module is passed on under another code, so the filter of an outer group does not
      // record it too: it belongs to the innermost group alone.
      return passOut(g, kMsgImportedModule, data);
    }
    case kMsgCompileError:
      // With suppress set, the error goes out under the list code and is answered 1 here, whatever
      // the host says; otherwise it travels on unchanged.
      if (!g->suppress) break;
      passOut(g, kMsgCompileErrorList, data);
      return 1;
    case kMsgHostRecord:
      // Each filter on the way out overwrites the first word, so in nested groups the handle that
      // remains is the one saved by the outermost group.
      if (data) static_cast<void**>(data)[0] = g->savedHandle;
      break;
    default:
      break;
  }
  return passOut(g, code, data);
}

bool isListed(ScriptThreadState* st, ScriptModule* m) {
  return m && ringIndexOf(&st->modules, m) >= 0;
}

// The module's globals released, then the module taken out and released.
void unloadModule(ScriptModule* m) {
  // No watch or view keeps hold of the symbols that go.
  ktlWatchesForget(&m->head);
  ktlViewsForget(m);
  // The values are cleared while their symbols still exist, and the host is told the name before
  // the module that holds it is dropped.
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
       s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s)))
    if (s->kind == kSymGlobalVar) ktlValClear(&s->value);
  ktlHostMsg(kMsgImportDropped, const_cast<char*>(m->head.name));
  ktlDropModule(m, false);
}

bool holdsNothing(ScriptModule* m) {
  return !ringFirst(&m->globals) && !ringFirst(&m->providers) && m->objectsInUse == 0;
}

bool attached(ScriptThreadState* st) { return st && st->hostProc && st->initialised; }

// A text in memory for the lexer: CR LF and a lone CR are one LF.
struct TextReader {
  const char* at;
};
int readText(intptr_t data) {
  auto* r = reinterpret_cast<TextReader*>(data);
  if (!r->at || !*r->at) return -1;
  // Read as unsigned, so that a byte of 255 comes out as 255 and not as -1, which means the end of
  // the text.
  const unsigned char c = static_cast<unsigned char>(*r->at++);
  if (c != '\r') return c;
  if (*r->at == '\n') ++r->at;
  return '\n';
}

// A group around a load and the initialisation of what it loaded.
uint8_t loadInGroup(ScriptThreadState* st, bool suppress, bool always,
                    uint8_t (*load)(const void* what), const void* what, void (*entry)(void*),
                    void* host, bool runEntry) {
  if (!st || !st->running) return 0;
  ktlClearErrors();
  KtlLoadGroup group;
  ktlLoadGroupBegin(&group);
  // Set after ktlLoadGroupBegin, which resets the flag to 0.
  group.suppress = suppress ? 1 : 0;
  bool ok = false;
  // The guard turns a thrown trap into a code, so the group is closed on failure too; left open,
  // the state would keep a host handle pointing into this stack frame.
  const int32_t trap = ktlGuarded([&] {
    ktlValClear(&st->spareCell);
    // The load comes first, then the initialisation of what it brought in; the entry runs only
    // when both succeeded. Without an entry function the host is asked to run the default one, and
    // 0 means it did.
    ok = load(what) != 0 && ktlRunModules(false, st);
    if (ok && runEntry) {
      if (entry)
        entry(host ? host : ktlInstanceHost(st));
      else
        ok = ktlHostMsg(kMsgRunDefaultEntry, host) == 0;
    }
  });
  if (trap) {
    int32_t code = trap;
    ktlHostMsg(kMsgUnhandledExit, &code);
    // A script that ends by one of these two traps still counts as a success, even though the host
    // was told of it; other traps make the call fail.
    ok = trap == kTrapExit || trap == kTrapEnd2;
  }
  // A successful load inside another group leaves its modules loaded and hands over their records.
  // ktlImportFilterEnd closes the group itself, so the normal end below must not run as well.
  if (ok && !always && group.outer) {
    // What stays loaded belongs to the enclosing group now.
    ktlImportFilterEnd(&group);
    return 1;
  }
  // A failed load is taken back completely, as is one asked for with always. Otherwise only the
  // last module recorded is marked, and it goes only if it turns out to hold nothing.
  ktlLoadGroupEnd(&group, always || !ok, true);
  return ok ? 1 : 0;
}

uint8_t loadByName(const void* name) {
  return ktlLoadWithExtensions(static_cast<const char*>(name));
}

uint8_t loadText(const void* text) {
  return ktlLoadModuleFromText(kTextModuleName, static_cast<const char*>(text));
}

// Whether a module of the name is on the macro path as a source or a
// compiled file.
bool foundOnPath(const char* name) {
  std::string path;
  return ktlFindMacroFile(path, name) || ktlFindPcodeFile(path, name);
}

// The compile errors of an expression text, answered (so never shown) and
// counted here.
thread_local int32_t exprErrors = 0;
int answerOnlyErrors(int code, void*, void*) {
  if (code != kMsgCompileError) return 0;
  ++exprErrors;
  return 1;
}

}  // namespace

void ktlLoadGroupBegin(KtlLoadGroup* g) {
  ScriptThreadState* st = ktlThreadState();
  g->savedProc = st ? st->hostProc : nullptr;
  g->savedHandle = st ? st->hostHandle : nullptr;
  ringInit(&g->modules, 0, 0);
  g->savedArenaFlag = st ? st->arenaFlag : 0;
  g->suppress = 0;
  g->outer = st ? static_cast<KtlLoadGroup*>(st->loadGroup) : nullptr;
  // The fields are filled in before this exit, so a group begun without a state is still a valid
  // empty one.
  if (!st) return;
  if (st->running) st->arenaFlag = 0;
  // The begin message is sent with the filter already in place, so it reaches the host by way of
  // this group's saved procedure.
  st->hostProc = groupFilter;
  st->hostHandle = g;
  ktlHostMsg(kMsgImportBegin, nullptr);
  st->loadGroup = g;
}

int ktlLoadGroupEnd(KtlLoadGroup* g, bool unloadAll, bool markLast) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 1;
  ktlErrObjReset();
  // The former host procedure is back before modules are unloaded, so the messages about them do
  // not pass through the filter of a group that is closing.
  st->hostProc = g->savedProc;
  st->hostHandle = g->savedHandle;
  if (markLast)
    if (auto* last = static_cast<KtlGroupModule*>(ringLast(&g->modules))) last->dropWhenUnused = 1;
  // Newest first, so a module goes before those that were recorded ahead of it.
  for (auto* rec = static_cast<KtlGroupModule*>(ringLast(&g->modules)); rec;
       rec = static_cast<KtlGroupModule*>(ringPrev(&g->modules, rec))) {
    ScriptModule* m = rec->module;
    if (!isListed(st, m)) continue;
    if (unloadAll) {
      unloadModule(m);
    } else if (rec->dropWhenUnused && holdsNothing(m)) {
      ktlHostMsg(kMsgGroupModuleDropped, const_cast<char*>(m->head.name));
      unloadModule(m);
    }
  }
  // The records are freed only now, since the walk above steps from one to the next; the modules
  // that stay are not touched.
  ringClear(&g->modules, [](void* p) {
    ktlFree(p);
    return 0;
  });
  st->arenaFlag = g->savedArenaFlag;
  st->loadGroup = g->outer;
  ktlHostMsg(kMsgImportEnd, nullptr);
  return 1;
}

void ktlImportFilterBegin(KtlLoadGroup* g) {
  ktlLoadGroupBegin(g);
  // Beginning a group clears the flag, so an import inside a suppressed load has to take it over
  // from the enclosing group.
  if (g->outer) g->suppress = g->outer->suppress;
}

void ktlImportFilterEnd(KtlLoadGroup* g) {
  // The records move over in their order, which leaves this group empty, and closing it unloads
  // nothing. Without an outer group they are simply freed and their modules stay loaded.
  if (KtlLoadGroup* outer = g->outer)
    while (auto* rec = static_cast<KtlGroupModule*>(ringPopFirst(&g->modules)))
      ringAppend(&outer->modules, rec);
  ktlLoadGroupEnd(g, false, false);
}

uint8_t ktlLoadModuleGuarded(ScriptThreadState* st, const char* name) {
  return ktlLoadModuleWithReader(st, name, nullptr);
}

uint8_t ktlLoadModuleWithReader(ScriptThreadState* st, const char* name,
                                const KtlModuleReader* reader) {
  if (!attached(st)) return 0;
  // The load runs with st as the thread's state. A trap is caught before the switch back, so the
  // caller gets its own state again on failure too.
  ScriptThreadState* before = ktlSwitchState(st);
  bool loaded = false;
  const int32_t trap = ktlGuarded([&] { loaded = ktlLoadModule(st, name, reader); });
  ktlSwitchState(before);
  return trap == 0 && loaded ? 1 : 0;
}

uint8_t ktlLoadTextModule(const char* name, const KtlModuleReader* reader) {
  ScriptThreadState* st = ktlThreadState();
  KtlChainRoot root;
  if (!attached(st) || !ktlChainRootBegin(st, &root)) return 0;
  ktlHostMsg(kMsgLoadRoot, &root);
  // Traps do not come out of this call, so the root, which lives in this stack frame, is ended
  // before the function returns.
  const uint8_t loaded = ktlLoadModuleWithReader(st, name, reader);
  ktlChainRootEnd(st, &root);
  return loaded;
}

uint8_t ktlLoadWithExtensions(const char* name) { return ktlLoadTextModule(name, nullptr); }

uint8_t ktlLoadModuleFromText(const char* name, const char* text) {
  TextReader r{text};
  // The reader refers to r on this stack, so it is valid only until the load returns.
  const KtlModuleReader reader{name, readText, nullptr, reinterpret_cast<intptr_t>(&r)};
  return ktlLoadTextModule(name, &reader);
}

uint8_t ktlLoadInGroup(const char* name, bool suppress) {
  return loadInGroup(ktlThreadState(), suppress, false, loadByName, name, nullptr, nullptr, false);
}

uint8_t ktlExecModule(const char* name, void (*entry)(void* host), void* host, bool suppress) {
  // The modules are unloaded once the entry has run, whereas ktlLoadInGroup keeps them after a
  // success.
  return loadInGroup(ktlThreadState(), suppress, true, loadByName, name, entry, host, true);
}

uint8_t ktlExecModuleText(const char* text, void (*entry)(void* host), void* host) {
  return loadInGroup(ktlThreadState(), true, true, loadText, text, entry, host, true);
}

bool ktlStartInstanceModules(ScriptThreadState* st) {
  KtlChainRoot root;
  if (!st || !ktlChainRootBegin(st, &root)) return false;
  uint8_t result = 1;
  const int32_t trap = ktlGuarded([&] {
    ktlSystemModule(st);
    ktlHostMsg(kMsgBuiltinModules, nullptr);
    ktlHostMsg(kMsgChainRoot, &root);
    // A missing "autoinc" is not a failure, as result keeps its 1. One that fails to load stops
    // the start-up before the instance's module, but the host still gets its start-up message.
    if (foundOnPath("autoinc")) result = ktlLoadModuleGuarded(st, "autoinc");
    ktlHostMsg(kMsgStartupDone, nullptr);
    if (!result) return;
    const char* words[2] = {nullptr, nullptr};
    ktlHostMsg(kMsgInstanceName, words);
    if (words[0] && *words[0] && foundOnPath(words[0])) result = ktlLoadModuleGuarded(st, words[0]);
  });
  ktlChainRootEnd(st, &root);
  return trap == 0 && result;
}

uint8_t ktlCompileExprText(ScriptSymbol* scope, const char* text, ScriptNode** tree,
                           ScriptSymbol** procedure, uint8_t* outerUsed) {
  ScriptThreadState* st = ktlThreadState();
  // The results are cleared before the first exit, so a caller that ignores the return value finds
  // null and not an old tree.
  if (tree) *tree = nullptr;
  if (procedure) *procedure = nullptr;
  if (outerUsed) *outerUsed = 0;
  if (!attached(st) || !tree) return 0;
  st->breakRequest = 0;
  KtlChainRoot root;
  // The text may be compiled in the middle of another compilation. A root or lexer session already
  // there is used, and only what this call began is ended; a borrowed lexer gets its source and
  // position back.
  const bool ownRoot = ktlChainRootBegin(st, &root);
  const bool ownSession = !ktlLexer();
  ScriptLexSource savedSource{};
  ScriptLexPos savedPos{};
  if (ownSession) {
    if (!ktlLexBegin()) {
      if (ownRoot) ktlChainRootEnd(st, &root);
      return 0;
    }
  } else {
    ktlLexGetSource(&savedSource);
    ktlLexSavePos(&savedPos);
  }
  const ScriptHostProc savedProc = st->hostProc;
  const uint8_t savedArena = st->arenaFlag;
  void* const savedSession = st->compilerSession;
  void* const savedLookup = st->lookupModule;
  ScriptModule* const savedChain = st->importChain;
  const uint8_t savedCompiling = std::exchange(st->compiling, uint8_t(1));
  st->hostProc = answerOnlyErrors;
  // Only a scope owned directly by a module gives one. Otherwise module is null, and the text is
  // parsed without the module's names pushed.
  ScriptModule* module = scope ? reinterpret_cast<ScriptModule*>(scope->owner) : nullptr;
  if (module && module->head.kind != kSymModule) module = nullptr;
  ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, module};
  st->compilerSession = &pos;
  TextReader r{text};
  ScriptLexSource source;
  // The current source is copied and only its reader replaced, so its other settings stay in force
  // for the text.
  ktlLexGetSource(&source);
  source.reader = readText;
  source.readerData = reinterpret_cast<intptr_t>(&r);
  ktlLexSetSource(&source);
  uint8_t result = 0;
  const int32_t errorsBefore = exprErrors;
  const int32_t trap = ktlGuarded([&] {
    ktlScopeReset(st, false);
    if (module) {
      st->lookupModule = module;
      st->importChain = module;
      ktlPushScope(&module->head, 0);
      if (scope != &module->head && ktlScopePart(scope)) ktlPushScope(scope, 1);
    }
    ktlLexStart();
    ktlParseExpr(tree);
    result = *tree ? 1 : 0;
    if (procedure && scope && scope->kind != kSymModule) *procedure = scope;
  });
  // The error count only grows, so it is compared with its value before the parse. An error may
  // leave a tree behind; that tree is freed, and the caller gets either a tree without errors or
  // null.
  if (trap || exprErrors != errorsBefore) {
    if (*tree) ktlFreeTree(*tree);
    *tree = nullptr;
    result = 0;
  }
  // Reached after a trap as well, since the guard caught it. The session pointer has to go back in
  // any case, as it points to pos on this stack.
  ktlScopeReset(st, false);
  st->importChain = savedChain;
  st->lookupModule = savedLookup;
  st->compilerSession = savedSession;
  st->hostProc = savedProc;
  st->compiling = savedCompiling;
  st->arenaFlag = savedArena;
  if (ownSession) {
    ktlLexEnd();
  } else {
    ktlLexSetSource(&savedSource);
    ktlLexRestorePos(&savedPos);
  }
  if (ownRoot) ktlChainRootEnd(st, &root);
  return result;
}

namespace {

int answerNothing(int, void*, void*) { return 0; }

// The declaration walk of one file.
struct TagScan {
  std::string bytes;
  size_t at = 0;
  std::vector<size_t> lineStarts{0};
  const char* file;
  void* userData;
  KtlTagCallback callback;
};

int readScan(intptr_t data) {
  auto* s = reinterpret_cast<TagScan*>(data);
  if (s->at >= s->bytes.size()) return -1;
  const unsigned char c = static_cast<unsigned char>(s->bytes[s->at++]);
  if (c == '\n') s->lineStarts.push_back(s->at);
  if (c != '\r') return c;
  if (s->at < s->bytes.size() && s->bytes[s->at] == '\n') ++s->at;
  s->lineStarts.push_back(s->at);
  return '\n';
}

// The source line the current token stands on, at most 254 characters.
std::string lineOf(TagScan* s, int32_t line) {
  if (line < 1 || size_t(line) > s->lineStarts.size()) return "";
  const size_t from = s->lineStarts[size_t(line) - 1];
  size_t to = s->bytes.find_first_of("\r\n", from);
  if (to == std::string::npos) to = s->bytes.size();
  return s->bytes.substr(from, std::min<size_t>(to - from, 254));
}

bool opensBlock(int32_t t) {
  return t == kTokMacro || t == kTokIf || t == kTokWhile || t == kTokFor || t == kTokWith ||
         t == kTokClass;
}

int32_t nextToken() {
  int32_t t = ktlLexNext();
  // A loop, because one template may follow directly on another.
  while (t == kTokLBracket) {
    // An output template: its lines are skipped to the closing "]".
    ScriptLexer* lx = ktlLexer();
    lx->templateDepth = 1;
    lx->pos.current = ' ';
    while (ktlLexTemplateLine(0, 0)) {
    }
    lx->templateDepth = 0;
    t = ktlLexNext();
  }
  // The code page switch takes effect here, so it also works inside a block that is being skipped;
  // the token is still returned.
  if (t == kTokCpDos || t == kTokCpWin) ktlLexSetCodePage(t == kTokCpWin ? 1 : 0);
  return t;
}

// Skips a block's body to its END (the opener already read).
void skipBlock() {
  // After a MACRO the depth is 1; an IF inside makes it 2, its END brings it back to 1, and the
  // macro's own END gives 0. A file that stops before that leaves by a trap, which the scan counts
  // as a normal end.
  for (int depth = 1; depth > 0;) {
    const int32_t t = nextToken();
    if (t == kTokEnd) throw XScriptTrap{kTrapEnd};
    if (opensBlock(t)) ++depth;
    if (t == kTokKwEnd) --depth;
  }
}

void report(TagScan* s, const std::string& name, int32_t line) {
  // A nonzero answer from the callback stops the whole scan, which then returns 0.
  if (s->callback(name.c_str(), s->userData, lineOf(s, line).c_str(), s->file) != 0)
    throw XScriptTrap{kTrapEnd2};
}

// After MACRO: "(" [name] ")" skipped, then the name reported and the
// body skipped.  suffix follows the name of a method.
void scanProc(TagScan* s, const std::string& suffix) {
  ScriptLexer* lx = ktlLexer();
  int32_t t = nextToken();
  if (t == kTokLParen) {
    t = nextToken();
    if (t == kTokIdent) t = nextToken();
    if (t == kTokRParen) t = nextToken();
  }
  // The name has to be taken before the body is skipped, as the lexer's text changes with the
  // tokens. A method Draw of class TBox is reported as "Draw(TBox)".
  if (t == kTokIdent) report(s, lx->text + suffix, lx->pos.tokenLine);
  skipBlock();
}

void scanClass(TagScan* s) {
  ScriptLexer* lx = ktlLexer();
  int32_t t = nextToken();
  if (t == kTokLParen) {
    while (t != kTokRParen && t != kTokEnd) t = nextToken();
    t = nextToken();
  }
  if (t != kTokIdent) return;
  // Copied and cut to 31 characters; the methods below carry the shortened name too.
  const std::string name = std::string(lx->text).substr(0, 31);
  report(s, name, lx->pos.tokenLine);
  for (int depth = 1; depth > 0;) {
    t = nextToken();
    if (t == kTokEnd) return;
    // At depth 1 a MACRO is a method. scanProc reads up to and including its END, so the depth
    // stays as it is; counting the MACRO as well would run past the end of the class.
    if (t == kTokMacro && depth == 1) {
      scanProc(s, "(" + name + ")");
      continue;
    }
    if (opensBlock(t)) ++depth;
    if (t == kTokKwEnd) --depth;
  }
}

}  // namespace

uint8_t ktlScanDeclarations(void* userData, KtlTagCallback callback, const char* fileName) {
  if (!callback || !fileName) return 0;
  FILE* f = std::fopen(fileName, "r");
  if (!f) return 0;
  TagScan scan;
  scan.file = fileName;
  scan.userData = userData;
  scan.callback = callback;
  char chunk[4096];
  // The whole file is kept in memory, because lineOf goes back to the full line of a name after
  // the lexer has read it.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) scan.bytes.append(chunk, n);
  std::fclose(f);
  ScriptThreadState* before = ktlThreadState();
  // The scan runs in a state of its own with a host that answers 0 to everything, so the caller's
  // state and host see nothing of it.
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return 0;
  ktlSwitchState(st);
  st->initialised = 1;
  st->ansiSource = 0;
  ktlSetHostProc(st, answerNothing);
  uint8_t result = 0;
  if (ktlLexBegin()) {
    ScriptLexSource source;
    ktlLexGetSource(&source);
    source.reader = readScan;
    source.readerData = reinterpret_cast<intptr_t>(&scan);
    ktlLexSetSource(&source);
    ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, nullptr};
    st->compilerSession = &pos;
    const int32_t trap = ktlGuarded([&] {
      for (int32_t t = ktlLexStart(); t != kTokEnd; t = nextToken()) {
        // The first token comes from ktlLexStart and not from nextToken, so a code page switch at
        // the very top of the file is handled here.
        if (t == kTokCpDos || t == kTokCpWin) ktlLexSetCodePage(t == kTokCpWin ? 1 : 0);
        if (t == kTokMacro) scanProc(&scan, "");
        if (t == kTokClass) scanClass(&scan);
      }
    });
    // A file that ends inside a block still succeeds; a stop asked for by the callback, like other
    // traps, gives 0.
    result = trap == 0 || trap == kTrapEnd ? 1 : 0;
    // pos ends with this block, so the state must not keep pointing to it.
    st->compilerSession = nullptr;
    ktlLexEnd();
  }
  // The host procedure is taken out before the state is destroyed, and the caller's state is made
  // current again last.
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(before);
  return result;
}
