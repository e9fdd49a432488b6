// Modules, the symbols of their scopes, constants and providers.
#include "ktl/ktlmodule.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "ktl/ktlbtvar.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlextlib.h"
#include "ktl/ktllex.h"
#include "ktl/ktlload.h"
#include "ktl/ktlnameindex.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlvalue.h"
#include "ktl/ktlweakref.h"
#include "os/osmodule.h"

namespace {

// Names compared first by their first letters: walks of long symbol lists
// mostly pass names that differ there.
inline bool sameName(const char* a, const char* b) {
  return a[0] == b[0] && std::strcmp(a, b) == 0;
}

// The symbols of a list by name, each name's symbols in list order.  It
// holds while the list's change count is the one it was made at: the
// module's own insertions keep it current (putSymbol), any other change
// of the list makes it again at the next search.
struct ListNameIndex {
  // The keys are views of the symbols' own name text, not copies. An entry is therefore good only
  // while its symbol lives, and the change count must be compared before a search trusts the map.
  std::unordered_map<std::string_view, std::vector<ScriptSymbol*>> byName;
  uint32_t changes = 0;
  bool made = false;
};

// Two lists of a module are indexed, its globals and its own locals. The parameters have no index
// and are walked one by one.
struct ModuleNameIndex {
  ListNameIndex globals;
  ListNameIndex locals;
};

// With make false a module that has no index yet stays without one and the answer is null. Null
// also answers a list other than the two indexed ones, so symbolsNamed, which uses the result
// unchecked, must be given the globals or the module's own locals.
ListNameIndex* listIndexOf(ScriptModule* m, RingList* list, bool make) {
  auto* index = static_cast<ModuleNameIndex*>(m->nameIndex);
  if (!index) {
    if (!make) return nullptr;
    m->nameIndex = index = new ModuleNameIndex;
  }
  if (list == &m->globals) return &index->globals;
  if (list == &m->scope.locals) return &index->locals;
  return nullptr;
}

// The symbols of the upper-cased name in one of the module's indexed
// lists, in list order; null when there is none.
const std::vector<ScriptSymbol*>* symbolsNamed(ScriptModule* m, RingList* list,
                                               const char* name) {
  // The vector handed back belongs to the index, and the next rebuild destroys it. A caller
  // walking it must not change the list and search the same list again before it is done.
  ListNameIndex* index = listIndexOf(m, list, true);
  const uint32_t changes = ringChanges(list);
  if (!index->made || index->changes != changes) {
    index->byName.clear();
    // Walking from the front puts equally named symbols into their vector in list order. The first
    // element is thus the one a plain walk of the list would have met first.
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s)))
      index->byName[s->name].push_back(s);
    index->changes = changes;
    index->made = true;
  }
  const auto found = index->byName.find(name);
  return found == index->byName.end() ? nullptr : &found->second;
}

// Puts a symbol first or last in one of the module's lists, keeping that
// list's index current when it was.
void putSymbol(ScriptModule* m, RingList* list, ScriptSymbol* s, bool first) {
  // The count is read before the insertion because the index can be extended only if it matched
  // the list as it was. Say the index and the list both stand at 7: the insertion makes the list
  // 8, the symbol is added to its vector and the index becomes 8. An index still at 5 is left
  // alone and rebuilt by the next search.
  const uint32_t before = ringChanges(list);
  if (first)
    ringInsertAt(list, s, 0);
  else
    ringAppend(list, s);
  ListNameIndex* index = listIndexOf(m, list, false);
  if (!index || !index->made || index->changes != before) return;
  const uint32_t after = ringChanges(list);
  // A step other than one means the list changed in a way the single added symbol does not account
  // for. The index then keeps its old count and counts as outdated.
  if (after != before + 1) return;
  std::vector<ScriptSymbol*>& named = index->byName[s->name];
  // A symbol put first in the list must also come first among its namesakes, or the indexed search
  // would answer an older one than a walk of the list does.
  if (first)
    named.insert(named.begin(), s);
  else
    named.push_back(s);
  index->changes = after;
}

// Clearing the pointer lets a later search build a new index instead of using the deleted one.
void freeNameIndex(ScriptModule* m) {
  delete static_cast<ModuleNameIndex*>(m->nameIndex);
  m->nameIndex = nullptr;
}

}  // namespace

namespace {

// A symbol carries two links, scopeLink for the list of its scope and indexLink for the state's
// name index, so it can stand in both at once. Lists of symbols are set up with this offset.
constexpr int32_t kScopeLink = int32_t(offsetof(ScriptSymbol, scopeLink));

// The size of the fixed structure at the start of a symbol's block. The extra bytes begin right
// behind it, so ktlNewSymbol and ktlSymbolExtra must get the same answer for a symbol: its kind
// may not change later to one with another head.
size_t headSize(int kind) {
  switch (kind) {
    case kSymModule:
      return sizeof(ScriptModule);
    case kSymProcedure:
    case kSymClass:
    case kSymMethod:
      return sizeof(ScriptScopeSymbol);
    default:
      return sizeof(ScriptSymbol);
  }
}

// True for modules, procedures, classes and methods. ktlNewSymbol and ktlReleaseSymbol reach the
// part through ScriptScopeSymbol, and for a new module too, which needs ScriptModule to begin with
// the same head and scope.
bool hasScopePart(int kind) { return headSize(kind) > sizeof(ScriptSymbol); }

int releaseElement(void* s) {
  ktlReleaseSymbol(static_cast<ScriptSymbol*>(s));
  return 0;
}

int freeElement(void* block) {
  ktlFree(block);
  return 0;
}

void initScopePart(ScriptScopePart* p) {
  ringInit(&p->locals, 0, kScopeLink);
  ringInit(&p->parameters, 0, kScopeLink);
  ringInit(&p->body, 0, 0);
  ringInit(&p->strings, 0, 0);
  ringInit(&p->errorBody, 0, 0);
}

// The body of a native part is not treated as a statement list and is left alone. The error body,
// the symbols and the strings are released in both cases.
void releaseScopePart(ScriptScopePart* p) {
  if (!p->native) ktlFreeStmtList(&p->body);
  ringClear(&p->locals, releaseElement);
  ringClear(&p->parameters, releaseElement);
  ktlFreeStmtList(&p->errorBody);
  ringClear(&p->strings, freeElement);
}

ScriptThreadState* state() { return ktlThreadState(); }

ScriptModule* firstModule(RingList* list) { return static_cast<ScriptModule*>(ringFirst(list)); }
ScriptModule* nextModule(RingList* list, ScriptModule* m) {
  return static_cast<ScriptModule*>(ringNext(list, m));
}

// The comparison is exact, so the name must already have the form ktlModuleNameOf gives, upper
// case and without directory or extension. Of two modules with the same name the earlier in the
// list is found.
ScriptModule* findIn(RingList* list, const char* moduleName) {
  for (ScriptModule* m = firstModule(list); m; m = nextModule(list, m))
    if (std::strcmp(m->head.name, moduleName) == 0) return m;
  return nullptr;
}

// The copy belongs to the caller, who gives it back with ktlFree. Null is not accepted as text.
char* textCopy(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(ktlAllocOrThrow(n));
  std::memcpy(copy, text, n);
  return copy;
}

// Puts a new module-level symbol in front of the current module's globals
// and in the name index, or hides it while hidden definitions are on.
void enterGlobal(ScriptSymbol* s, bool hideable) {
  // A hidden symbol is kept out of the name index, yet it still joins the module's globals, where
  // searches that do not skip hidden symbols find it. With no current module the symbol ends up in
  // no list, and its caller holds the one pointer to it.
  ScriptThreadState* st = state();
  if (hideable && st && st->hiddenDefs) s->flags |= kSymHidden;
  if (st && !(s->flags & kSymHidden))
    ktlNameIndexAdd(static_cast<GlobalNameIndex*>(st->globalNames), s);
  if (ScriptModule* m = ktlCurModule()) putSymbol(m, &m->globals, s, true);
}

// A zombie's globals leave the name index; a re-attached module's visible
// ones enter it again.
void indexGlobals(ScriptModule* m, GlobalNameIndex* index) {
  // A null index means unlinking alone, as when a module becomes a zombie. With an index given,
  // the unlinking comes first so that a symbol still linked is not entered a second time.
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
       s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s))) {
    if (s->indexLink.owner) ringUnlinkSelf(&s->indexLink);
    if (index && !(s->flags & kSymHidden)) ktlNameIndexAdd(index, s);
  }
}

// The extension's attach entry: the one set, else "KtlAttach" (or
// "_KtlAttach@4") of its library.
KtlAttachFn attachOf(ScriptModule* m) {
  // The second name is the decorated form of a 32-bit stdcall function with four bytes of
  // arguments. A name found in the library is not stored in the module, so it is looked up again
  // on the next call; null means there is nothing to call.
  if (m->attach || !m->library) return m->attach;
  void* fn = osModuleSymbol(m->library, "KtlAttach");
  if (!fn) fn = osModuleSymbol(m->library, "_KtlAttach@4");
  return reinterpret_cast<KtlAttachFn>(fn);
}

}  // namespace

// Reduces a path to the name modules are compared by. "C:\lib\calc.util.mac" loses its directory,
// then everything from the last dot, and gives "CALC.UTIL". The buffer must hold kModuleNameMax +
// 1 bytes. Null, an empty text or a path ending in a separator gives "$".
void ktlModuleNameOf(const char* fileName, char* out) {
  const char* base = fileName ? fileName : "";
  for (const char* p = base; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  // A dot in first place does not start an extension, so ".mac" gives ".MAC" and not an empty
  // name.
  const char* dot = std::strrchr(base, '.');
  size_t n = dot && dot != base ? size_t(dot - base) : std::strlen(base);
  // Longer names are cut, so two files whose names agree in the first kModuleNameMax characters
  // count as the same module.
  if (n > kModuleNameMax) n = kModuleNameMax;
  if (n == 0) {
    std::strcpy(out, "$");
    return;
  }
  std::memcpy(out, base, n);
  out[n] = '\0';
  ktlStrUpr(out);
}

// Makes a symbol as one block: head, extra bytes, name, display name. For "Total" with 8 extra
// bytes that is the head plus 8 + 6 + 6 bytes, with "TOTAL" as the name to search by and "Total"
// as the one to show. Because the names lie inside the block, a single ktlFree releases
// everything. The symbol is not put in a list here; that is left to the caller.
ScriptSymbol* ktlNewSymbol(const char* name, int kind, size_t extra, bool keepCase,
                           const char* displayName) {
  if (!name) name = "";
  if (!displayName) displayName = name;
  const size_t head = headSize(kind);
  const size_t nameLen = std::strlen(name) + 1;
  const size_t displayLen = std::strlen(displayName) + 1;
  auto* block = static_cast<char*>(ktlAllocOrThrow(head + extra + nameLen + displayLen));
  auto* s = reinterpret_cast<ScriptSymbol*>(block);
  char* upper = block + head + extra;
  std::memcpy(upper, name, nameLen);
  if (!keepCase) ktlStrUpr(upper);
  char* display = upper + nameLen;
  std::memcpy(display, displayName, displayLen);
  s->name = upper;
  s->displayName = display;
  s->kind = uint8_t(kind);
  ringLinkInit(&s->indexLink);
  ktlValInit(&s->value);
  if (hasScopePart(kind)) initScopePart(&reinterpret_cast<ScriptScopeSymbol*>(s)->scope);
  // A module owns itself. Any other symbol starts with the current module as its owner, or null
  // when there is none, and callers that place it elsewhere set the owner again.
  ScriptModule* m = kind == kSymModule ? reinterpret_cast<ScriptModule*>(s) : ktlCurModule();
  s->owner = m ? &m->head : nullptr;
  return s;
}

// For a symbol made with no extra bytes this is the address of its name, so it may be written
// through only when room was asked for.
void* ktlSymbolExtra(ScriptSymbol* s) {
  return s ? reinterpret_cast<char*>(s) + headSize(s->kind) : nullptr;
}

namespace {

// A module-level symbol of the kind (a global, or a binding variable).
ScriptSymbol* newGlobalOfKind(int kind, size_t extra, int type, const char* name, bool noList,
                              bool hide, bool keepCase, const char* displayName) {
  // Type 0 leaves the variable untyped. With noList the symbol still gets its flags and its place
  // in the name index, and the caller puts it in a list itself, as placeVar does.
  ScriptSymbol* s = ktlNewSymbol(name, kind, extra, keepCase, displayName);
  ScriptThreadState* st = state();
  if (type) {
    s->declaredType = uint8_t(type);
    s->flags |= kSymTyped;
  }
  if (hide || (st && st->hiddenDefs))
    s->flags |= kSymHidden;
  else if (st)
    ktlNameIndexAdd(static_cast<GlobalNameIndex*>(st->globalNames), s);
  auto* m = reinterpret_cast<ScriptModule*>(s->owner);
  // Ordinary names go to the front, so a later declaration is found before an earlier one of the
  // same name. Names starting with a brace go to the end, where the earliest stays the one found.
  if (!noList && m) putSymbol(m, &m->globals, s, s->name[0] != '{');
  return s;
}

}  // namespace

ScriptSymbol* ktlNewGlobal(int type, const char* name, bool noList, bool hide, bool keepCase,
                           const char* displayName) {
  return newGlobalOfKind(kSymGlobalVar, 0, type, name, noList, hide, keepCase, displayName);
}

ScriptSymbol* ktlAddConst(int type, const char* name, const ScriptValue* value) {
  ScriptSymbol* s = ktlNewGlobal(type, name, false, false, false, nullptr);
  // This replaces the flags ktlNewGlobal set instead of adding to them, so a constant counts as
  // typed even when type is 0. A null value leaves the cell as it was initialised.
  s->flags = kSymPredefined | kSymConstant | kSymTyped;
  if (value) ktlValCopy(value, &s->value);
  return s;
}

namespace {

// The constants of a module by value, for the types whose values compare
// equal exactly when their bytes do; the first symbol of each value.  It
// holds while the list's change count is the one it was made at:
// ktlConstSymbolOf's own appends keep it current, any other change makes
// it again at the next search.
struct ConstantIndex {
  // A key is the type byte followed by the bytes of the value. An INTEGER and a DATE with the same
  // four bytes therefore stay two constants.
  std::unordered_map<std::string, ScriptSymbol*> byValue;
  uint32_t changes = 0;
  bool made = false;
};

// Builds the key, or answers false for a type that must be compared with ktlValCompare instead. An
// INTEGER gives 1 + 4 = 5 bytes, and a STRING gives the type byte and its text without the closing
// zero. A STRING cell with no text at all gets no key, so it takes the slower way too.
bool constantKey(const ScriptValue* v, std::string* key) {
  size_t n = 0;
  switch (v->type) {
    case kValBool:
      n = 1;
      break;
    case kValInteger:
    case kValDate:
    case kValTime:
      n = 4;
      break;
    case kValDouble:
    case kValBigInt:
    case kValMoney:
    case kValMoneyL:
    case kValDecimal:
      n = 8;
      break;
    case kValString:
      if (!v->s) return false;
      key->assign(1, char(v->type));
      key->append(v->s);
      return true;
    default:
      return false;
  }
  key->assign(1, char(v->type));
  key->append(reinterpret_cast<const char*>(v->bytes), n);
  return true;
}

// Answers an index that matches the list at this moment, building it if needed. emplace leaves an
// existing key as it is, which is how the first symbol of a value stays the one answered.
ConstantIndex* constantIndexOf(ScriptModule* m) {
  auto* index = static_cast<ConstantIndex*>(m->constantIndex);
  if (!index) m->constantIndex = index = new ConstantIndex;
  const uint32_t changes = ringChanges(&m->constants);
  if (index->made && index->changes == changes) return index;
  index->byValue.clear();
  std::string key;
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->constants)); s;
       s = static_cast<ScriptSymbol*>(ringNext(&m->constants, s)))
    if (constantKey(&s->value, &key)) index->byValue.emplace(key, s);
  index->changes = changes;
  index->made = true;
  return index;
}

// Needed before a constant is released outside the list's own clearing, since the map would go on
// pointing at it.
void freeConstantIndex(ScriptModule* m) {
  delete static_cast<ConstantIndex*>(m->constantIndex);
  m->constantIndex = nullptr;
}

}  // namespace

// Equal constants share one symbol: the first use of 5 in a module appends a symbol, the second
// finds it by its key and answers the same pointer. The value of the symbol must stay unchanged
// afterwards, or every place using that constant would change with it.
ScriptSymbol* ktlConstSymbolOf(ScriptModule* m, const ScriptValue* value) {
  if (!m || !value) return nullptr;
  std::string key;
  const bool keyed = constantKey(value, &key);
  ConstantIndex* index = keyed ? constantIndexOf(m) : nullptr;
  if (index) {
    const auto found = index->byValue.find(key);
    if (found != index->byValue.end()) return found->second;
  } else {
    // Reached when the value has no key. The types are compared first, so values of different
    // types are not merged even if ktlValCompare would call them equal.
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->constants)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&m->constants, s)))
      if (s->value.type == value->type && ktlValCompare(&s->value, value) == 0) return s;
  }
  ScriptSymbol* s = ktlNewSymbol("", kSymGlobalVar, 0, true, nullptr);
  // ktlNewSymbol gave the constant the current module as owner, which need not be m.
  s->owner = &m->head;
  s->flags = kSymPredefined | kSymConstant;
  // A STRING cell's copy shares the counted text; the constant keeps a text
  // of its own.
  if (value->type == kValString) {
    const char* text = value->s ? value->s : "";
    ScriptValue own;
    ktlValInit(&own);
    own.type = kValString;
    own.s = ktlStrNew(text, std::strlen(text));
    ktlValMoveRaw(&own, &s->value);
  } else {
    ktlValCopy(value, &s->value);
  }
  // The same rule as in putSymbol: the index is extended only if it was current before the append
  // and the append counted as one change. Otherwise it stays outdated and constantIndexOf builds
  // it again.
  const uint32_t before = ringChanges(&m->constants);
  ringAppend(&m->constants, s);
  if (index && index->changes == before && ringChanges(&m->constants) == before + 1) {
    index->byValue.emplace(std::move(key), s);
    index->changes = before + 1;
  }
  return s;
}

ScriptSymbol* ktlConstSymbol() {
  ScriptLexer* lx = ktlLexer();
  return lx ? ktlConstSymbolOf(ktlCurModule(), &lx->value) : nullptr;
}

// Frees a symbol and what it holds, but does not take it out of its scope's list. The caller must
// have removed it before, as ktlDropSymbol does, or be clearing that list.
void ktlReleaseSymbol(ScriptSymbol* s) {
  if (!s) return;
  // The name index would otherwise keep a link into freed memory.
  if (s->indexLink.owner) ringUnlinkSelf(&s->indexLink);
  // A module has more lists than its scope part, and ktlReleaseModule frees the block itself, so
  // nothing more may be done with s here.
  if (s->kind == kSymModule) {
    ktlReleaseModule(reinterpret_cast<ScriptModule*>(s), true);
    return;
  }
  ktlValClear(&s->value);
  if (hasScopePart(s->kind)) releaseScopePart(&reinterpret_cast<ScriptScopeSymbol*>(s)->scope);
  ktlFree(s);
}

// For null or a symbol of another kind the caller gets the spare cell, emptied first, so that
// reading gives an empty value and writing touches no variable. What is stored there does not last
// beyond the next such call.
ScriptValue* ktlGlobalCell(ScriptSymbol* s) {
  if (s && s->kind == kSymGlobalVar) return &s->value;
  ScriptValue* spare = ktlSpareCell();
  if (spare) ktlValClear(spare);
  return spare;
}

void ktlSetGlobal(ScriptSymbol* s, int type, const void* native) {
  if (!s || s->kind != kSymGlobalVar) return;
  ktlValClear(&s->value);
  ktlValSet(&s->value, type, native);
}

// Searches this one scope, without its outer scopes or base classes. The name must already be in
// upper case. In a module the own locals come before the parameters and the globals, so a module's
// private symbol wins over its global of the same name.
ScriptSymbol* ktlFindInScope(ScriptSymbol* scope, const char* upperName, bool noHidden) {
  if (!scope || !upperName) return nullptr;
  auto search = [&](RingList* list) -> ScriptSymbol* {
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s)))
      if (sameName(s->name, upperName) && !(noHidden && (s->flags & kSymHidden))) return s;
    return nullptr;
  };
  if (scope->kind == kSymModule) {
    auto* m = reinterpret_cast<ScriptModule*>(scope);
    auto searchNamed = [&](RingList* list) -> ScriptSymbol* {
      if (const std::vector<ScriptSymbol*>* named = symbolsNamed(m, list, upperName))
        for (ScriptSymbol* s : *named)
          if (!(noHidden && (s->flags & kSymHidden))) return s;
      return nullptr;
    };
    if (ScriptSymbol* s = searchNamed(&m->scope.locals)) return s;
    if (ScriptSymbol* s = search(&m->scope.parameters)) return s;
    return searchNamed(&m->globals);
  }
  if (!hasScopePart(scope->kind)) return nullptr;
  auto* p = &reinterpret_cast<ScriptScopeSymbol*>(scope)->scope;
  if (ScriptSymbol* s = search(&p->locals)) return s;
  return search(&p->parameters);
}

// Searches from near to far: the scope and its outer scopes, the module named, the state's lookup
// module, then the globals of all listed modules in list order. The first hit ends the search.
// Names longer than the buffer are cut before they are compared.
ScriptSymbol* ktlFindSymbolEx(const char* name, ScriptSymbol* scope, bool noHidden,
                              const char* moduleName) {
  ScriptThreadState* st = state();
  if (!name || !st) return nullptr;
  char upper[kLexTextSize];
  std::snprintf(upper, sizeof upper, "%s", name);
  ktlStrUpr(upper);
  // Hidden symbols count here whatever noHidden says, since the search starts from inside the
  // scopes that hold them. The walk ends at the module, which has no outer scope to go on to.
  for (ScriptSymbol* sc = scope; sc;) {
    if (ScriptSymbol* s = ktlFindInScope(sc, upper, false)) return s;
    if (sc->kind == kSymModule) break;
    sc = hasScopePart(sc->kind) ? reinterpret_cast<ScriptScopeSymbol*>(sc)->scope.outer : nullptr;
  }
  // If the named module is not listed or does not have the symbol, the search goes on with the
  // other places instead of failing.
  if (moduleName && *moduleName) {
    char modName[kModuleNameMax + 1];
    ktlModuleNameOf(moduleName, modName);
    if (ScriptModule* m = findIn(&st->modules, modName))
      if (ScriptSymbol* s = ktlFindInScope(&m->head, upper, noHidden)) return s;
  }
  if (auto* m = static_cast<ScriptModule*>(st->lookupModule))
    if (ScriptSymbol* s = ktlFindInScope(&m->head, upper, noHidden)) return s;
  // Symbols of foreign modules are limited to visible globals, even when noHidden is false. The
  // modules' own locals are not looked at.
  for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
    if (const std::vector<ScriptSymbol*>* named = symbolsNamed(m, &m->globals, upper))
      for (ScriptSymbol* s : *named)
        if (!(s->flags & kSymHidden)) return s;
  return nullptr;
}

ScriptSymbol* ktlFindSymbol(const char* name, ScriptSymbol* scope) {
  return ktlFindSymbolEx(name, scope, true, nullptr);
}

namespace {

// The kind is checked after the search is over. If the first symbol of the name is a file, a
// record or an array, the answer is null even when a variable of that name exists further on.
ScriptSymbol* globalKind(ScriptSymbol* s) {
  const bool global = s && (s->kind == kSymGlobalVar || s->kind == kSymProcedure ||
                            s->kind == kSymClass || s->kind == kSymExtClass);
  return global ? s : nullptr;
}

}  // namespace

ScriptSymbol* ktlFindGlobal(const char* name) {
  return globalKind(ktlFindSymbolEx(name, nullptr, true, nullptr));
}

// Goes through ktlFindInScope, so the module's own locals and parameters are searched as well as
// its globals, with hidden symbols skipped.
ScriptSymbol* ktlFindGlobalIn(const char* name, ScriptModule* module) {
  if (!name || !module) return nullptr;
  char upper[kLexTextSize];
  std::snprintf(upper, sizeof upper, "%s", name);
  ktlStrUpr(upper);
  return globalKind(ktlFindInScope(&module->head, upper, true));
}

// Makes a module without listing it, opens its scope and answers what the host said to the
// message. The module exists even when that answer is not zero, so the caller has to look at both
// and list or release it.
int ktlNewModule(ScriptThreadState* st, const char* fileName, ScriptModule** out, bool native,
                 const char* fullName, const char* displayName) {
  if (out) *out = nullptr;
  if (!st) return 0;
  // Scope, host message and current module all work on the thread's current state, so st is made
  // current for the whole of this and the former state is put back at the end.
  ScriptThreadState* before = ktlSwitchState(st);
  char name[kModuleNameMax + 1];
  ktlModuleNameOf(fileName && *fileName ? fileName : displayName, name);
  auto* m = reinterpret_cast<ScriptModule*>(
      ktlNewSymbol(name, kSymModule, 0, true, displayName ? displayName : name));
  m->head.owner = &m->head;
  m->scope.native = native ? 1 : 0;
  ringInit(&m->globals, 0, kScopeLink);
  ringInit(&m->constants, 0, kScopeLink);
  ringInit(&m->providers, 0, int32_t(offsetof(ScriptProvider, link)));
  // The lists of statements and objects refer to elements they do not own. Clearing them leaves
  // those elements to whoever holds them.
  ringInit(&m->statements, RING_NOT_OWNER, int32_t(offsetof(ScriptStmt, moduleLink)));
  // Objects start with their method table, then their link.
  ringInit(&m->objects, RING_NOT_OWNER, int32_t(sizeof(void*)));
  ringInit(&m->allocations, 0, 0);
  ringInit(&m->imports, 0, 0);
  m->arenaFlag = st->arenaFlag;
  // No id yet; ktlSetModuleId gives one. Until then ktlFindModuleById(-1) would answer the first
  // module without an id.
  m->fileId = -1;
  const char* full = fullName ? fullName : fileName ? fileName : "";
  m->fileName = textCopy(full);
  const char* shown = fileName ? fileName : full;
  m->fileDisplayName = textCopy(shown);
  if (out) *out = m;
  // Scopes still open are dropped, and the module becomes the outermost entry at depth 1.
  // ktlSymbolList relies on this when it takes depth 2 or more to mean inside a procedure or
  // class.
  ktlScopeReset(st, false);
  // ktlScopeReset does nothing when the state has no scope yet, and ktlScope makes one then, so
  // the declaration rule has to be set here as well.
  if (ScriptScope* sc = ktlScope()) sc->explicitDecl = st->declarationsRequired;
  ktlPushScope(&m->head, 0);
  const int answer = ktlHostMsg(kMsgModuleCreated, m);
  ktlSwitchState(before);
  return answer;
}

void ktlAddModule(ScriptModule* m) {
  ScriptThreadState* st = state();
  if (!st || !m) return;
  // The last module must be read before the append; afterwards it would be m itself.
  m->previous = static_cast<ScriptModule*>(ringLast(&st->modules));
  ringAppend(&st->modules, m);
}

int ktlNewModuleListed(ScriptThreadState* st, const char* fileName, ScriptModule** out, bool native,
                       const char* fullName, const char* displayName) {
  ScriptModule* m = nullptr;
  const int answer = ktlNewModule(st, fileName, &m, native, fullName, displayName);
  if (m) {
    // ktlNewModule has already put the former state back, while ktlAddModule lists in the current
    // one, so st is made current again.
    ScriptThreadState* before = ktlSwitchState(st);
    ktlAddModule(m);
    ktlSwitchState(before);
  }
  if (out) *out = m;
  return answer;
}

ScriptModule* ktlFindModule(const char* name) {
  ScriptThreadState* st = state();
  if (!st || !name) return nullptr;
  char modName[kModuleNameMax + 1];
  ktlModuleNameOf(name, modName);
  return findIn(&st->modules, modName);
}

bool ktlModuleExists(const char* name) { return ktlFindModule(name) != nullptr; }

ScriptModule* ktlFindModuleById(int32_t id) {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
    if (m->fileId == id) return m;
  return nullptr;
}

bool ktlSetModuleId(const char* name, int32_t id) {
  ScriptModule* m = ktlFindModule(name);
  if (m) m->fileId = id;
  return m != nullptr;
}

// The module being imported comes first, then the one set as current, then the last one listed.
// New symbols take their owner and their list from this answer, so while an import is on they go
// to the imported module, whatever ktlSetCurModule was given.
ScriptModule* ktlCurModule() {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  if (st->importChain) return st->importChain;
  if (st->currentModule) return st->currentModule;
  return static_cast<ScriptModule*>(ringLast(&st->modules));
}

// Answers the former module so that the caller can put it back.
ScriptModule* ktlSetCurModule(ScriptModule* m) {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  ScriptModule* before = st->currentModule;
  st->currentModule = m;
  return before;
}

void ktlDropModule(ScriptModule* m, bool force) {
  ScriptThreadState* st = state();
  if (!st || !m) return;
  // The module must leave the list before it is released, because the release either appends it to
  // the zombies or frees it.
  ringRemove(&st->modules, m);
  ktlReleaseModule(m, force);
}

bool ktlDropModuleByName(const char* name, bool force) {
  ScriptModule* m = ktlFindModule(name);
  if (m) ktlDropModule(m, force);
  return m != nullptr;
}

// The flag is cleared before the call, so done runs once per initialisation even if it leads back
// here, or if ktlRunDone ran first and the module is released later.
void ktlModuleDone(ScriptModule* m) {
  if (!m || !m->initialised) return;
  m->initialised = 0;
  if (m->done) m->done();
}

// Releases a module that is no longer in the module list. Without force, one that still has
// objects in use or providers is kept as a zombie: its names leave the index, its attach function
// is told 0, and its memory, library and symbols stay for ktlReattachModule. In the other cases
// everything is taken apart and the block is freed.
void ktlReleaseModule(ScriptModule* m, bool force) {
  ScriptThreadState* st = state();
  if (!m) return;
  if (!force && st && (m->objectsInUse > 0 || ringFirst(&m->providers))) {
    m->objectsActive = 0;
    indexGlobals(m, nullptr);
    ringAppend(&st->zombieModules, m);
    if (KtlAttachFn attach = attachOf(m)) attach(0);
    return;
  }
  // Nothing of the state goes on naming the module.
  if (st && st->currentModule == m) st->currentModule = nullptr;
  if (st && st->importChain == m) st->importChain = nullptr;
  if (st && st->lookupModule == m) st->lookupModule = nullptr;
  // New entries go to the front of the scope list, so the last one is the outermost. If that is
  // this module, the entries inside it belong to its compilation too, and the whole scope is
  // emptied.
  if (st && st->compileScope) {
    auto* sc = static_cast<ScriptScope*>(st->compileScope);
    auto* outermost = static_cast<ScriptScopeEntry*>(ringLast(&sc->entries));
    if (outermost && outermost->symbol == &m->head) ktlScopeReset(st, false);
  }
  ktlClassInstancesForget(m);
  uint8_t arena = 0;
  // The memory is given back under the arena flag the module was made with; the state's own flag
  // returns near the end.
  if (st) arena = std::exchange(st->arenaFlag, m->arenaFlag);
  m->objectsActive = 0;
  ktlHostMsg(kMsgModuleReleased, const_cast<char*>(m->head.name));
  // This drops the links alone. It comes before the bodies of the procedures and of the module are
  // freed, while the linked statements still exist.
  ringClear(&m->statements, nullptr);
  ringClear(&m->globals, releaseElement);
  ringClear(&m->constants, releaseElement);
  // Both indexes point at symbols released just above, so no search of this module may come
  // between the clearing and these calls.
  freeConstantIndex(m);
  freeNameIndex(m);
  releaseScopePart(&m->scope);
  ringClear(&m->objects, nullptr);
  ringClear(&m->providers, [](void* p) {
    auto* provider = static_cast<ScriptProvider*>(p);
    if (provider->cleanup) provider->cleanup(provider->data);
    ktlFree(provider);
    return 0;
  });
  ringClear(&m->allocations, freeElement);
  ringClear(&m->imports, freeElement);
  // Import records in other modules still name this one and must go before its memory does.
  if (st) ktlForgetImportsOf(st, m);
  // By now the module's globals, constants and providers are gone, so done cannot count on them.
  // It has to run before the library is unloaded, since its code may lie there, and the same holds
  // for the provider cleanups above.
  ktlModuleDone(m);
  extClassesForget(m);
  if (m->library) ktlExtLibUnload(m->library);
  m->library = nullptr;
  ktlFree(const_cast<char*>(m->fileName));
  ktlFree(const_cast<char*>(m->fileDisplayName));
  if (st) st->arenaFlag = arena;
  // The module's name is inside this block, so it could be given to the host earlier but not after
  // this.
  ktlFree(m);
}

// Undoes what ktlReleaseModule did to a zombie: back in the list, visible names back in the index,
// the host told, objects active, and attach called with 1 last. The name may be a path. Null means
// there is no such zombie, and the loader then tries its other sources.
ScriptModule* ktlReattachModule(const char* name) {
  ScriptThreadState* st = state();
  if (!st || !name) return nullptr;
  char modName[kModuleNameMax + 1];
  ktlModuleNameOf(name, modName);
  ScriptModule* m = findIn(&st->zombieModules, modName);
  if (!m) return nullptr;
  ringRemove(&st->zombieModules, m);
  ktlAddModule(m);
  indexGlobals(m, static_cast<GlobalNameIndex*>(st->globalNames));
  ktlHostMsg(kMsgModuleAttached, m);
  m->objectsActive = 1;
  if (KtlAttachFn attach = attachOf(m)) attach(1);
  return m;
}

namespace {

// Stores the functions without calling them. The arena flag of the moment is kept so that
// ktlFreeProviders can run the cleanup under the same one.
ScriptProvider* newProvider(RingList* list, KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                            KtlProviderCreateFn createByName, KtlProviderSelfInfoFn selfInfo) {
  auto* p = static_cast<ScriptProvider*>(ktlAllocOrThrow(sizeof(ScriptProvider)));
  p->init = init;
  p->cleanup = cleanup;
  p->createByName = createByName;
  p->selfInfo = selfInfo;
  ScriptThreadState* st = state();
  p->arenaFlag = st ? st->arenaFlag : 0;
  ringAppend(list, p);
  return p;
}

// Visits the provider's self-description objects "$KtlSelfInfo0" to
// "$KtlSelfInfo999" up to the first missing one, with the class name each
// starts with, until visit answers true.
template <class Visit>
bool eachSelfInfo(ScriptProvider* p, Visit visit) {
  // The first word of such an object is the pointer to its class name. Numbering must have no gap:
  // with objects 0, 1 and 3 the walk stops at 2 and does not see 3. The longest key,
  // "$KtlSelfInfo999", takes 16 bytes with its end.
  for (int i = 0; p->selfInfo && i <= 999; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "$KtlSelfInfo%d", i);
    void* info = p->selfInfo(p->data, key);
    if (!info) break;
    if (visit(info, *static_cast<const char* const*>(info))) return true;
  }
  return false;
}

}  // namespace

ScriptProvider* ktlAddProvider(KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                               KtlProviderCreateFn createByName, KtlProviderSelfInfoFn selfInfo) {
  // Without a current module nothing is made and init is not called. Otherwise the provider is
  // initialised at once, because its self-description can be asked for only after init has filled
  // in its data.
  ScriptModule* m = ktlCurModule();
  if (!m) return nullptr;
  ScriptProvider* p = newProvider(&m->providers, init, cleanup, createByName, selfInfo);
  if (init) init(&p->data);
  p->initialised = 1;
  eachSelfInfo(p, [](void* info, const char* className) {
    // The class symbol keeps the description object in its extra word. It is entered as not
    // hideable, so it reaches the name index even while hidden definitions are on.
    ScriptSymbol* cls =
        ktlNewSymbol(className ? className : "", kSymExtClass, sizeof(void*), false, className);
    *static_cast<void**>(ktlSymbolExtra(cls)) = info;
    enterGlobal(cls, false);
    return false;
  });
  return p;
}

namespace {

int freeWith(void* w) {
  ktlFree(w);
  return 0;
}

// The symbol of the entry is left alone; it belongs to its list or its maker, not to the scope.
int freeEntry(void* e) {
  ringClear(&static_cast<ScriptScopeEntry*>(e)->withs, freeWith);
  ktlFree(e);
  return 0;
}

// Null for symbols without a scope part. The searches below take that as the end of the way, for
// example at a base class that has none.
ScriptScopePart* scopePartOf(ScriptSymbol* s) {
  if (!s) return nullptr;
  if (s->kind == kSymModule) return &reinterpret_cast<ScriptModule*>(s)->scope;
  return hasScopePart(s->kind) ? &reinterpret_cast<ScriptScopeSymbol*>(s)->scope : nullptr;
}

// ktlPushScope inserts at the front, so the first entry is the innermost. Asking makes the scope
// structure when the state has none.
ScriptScopeEntry* innermost() {
  ScriptScope* sc = ktlScope();
  return sc ? static_cast<ScriptScopeEntry*>(ringFirst(&sc->entries)) : nullptr;
}

// The first symbol of the name in a list, skipping hidden ones when asked
// and those rejected by accept.  An ExtClass only fills extClass.
template <class Accept>
ScriptSymbol* searchList(RingList* list, const char* name, bool noHidden, ScriptSymbol** extClass,
                         Accept accept) {
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
       s = static_cast<ScriptSymbol*>(ringNext(list, s))) {
    if (!sameName(s->name, name) || (noHidden && (s->flags & kSymHidden)) || !accept(s)) continue;
    // A native class does not end the walk. It is remembered once and the search goes on, so that
    // a variable or procedure of the same name wins and the class is used when nothing else turns
    // up.
    if (s->kind == kSymExtClass) {
      if (extClass && !*extClass) *extClass = s;
      continue;
    }
    return s;
  }
  return nullptr;
}

// searchList over one of a module's indexed lists.
ScriptSymbol* searchIndexed(ScriptModule* m, RingList* list, const char* name,
                            ScriptSymbol** extClass) {
  // Hidden symbols are not skipped here, since the callers search the current module, which may
  // see its own.
  const std::vector<ScriptSymbol*>* named = symbolsNamed(m, list, name);
  if (!named) return nullptr;
  for (ScriptSymbol* s : *named) {
    if (s->kind == kSymExtClass) {
      if (extClass && !*extClass) *extClass = s;
      continue;
    }
    return s;
  }
  return nullptr;
}

ScriptSymbol* searchLists(ScriptSymbol* scope, const char* name, ScriptSymbol** extClass) {
  ScriptScopePart* p = scopePartOf(scope);
  if (!p) return nullptr;
  auto any = [](ScriptSymbol*) { return true; };
  if (ScriptSymbol* s = searchList(&p->locals, name, false, extClass, any)) return s;
  return searchList(&p->parameters, name, false, extClass, any);
}

// Members of the base classes of a class; a kind-2 member does not count.
ScriptSymbol* searchBases(ScriptSymbol* cls, const char* name, bool noHidden,
                          ScriptSymbol** extClass) {
  auto notLocal = [](ScriptSymbol* s) { return s->kind != kSymLocalVar; };
  // Starts at the direct base, not at the class itself, and goes up one class at a time, so the
  // nearest redefinition is found first.
  for (ScriptScopePart* p = scopePartOf(cls); p && p->baseClass;) {
    ScriptScopePart* base = scopePartOf(p->baseClass);
    if (!base) break;
    if (ScriptSymbol* s = searchList(&base->locals, name, noHidden, extClass, notLocal)) return s;
    if (ScriptSymbol* s = searchList(&base->parameters, name, noHidden, extClass, notLocal))
      return s;
    p = base;
  }
  return nullptr;
}

// The current module is searched before the state's name index, so its own symbols win over those
// of other modules. A native class found on the way is kept in extClass while the index is still
// asked for an ordinary symbol. With localsOnly the index is left out.
ScriptSymbol* searchModuleAndIndex(const char* name, bool localsOnly, ScriptSymbol** extClass) {
  ScriptModule* m = ktlCurModule();
  if (m) {
    auto any = [](ScriptSymbol*) { return true; };
    if (ScriptSymbol* s = searchIndexed(m, &m->scope.locals, name, extClass)) return s;
    if (ScriptSymbol* s = searchList(&m->scope.parameters, name, false, extClass, any)) return s;
    if (ScriptSymbol* s = searchIndexed(m, &m->globals, name, extClass)) return s;
  }
  if (localsOnly) return nullptr;
  ScriptThreadState* st = state();
  ScriptSymbol* s =
      st ? ktlNameIndexFind(static_cast<GlobalNameIndex*>(st->globalNames), name, false) : nullptr;
  if (s && s->kind == kSymExtClass) {
    if (extClass && !*extClass) *extClass = s;
    return nullptr;
  }
  return s;
}

}  // namespace

ScriptScope* ktlScope() {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  // Made on first use and kept by the state until ktlScopeReset is called with freeIt.
  if (!st->compileScope) {
    auto* sc = static_cast<ScriptScope*>(ktlAllocOrThrow(sizeof(ScriptScope)));
    ringInit(&sc->entries, 0, int32_t(offsetof(ScriptScopeEntry, link)));
    st->compileScope = sc;
  }
  return static_cast<ScriptScope*>(st->compileScope);
}

// Works on the state given, not the current one. Without freeIt the structure stays for the next
// module, emptied and with the state's declaration rule.
void ktlScopeReset(ScriptThreadState* st, bool freeIt) {
  if (!st || !st->compileScope) return;
  auto* sc = static_cast<ScriptScope*>(st->compileScope);
  ringClear(&sc->entries, freeEntry);
  sc->scopeId = 0;
  sc->depth = 0;
  sc->explicitDecl = st->declarationsRequired;
  if (freeIt) {
    ktlFree(sc);
    st->compileScope = nullptr;
  }
}

// The entry remembers the scope id and declaration rule in force before it, and ktlPopScope puts
// them back. Pushes and pops must therefore be paired.
ScriptScopeEntry* ktlPushScope(ScriptSymbol* symbol, int32_t scopeId) {
  ScriptScope* sc = ktlScope();
  if (!sc) return nullptr;
  auto* e = static_cast<ScriptScopeEntry*>(ktlAllocOrThrow(sizeof(ScriptScopeEntry)));
  ringInit(&e->withs, 0, int32_t(offsetof(ScriptWithBinding, link)));
  e->symbol = symbol;
  e->scopeId = scopeId;
  // Parameters are numbered downwards: the first gets slot -1, the second -2. They thus stay apart
  // from locals, whose numbers go up.
  e->nextParam = -1;
  e->savedExplicit = sc->explicitDecl;
  e->savedOuterScopeId = sc->scopeId;
  ringInsertAt(&sc->entries, e, 0);
  sc->scopeId = scopeId;
  ++sc->depth;
  return e;
}

// Popping with no entry left changes nothing.
void ktlPopScope() {
  ScriptScope* sc = ktlScope();
  auto* e = sc ? static_cast<ScriptScopeEntry*>(ringPopFirst(&sc->entries)) : nullptr;
  if (!e) return;
  sc->scopeId = e->savedOuterScopeId;
  sc->explicitDecl = e->savedExplicit;
  --sc->depth;
  freeEntry(e);
}

ScriptScopePart* ktlScopePart(ScriptSymbol* symbol) { return scopePartOf(symbol); }

ScriptSymbol* ktlCurScope() {
  ScriptScopeEntry* e = innermost();
  if (e) return e->symbol;
  ScriptModule* m = ktlCurModule();
  return m ? &m->head : nullptr;
}

// Turns the wish of where to declare into a list. Automatic placing gives globals while only the
// module is open (depth 1) and locals from depth 2 on, as inside a procedure. The place really
// used is told through placed, which callers need because it can differ from the one asked for.
// Null is answered when a module's list is wanted and there is no module.
RingList* ktlSymbolList(int where, ScriptSymbol** scope, int* placed) {
  ScriptScope* sc = ktlScope();
  ScriptModule* m = ktlCurModule();
  if (where == kWhereLocalsToo) where = kWhereLocals;
  if (where == kWhereAuto) where = sc && sc->depth >= 2 ? kWhereLocals : kWhereGlobals;
  ScriptScopeEntry* e = innermost();
  // A module has no parameters; its own locals are the symbols other
  // modules cannot see.
  if ((where == kWhereLocals && !e) ||
      (where == kWhereParams && (!e || e->symbol->kind == kSymModule)))
    where = kWhereGlobals;
  if (placed) *placed = where;
  if (where == kWhereLocals || where == kWhereParams) {
    if (scope) *scope = e->symbol;
    ScriptScopePart* p = scopePartOf(e->symbol);
    return where == kWhereLocals ? &p->locals : &p->parameters;
  }
  if (scope) *scope = m ? &m->head : nullptr;
  if (!m) return nullptr;
  if (where == kWhereConstants) return &m->constants;
  if (where == 5) return &m->providers;
  return &m->globals;
}

namespace {

// A variable of kind (0: a plain variable of the place) placed as ktlNewVar
// places it.
ScriptSymbol* placeVar(int kind, size_t extra, int type, const char* name, int where,
                       ScriptSymbol** scope, bool noList, bool hide, bool keepCase,
                       const char* displayName) {
  // Takes one of three ways: a module's globals or constants, the module's own locals, or a list
  // inside a procedure, method or class. Slots are given out in the last case alone.
  int placed = 0;
  ScriptSymbol* owner = nullptr;
  RingList* list = ktlSymbolList(where, &owner, &placed);
  if (scope) *scope = owner;
  ScriptScope* sc = ktlScope();
  if (placed == kWhereGlobals || placed == kWhereConstants || placed == 5) {
    // noList is passed as true because the list is chosen here. The call still sets the flags and
    // enters a visible symbol in the name index.
    ScriptSymbol* s = newGlobalOfKind(kind ? kind : kSymGlobalVar, extra, type, name, true, hide,
                                      keepCase, displayName);
    auto* m = reinterpret_cast<ScriptModule*>(owner);
    if (!noList && list && m && placed != 5)
      putSymbol(m, list, s, placed == kWhereGlobals && s->name[0] != '{');
    return s;
  }
  if (owner->kind == kSymModule) {
    // The module's own list: a global no other module finds.
    ScriptSymbol* s = ktlNewSymbol(name, kind ? kind : kSymGlobalVar, extra, keepCase, displayName);
    if (type) {
      s->declaredType = uint8_t(type);
      s->flags |= kSymTyped;
    }
    if (!noList) putSymbol(reinterpret_cast<ScriptModule*>(owner), list, s, true);
    return s;
  }
  ScriptScopeEntry* e = innermost();
  const bool inClass = owner->kind == kSymClass;
  int made = kind ? kind : kSymLocalVar;
  // In a class body a plain variable or a record becomes a property. Other kinds keep their own.
  if (inClass && placed == kWhereLocals && (kind == 0 || kind == kSymRecord)) made = kSymProperty;
  ScriptSymbol* s = ktlNewSymbol(name, made, extra, keepCase, displayName);
  // Replaces the module ktlNewSymbol put in as owner by the procedure or class that holds the
  // variable.
  s->owner = owner;
  s->scopeId = sc ? sc->scopeId : 0;
  if (type) {
    s->declaredType = uint8_t(type);
    s->flags |= kSymTyped;
  }
  // Members, locals and parameters each have a counter in the innermost entry, so the numbers
  // depend on the order of declaration. They are used up even with noList.
  if (inClass && placed == kWhereLocals)
    s->slot = e->nextMember++;
  else if (placed == kWhereLocals)
    s->slot = e->nextLocal++;
  else
    s->slot = e->nextParam--;
  if (!noList) {
    // Locals go to the front, so the latest is found first. Parameters are appended and keep their
    // declared order.
    if (placed == kWhereLocals)
      ringInsertAt(list, s, 0);
    else
      ringAppend(list, s);
  }
  return s;
}

// A procedure or class at module level: LOCAL in the module's own list,
// PRIVATE hidden, else a global of the name index.
void enterModuleLevel(ScriptSymbol* s, int mode) {
  ScriptModule* m = ktlCurModule();
  // A LOCAL symbol bypasses the name index. It is inserted without putSymbol, so the list's change
  // count moves on and the locals index is rebuilt at the next search.
  if (mode == kDeclModeLocal && m) {
    ringInsertAt(&m->scope.locals, s, 0);
    return;
  }
  if (mode == kDeclModePrivate) s->flags |= kSymHidden;
  enterGlobal(s, true);
}

}  // namespace

ScriptSymbol* ktlNewVar(int type, const char* name, int where, ScriptSymbol** scope, bool noList,
                        bool hide, bool keepCase, const char* displayName) {
  return placeVar(0, 0, type, name, where, scope, noList, hide, keepCase, displayName);
}

ScriptSymbol* ktlNewVarOfKind(int kind, size_t extra, const char* name, int where, bool hide) {
  return placeVar(kind, extra, 0, name, where, nullptr, false, hide, false, nullptr);
}

ScriptScopeSymbol* ktlNewProc(const char* name, bool keepCase, const char* displayName, int mode,
                              const ScriptScopeSymbol* redefines) {
  // Inside a class body this makes a method, linked to the class as owner and outer scope, and
  // mode is not looked at. Elsewhere it makes a procedure and mode decides who can see it.
  ScriptScopeEntry* e = innermost();
  const bool inClass = e && e->symbol->kind == kSymClass;
  auto* p = reinterpret_cast<ScriptScopeSymbol*>(
      ktlNewSymbol(name, inClass ? kSymMethod : kSymProcedure, 0, keepCase, displayName));
  if (inClass) {
    ScriptScopePart* cls = scopePartOf(e->symbol);
    p->head.owner = e->symbol;
    p->scope.outer = e->symbol;
    // A redefinition takes over the number of the method it replaces, so both share one number,
    // and the class is marked as having redefinitions. A new method takes the class's next number.
    if (redefines) {
      p->scope.methodNumber = redefines->scope.methodNumber;
      p->scope.redefinition = 1;
      cls->redefinition = 1;
    } else {
      p->scope.methodNumber = cls->methodNumber++;
    }
    ringInsertAt(&cls->locals, &p->head, 0);
    return p;
  }
  enterModuleLevel(&p->head, mode);
  return p;
}

ScriptScopeSymbol* ktlNewClass(const char* name, ScriptSymbol* baseClass, bool keepCase,
                               const char* displayName, int mode) {
  auto* c =
      reinterpret_cast<ScriptScopeSymbol*>(ktlNewSymbol(name, kSymClass, 0, keepCase, displayName));
  c->scope.baseClass = baseClass;
  // Methods number on from the base class's.
  if (const ScriptScopePart* base = scopePartOf(baseClass))
    c->scope.methodNumber = base->methodNumber;
  enterModuleLevel(&c->head, mode);
  return c;
}

void ktlDropSymbol(ScriptSymbol* symbol, int where) {
  if (!symbol) return;
  RingList* list = ktlSymbolList(where, nullptr, nullptr);
  // The symbol may stand in another list than the one where names, or in none; it is then released
  // without being removed here.
  if (list && ringIndexOf(list, symbol) >= 0) ringRemove(list, symbol);
  // The index could still answer the constant that is about to be freed.
  if (where == kWhereConstants)
    if (ScriptModule* m = ktlCurModule()) freeConstantIndex(m);
  ktlReleaseSymbol(symbol);
}

ScriptSymbol* ktlImplicitVar() {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return nullptr;
  // Names starting with a brace belong to the module, even when first used inside a procedure.
  // Other names are placed by the depth of the scope.
  const bool special = lx->upper[0] == '{';
  return ktlNewVar(0, lx->text, special ? kWhereGlobals : kWhereAuto, nullptr, false, false, false,
                   nullptr);
}

namespace {

// Whether a variable a WITH block binds has a member of the name: by the
// member-id slot of the object a global holds already (a native module's
// object), else by its declared class: a native class's member, or a
// public one of a script class or its bases.
bool classHasMember(ScriptSymbol* variable, const char* name) {
  // An object already in the variable is asked first and its answer is final, -1 meaning no such
  // member. The declared class counts only when there is no object or it cannot be asked.
  if (variable->kind == kSymGlobalVar && variable->value.type == kValObject && variable->value.p) {
    void* object = variable->value.p;
    const ExtObjTable* t = ktlObjTable(object);
    if (ktlObjHas(t, 15, t ? t->memberId : nullptr)) return t->memberId(object, name) != -1;
  }
  ScriptSymbol* cls = variable->classSymbol;
  if (cls && cls->kind == kSymClass) return classFindMemberQuiet(cls, name, false, false) != nullptr;
  return extClassHasMember(cls, name);
}

}  // namespace

// Resolves a name as the compiler sees it at this point. The order is the open scopes from the
// inside out, members bound by WITH, the current module, then the name index. A native class is
// used only when all of these give nothing else. The owner answered is the scope the symbol was
// found in.
ScriptSymbol* ktlLookupName(const char* name, ScriptSymbol** owner, bool declaring, bool localsOnly,
                            bool allowSpecial) {
  ScriptScope* sc = ktlScope();
  if (owner) *owner = nullptr;
  if (!sc || !name) return nullptr;
  // Cleared on each lookup, so that after the call a value here means this very name came from a
  // WITH binding and its member has to be selected.
  sc->withHit = nullptr;
  ScriptSymbol* extClass = nullptr;
  ScriptSymbol* found = nullptr;
  ScriptSymbol* foundIn = nullptr;
  auto finish = [&](ScriptSymbol* s, ScriptSymbol* in) {
    if (!s && extClass) {
      s = extClass;
      in = extClass->owner;
    }
    if (owner) *owner = s ? in : nullptr;
    return s;
  };
  ScriptScopeEntry* e = innermost();
  const bool special = name[0] == '{';
  // At module level there are no inner scopes to search, so a declaration is checked against the
  // module and the index directly. A brace name may take the same way from inside a procedure,
  // since it is declared at module level.
  if (!e || (declaring && (sc->depth < 2 || (special && allowSpecial)))) {
    ScriptSymbol* s = searchModuleAndIndex(name, localsOnly, &extClass);
    return finish(s, s ? s->owner : nullptr);
  }
  // A declaration clashes only with names of its own scope, and in a class with those of its
  // bases. A local may therefore bear the name of something further out.
  if (declaring) {
    found = searchLists(e->symbol, name, &extClass);
    if (!found && e->symbol->kind == kSymClass)
      found = searchBases(e->symbol, name, false, &extClass);
    return finish(found, e->symbol);
  }
  // Counts the scope id down by one for each level left. With scope id 1 in a method, the class
  // around it is reached at 0 and its hidden members are skipped; with 2 it is reached at 1 and
  // they are found.
  int32_t countdown = sc->scopeId;
  bool first = true;
  for (ScriptScopeEntry* cur = e; cur && !found;
       cur = static_cast<ScriptScopeEntry*>(ringNext(&sc->entries, cur))) {
    ScriptSymbol* sym = cur->symbol;
    // The module is not searched in this loop but at the very end, so that WITH bindings come
    // before globals.
    if (sym->kind == kSymModule) break;
    if (first) {
      found = searchLists(sym, name, &extClass);
      foundIn = sym;
      // THIS is found among the method's symbols, but the owner reported is the class.
      if (found && sym->kind == kSymMethod && std::strcmp(name, "THIS") == 0)
        foundIn = scopePartOf(sym)->outer;
      if (!found && sym->kind == kSymClass) {
        found = searchBases(sym, name, false, &extClass);
        break;
      }
      first = false;
    } else {
      --countdown;
      if (sym->kind == kSymClass) {
        ScriptScopePart* p = scopePartOf(sym);
        const bool noHidden = countdown == 0;
        // From inside a class only real members count: properties, methods and classes. Whether
        // something was found or not, the walk ends at the class.
        auto members = [](ScriptSymbol* s) {
          return s->kind == kSymProperty || s->kind == kSymMethod || s->kind == kSymClass ||
                 s->kind == kSymExtClass;
        };
        found = searchList(&p->locals, name, noHidden, &extClass, members);
        if (!found) found = searchBases(sym, name, noHidden, &extClass);
        foundIn = sym;
        break;
      }
      found = searchLists(sym, name, &extClass);
      foundIn = sym;
    }
    ScriptScopePart* p = scopePartOf(sym);
    // The next entry is tried only when this scope has an outer one and was not opened from scope
    // id 0. Otherwise the entries below do not enclose it.
    if (found || !p || !p->outer || cur->savedOuterScopeId == 0) break;
  }
  if (found) return finish(found, foundIn);
  // A member of a native class reached through an object binding (the
  // native base of the class being compiled), or a field of a File or
  // Record variable a WITH block names: the parser selects it.
  for (auto* cur = static_cast<ScriptScopeEntry*>(ringFirst(&sc->entries)); cur;
       cur = static_cast<ScriptScopeEntry*>(ringNext(&sc->entries, cur)))
    for (auto* w = static_cast<ScriptWithBinding*>(ringFirst(&cur->withs)); w;
         w = static_cast<ScriptWithBinding*>(ringNext(&cur->withs, w))) {
      const int field = w->mode == 0 ? ibfHasField(w->symbol, name) : 0;
      // A structure that cannot be had was reported once: no more fields.
      if (field < 0) w->symbol = nullptr;
      if (w->symbol && (field > 0 || (w->mode == 2 && classHasMember(w->symbol, name)))) {
        sc->withHit = w;
        return finish(w->symbol, w->symbol->owner);
      }
    }
  // Reached when neither a scope nor a binding had the name, so a WITH member hides a global but
  // not a local.
  ScriptSymbol* s = searchModuleAndIndex(name, localsOnly, &extClass);
  return finish(s, s ? s->owner : nullptr);
}

ScriptSymbol* ktlLookup(ScriptSymbol** owner, bool declaring, bool localsOnly, bool allowSpecial) {
  ScriptLexer* lx = ktlLexer();
  return lx ? ktlLookupName(lx->upper, owner, declaring, localsOnly, allowSpecial) : nullptr;
}

// The meaning of the word is up to the caller: ktlFindClass stores the provider, which
// ktlSymbolExtra then gives back.
ScriptSymbol* ktlNewExtClassSymbol(const char* name, void* word) {
  if (!name) return nullptr;
  ScriptSymbol* cls = ktlNewSymbol(name, kSymExtClass, sizeof(void*), false, name);
  *static_cast<void**>(ktlSymbolExtra(cls)) = word;
  enterGlobal(cls, false);
  return cls;
}

ScriptSymbol* ktlFindClass(const char* name) {
  ScriptThreadState* st = state();
  if (!st || !name) return nullptr;
  char upper[kLexTextSize];
  std::snprintf(upper, sizeof upper, "%s", name);
  ktlStrUpr(upper);
  if (ScriptSymbol* s =
          ktlNameIndexFind(static_cast<GlobalNameIndex*>(st->globalNames), upper, true))
    return s;
  ScriptModule* m = ktlCurModule();
  bool isObject = false;
  // Providers are asked only when there is a module to hold the new symbol. A provider that knows
  // the class gets a class symbol made for it, which enterGlobal also puts in the name index for
  // later lookups.
  ScriptProvider* p = m ? ktlFindProvider(name, &isObject) : nullptr;
  if (!p) return nullptr;
  return ktlNewExtClassSymbol(name, p);
}

namespace {

// A value the state keeps under a name, apart from any module. The element owns its name and its
// value, and freeNamed releases both.
struct NamedValue {
  RingLink link;
  char* name;
  ScriptValue value;
};

int freeNamed(void* element) {
  auto* n = static_cast<NamedValue*>(element);
  ktlValClear(&n->value);
  ktlFree(n->name);
  ktlFree(n);
  return 0;
}

RingList* namedList(bool make) {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  if (!st->namedValues && make) {
    auto* list = static_cast<RingList*>(ktlAllocOrThrow(sizeof(RingList)));
    ringInit(list, 0, int32_t(offsetof(NamedValue, link)));
    st->namedValues = list;
  }
  return static_cast<RingList*>(st->namedValues);
}

// Letter case does not matter here, so "Path" and "PATH" are one entry, which keeps the spelling
// it was first set with.
NamedValue* findNamed(RingList* list, const char* name) {
  for (auto* n = static_cast<NamedValue*>(ringFirst(list)); n;
       n = static_cast<NamedValue*>(ringNext(list, n)))
    if (ktlStrICmp(n->name, name) == 0) return n;
  return nullptr;
}

}  // namespace

// A null value removes the name, and does not create the list just to find it empty. Setting an
// existing name writes into the same cell, so a pointer from ktlNamedGet stays good until the name
// is removed or the list is freed.
void ktlNamedSet(const char* name, const ScriptValue* value) {
  if (!name) return;
  RingList* list = namedList(value != nullptr);
  if (!list) return;
  NamedValue* n = findNamed(list, name);
  if (!value) {
    if (n) ringDelete(list, n, freeNamed);
    return;
  }
  if (!n) {
    n = static_cast<NamedValue*>(ktlAllocOrThrow(sizeof(NamedValue)));
    n->name = textCopy(name);
    ktlValInit(&n->value);
    ringAppend(list, n);
  }
  ktlValCopy(value, &n->value);
}

ScriptValue* ktlNamedGet(const char* name) {
  RingList* list = namedList(false);
  NamedValue* n = list && name ? findNamed(list, name) : nullptr;
  return n ? &n->value : nullptr;
}

// Works on the state given, which need not be the current one.
void ktlNamedFree(ScriptThreadState* st) {
  if (!st || !st->namedValues) return;
  auto* list = static_cast<RingList*>(st->namedValues);
  ringClear(list, freeNamed);
  ktlFree(list);
  st->namedValues = nullptr;
}

ScriptModule* ktlNewNativeModule(ScriptThreadState* st, const char* fileName,
                                 void (*initFn)(ScriptModule* module), KtlModuleDoneFn doneFn,
                                 bool* created, const char* displayName) {
  if (created) *created = false;
  if (!st) return nullptr;
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = nullptr;
  // If a module of that name is listed already, the answer is null and created stays false; the
  // existing module is not handed out.
  if (!ktlFindModule(fileName && *fileName ? fileName : displayName)) {
    ktlNewModule(st, fileName, &m, true, nullptr, displayName);
    m->moduleType = 3;
    m->done = doneFn;
    // The names are registered before the host is asked and before the module is listed, so no
    // search by module name finds it half made.
    if (initFn) initFn(m);
    // An answer other than zero is a veto. The module is not in the list yet, so it can be
    // released directly, and by force.
    if (ktlHostMsg(kMsgModuleAttached, m) != 0) {
      ktlReleaseModule(m, true);
      m = nullptr;
    } else {
      ktlAddModule(m);
      if (created) *created = true;
    }
  }
  ktlSwitchState(before);
  return m;
}

// Unlike ktlAddProvider this does not call init; ktlInitProviders does so for the providers it
// finds not yet initialised. Self-described classes get no symbols here.
ScriptProvider* ktlAddGlobalProvider(KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                                     KtlProviderCreateFn createByName,
                                     KtlProviderSelfInfoFn selfInfo) {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  return newProvider(&st->cleanups, init, cleanup, createByName, selfInfo);
}

void ktlFreeProviders() {
  ScriptThreadState* st = state();
  if (!st) return;
  // The provider is off the list before its cleanup runs. Should a cleanup register another one,
  // this loop takes that too, as it runs until the list is empty.
  while (auto* p = static_cast<ScriptProvider*>(ringPopFirst(&st->cleanups))) {
    const uint8_t arena = std::exchange(st->arenaFlag, p->arenaFlag);
    if (p->cleanup) p->cleanup(p->data);
    st->arenaFlag = arena;
    ktlFree(p);
  }
}

// Begins with an empty list: providers registered earlier are freed without their cleanup being
// called. The ones that count are registered from the host message onwards.
void ktlInitProviders() {
  ScriptThreadState* st = state();
  if (!st) return;
  while (void* p = ringPopFirst(&st->cleanups)) ktlFree(p);
  ktlHostMsg(kMsgProvidersStart, nullptr);
  extClassAddProvider();
  ktlWeakRefRegister();
  for (auto* p = static_cast<ScriptProvider*>(ringFirst(&st->cleanups)); p;
       p = static_cast<ScriptProvider*>(ringNext(&st->cleanups, p))) {
    // Skips one whose init has run already. A provider appended by another's init comes later in
    // the list and is still reached by this loop.
    if (p->initialised) continue;
    if (p->init) p->init(&p->data);
    p->initialised = 1;
  }
}

// Asks the state's providers before those of the modules, and the first that knows the class wins.
// isObject is set only when the class is one of a provider's self-description objects.
ScriptProvider* ktlFindProvider(const char* className, bool* isObject) {
  if (isObject) *isObject = false;
  ScriptThreadState* st = state();
  if (!st || !className) return nullptr;
  auto knows = [&](ScriptProvider* p) {
    // A provider with self-description is judged by that alone, without regard to letter case, and
    // createByName is not tried. For the others createByName is really called, but its result is
    // only tested for null; ktlProviderObject calls it again to get the object.
    if (p->selfInfo) {
      const bool known = eachSelfInfo(
          p, [&](void*, const char* name) { return name && ktlStrICmp(name, className) == 0; });
      if (known && isObject) *isObject = true;
      return known;
    }
    return p->createByName && p->createByName(p->data, className) != nullptr;
  };
  for (auto* p = static_cast<ScriptProvider*>(ringFirst(&st->cleanups)); p;
       p = static_cast<ScriptProvider*>(ringNext(&st->cleanups, p)))
    if (knows(p)) return p;
  for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
    for (auto* p = static_cast<ScriptProvider*>(ringFirst(&m->providers)); p;
         p = static_cast<ScriptProvider*>(ringNext(&m->providers, p)))
      if (knows(p)) return p;
  return nullptr;
}

// Offers the chosen globals to the host one by one, and only while the state is running. The
// filter bits add up: a constant needs the bits for variables and constants, and a brace name also
// the one for special names. Classes are not offered.
void ktlNotifyGlobals(ScriptValue* value, uint32_t filter) {
  ScriptThreadState* st = state();
  if (!st || !st->running) return;
  auto offered = [filter](const ScriptSymbol* s) {
    switch (s->kind) {
      case kSymGlobalVar:
        if (!(filter & kOfferVariables)) return false;
        if ((s->flags & kSymConstant) && !(filter & kOfferConstants)) return false;
        return s->name[0] != '{' || (filter & kOfferSpecial) != 0;
      case kSymProcedure:
        return (filter & kOfferProcedures) != 0;
      case kSymFile:
        return (filter & kOfferFiles) != 0;
      case kSymRecord:
        return (filter & kOfferRecords) != 0;
      case kSymArray:
        return (filter & kOfferArrays) != 0;
      default:
        return false;
    }
  };
  auto walk = [&](ScriptModule* m) {
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s))) {
      if (!offered(s)) continue;
      KtlGlobalOffer offer{value, m, s};
      // Any answer but zero ends the whole walk, including the modules still to come.
      if (ktlHostMsg(kMsgOfferGlobal, &offer) != 0) return false;
    }
    return true;
  };
  if (filter & kOfferAllModules) {
    for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
      if (!walk(m)) return;
  } else if (ScriptModule* m = ktlCurModule()) {
    walk(m);
  }
}

// Null when no provider knows the class, or when the one that does has no createByName.
void* ktlProviderObject(const char* className, int32_t) {
  bool isObject = false;
  ScriptProvider* p = ktlFindProvider(className, &isObject);
  return p && p->createByName ? p->createByName(p->data, className) : nullptr;
}

namespace {

// Visits the OBJECT values of every module's global variables.
template <class Visit>
void eachObjectGlobal(ScriptThreadState* st, Visit visit) {
  // Looks at the modules' global lists alone. Objects in locals, properties or the modules' own
  // locals are not visited.
  for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s)))
      if (s->kind == kSymGlobalVar && s->value.type == kValObject && s->value.p) visit(m, s);
}

}  // namespace

// The code travels as a number in the pointer argument, so the receiver must not read it as an
// address.
void ktlNotifyObjects(uint16_t code) {
  ScriptThreadState* st = state();
  if (!st) return;
  eachObjectGlobal(st, [code](ScriptModule*, ScriptSymbol* s) {
    void* object = s->value.p;
    const ExtObjTable* t = ktlObjTable(object);
    if (ktlObjHas(t, 17, t->message))
      t->message(object, kObjMsgNotify, reinterpret_cast<void*>(uintptr_t(code)));
  });
}

// Counts the globals holding this very object. The count is right even when the state has no
// output function, in which case no lines are written.
int32_t ktlDumpObjectGlobals(void* object) {
  ScriptThreadState* st = state();
  if (!st || !object) return 0;
  int32_t hits = 0;
  eachObjectGlobal(st, [&](ScriptModule* m, ScriptSymbol* s) {
    if (s->value.p != object) return;
    ++hits;
    if (!st->output) return;
    const std::string line =
        std::string("-- Global var ") + s->name + " in module " + m->head.name + "\r\n";
    st->output(line.c_str());
  });
  return hits;
}

// Empties the values but keeps the symbols. The modules are taken from the last to the first, so
// one listed later loses its values before those listed earlier. Symbols with flag 0x20 keep
// theirs.
void ktlClearGlobals() {
  ScriptThreadState* st = state();
  if (!st) return;
  for (auto* m = static_cast<ScriptModule*>(ringLast(&st->modules)); m;
       m = static_cast<ScriptModule*>(ringPrev(&st->modules, m)))
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s)))
      if (!(s->flags & 0x20)) ktlValClear(&s->value);
}

// The values are cleared first, so the modules' done functions run with the globals already empty.
void ktlShutdownScripts() {
  ktlClearGlobals();
  ktlRunDone();
}

// Runs in list order. ktlModuleDone clears the initialised flag, so a module released afterwards
// does not have its done function called again.
void ktlRunDone() {
  ScriptThreadState* st = state();
  if (!st) return;
  for (ScriptModule* m = firstModule(&st->modules); m; m = nextModule(&st->modules, m))
    ktlModuleDone(m);
}
