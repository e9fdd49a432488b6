// Declarations: module and procedure bodies, procedures, classes,
// variables, arrays, file and record declarations, WITH, IMPORT and
// ONERROR; and the compilation of one source module.
#include "ktl/ktldecl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlload.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

constexpr int32_t kErrMissing = 8, kErrNoProcName = 9, kErrNoBaseName = 10, kErrBadBase = 11;
constexpr int32_t kErrNoClassName = 12, kErrUndefined = 13, kErrRedefined = 16;
constexpr int32_t kErrNoTableName = 23, kErrNoStructName = 24, kErrBadKey = 25;
constexpr int32_t kErrNoFileName = 28, kErrUnsetConst = 34, kErrBadType = 62;
constexpr int32_t kErrNestedClass = 80;
// A procedure or class whose name is already taken is still created and parsed, under this name,
// so that the error does not stop the rest of its body from being read.
constexpr char kRedefName[] = "$KtlRedefSymbol";
constexpr uint32_t kThisFlags = kSymPredefined | kSymConstant | kSymTyped;
constexpr uint32_t kTraceImports = 0x2;

// Token sets end with 0. The two body sets differ in IMPORT, which bodyLoop accepts at module
// level alone; kErrorBodyEnds leaves out ONERROR, so an error part is ended by END or the end of
// the text.
const int32_t kModuleDecls[] = {kTokMacro, kTokFile, kTokImport, 0};
const int32_t kBodyDecls[] = {kTokMacro, kTokFile, 0};
const int32_t kBodyEnds[] = {kTokKwEnd, kTokOnError, kTokEnd, 0};
const int32_t kErrorBodyEnds[] = {kTokKwEnd, kTokEnd, 0};
const int32_t kPrefixed[] = {kTokClass, kTokMacro, kTokFile,  kTokRecord,
                             kTokVar,   kTokConst, kTokArray, 0};
const int32_t kParamStart[] = {kTokIdent, 0};
const int32_t kParamEnd[] = {kTokRParen, 0};
const int32_t kTypeFollows[] = {kTokRParen, kTokComma, kTokSemicolon, kTokAssign, kTokKwEnd,
                                kTokEnd,    0};

ScriptLexer* lex() { return ktlLexer(); }
// Without a lexer the answer is kTokEnd, the same as at the end of the text, so loops that wait
// for an end token still finish.
int32_t tok() {
  const ScriptLexer* lx = lex();
  return lx ? lx->token : kTokEnd;
}
void next() { ktlLexNext(); }

ScriptScopeEntry* innermost() {
  ScriptScope* sc = ktlScope();
  return sc ? static_cast<ScriptScopeEntry*>(ringFirst(&sc->entries)) : nullptr;
}

// Having no scope counts as module level, as does a depth of 0 or 1; from depth 2 on, variables go
// to the locals (see whereOf).
bool atModuleLevel() {
  const ScriptScope* sc = ktlScope();
  return !sc || sc->depth < 2;
}

// The symbol the current name already has where a declaration of mode
// would put it, or null.
ScriptSymbol* existing(int mode) {
  ScriptSymbol* owner = nullptr;
  return ktlLookup(&owner, true, mode != kDeclModeNone, true);
}

// The nearest extension class of a class: itself, else along its bases.
ScriptSymbol* extClassOf(ScriptSymbol* cls) {
  // The step limit ends the walk even if the base links formed a circle. A class with no extension
  // class among its bases gives null.
  for (int guard = 0; cls && guard < 10000; ++guard) {
    if (cls->kind == kSymExtClass) return cls;
    const ScriptScopePart* p = ktlScopePart(cls);
    cls = p ? p->baseClass : nullptr;
  }
  return nullptr;
}

// Call this after ktlPushScope for the method or class and before its parameter list is read: THIS
// is made as a parameter, so the later count of the parameters takes it in. While the body is
// parsed its class is the nearest extension class, or null; ktlParseProc and ktlParseClass put the
// script class there afterwards.
ScriptSymbol* newThis(ScriptSymbol* cls) {
  ScriptSymbol* self =
      ktlNewVar(kValObject, "THIS", kWhereParams, nullptr, false, false, false, "THIS");
  self->flags = kThisFlags;
  self->classSymbol = extClassOf(cls);
  return self;
}

// Where a variable of the mode goes, and whether it is hidden.
int whereOf(int mode, bool* hide) {
  *hide = false;
  // Below module level the prefix makes no difference: LOCAL, PRIVATE and no prefix all give a
  // visible local. PRIVATE hides a variable at module level, where the place is left to
  // kWhereAuto.
  if (!atModuleLevel()) return kWhereLocals;
  if (mode == kDeclModeLocal) return kWhereLocals;
  if (mode == kDeclModePrivate) *hide = true;
  return kWhereAuto;
}

// The name of a procedure or class being declared: its text, "" when it
// is missing (after missing), or the substitute of a redefinition.
// redefines gets a base-class method that a method of the same name
// replaces.
std::string declaredName(int mode, int32_t missing, ScriptScopeSymbol** redefines) {
  if (redefines) *redefines = nullptr;
  // The offending token is not consumed, so a missing name leaves it for the parameter list or the
  // body that follows.
  if (tok() != kTokIdent) {
    ktlRaiseError(missing);
    return "";
  }
  std::string name = lex()->text;
  if (ScriptSymbol* found = existing(mode)) {
    ScriptScopeEntry* e = innermost();
    const bool inClass = e && e->symbol->kind == kSymClass;
    // The owner decides the case. A method found through a base class has another owner and is
    // overridden; a second method of the same name in this class has this class as owner and is a
    // redefinition.
    if (redefines && inClass && found->kind == kSymMethod && found->owner != e->symbol) {
      *redefines = reinterpret_cast<ScriptScopeSymbol*>(found);
    } else {
      ktlLexRaiseHere(kErrRedefined);
      name = kRedefName;
    }
  }
  next();
  return name;
}

// The body, the ONERROR part and END of a procedure or class; the END
// statement ends its body.
void parseScopeTail(ScriptSymbol* scope) {
  ScriptScopePart* p = ktlScopePart(scope);
  {
    // The nesting level covers both the body and the ONERROR part and ends with the block, before
    // the END statement is made.
    KtlNestLevel nest;
    ktlParseBody(scope, false);
    if (tok() == kTokOnError) ktlParseOnError(scope);
  }
  // Made before END is checked, so endStatement is set even when END is missing; then its end
  // offset is simply not filled in here.
  auto* end = reinterpret_cast<ScriptEndStmt*>(ktlNewStmt(&p->body, kStmtEnd));
  p->endStatement = end;
  if (tok() == kTokKwEnd) {
    next();
    // Read after next(), when the previous token is END itself, so the statement reaches to the
    // end of that word.
    end->head.endOffset = lex()->pos.prevTokenEndOffset;
  } else {
    ktlRaiseError(kErrMissing, kTokKwEnd);
  }
}

// "(" parameters ")" when written; flag 0x4 when one has a type.
void parseParamList(ScriptSymbol* scope, ScriptSymbol** thisParam) {
  if (tok() != kTokLParen) return;
  next();
  // The result only says that some parameter has a written type; untyped lists leave the flag as
  // it was.
  if (ktlParseParams(thisParam)) scope->flags |= kSymTypedParams;
  ktlLexExpect(kTokRParen);
}

// One pass reads one declaration or statement, then skips to a token that can start or end
// something. The end test comes before the ";" test, so the last statement needs no separator, and
// the end token is left for the caller. A missing ";" is reported and the loop goes on with the
// next statement.
void bodyLoop(ScriptSymbol* scope, bool errorPart, bool moduleLevel) {
  ScriptScopePart* p = ktlScopePart(scope);
  RingList* list = errorPart ? &p->errorBody : &p->body;
  const int32_t* ends = errorPart ? kErrorBodyEnds : kBodyEnds;
  for (;;) {
    ktlMarkStatementStart();
    const int32_t t = tok();
    if (moduleLevel && t == kTokImport) {
      ktlParseImport();
    } else if (t == kTokWith) {
      ktlParseWith(scope);
    } else if (moduleLevel && (t == kTokCpWin || t == kTokCpDos)) {
      // A code page word is no statement: the continue passes over the end mark, the
      // resynchronising and the ";" test below.
      ktlLexSetCodePage(t == kTokCpWin ? 1 : 0);
      continue;
    } else {
      ktlParseDecl(kDeclModeNone, list);
    }
    ktlMarkStatementEnd();
    ktlLexSync(moduleLevel ? kModuleDecls : kBodyDecls, ktlStatementStarts(), ends);
    if (ktlLexTokenIn(ends)) return;
    if (tok() == kTokSemicolon)
      next();
    else
      ktlRaiseError(kErrMissing, kTokSemicolon);
  }
}

// text into out of size bytes, cut to fit.
void copyCut(char* out, size_t size, const char* text) {
  // size counts the terminator and must be at least 1, since size - 1 would wrap at 0. With size
  // 5, "abcdef" becomes "abcd".
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// A declaration's first or second argument: an identifier or a string.
bool declArg(char* out) {
  // On false neither the token nor out has changed, so the caller's buffer keeps the empty text it
  // started with.
  ScriptLexer* lx = lex();
  const char* text = nullptr;
  if (tok() == kTokIdent)
    text = lx->text;
  else if (tok() == kTokString)
    text = lx->value.s ? lx->value.s : "";
  if (!text) return false;
  // Copy first, then advance: text points at the lexer's current token, which next() replaces.
  copyCut(out, kDeclArgMax + 1, text);
  next();
  return true;
}

// The name with ".dbt" when it has no ".", cut to the binding's length.
void bindingName(char* out, const char* name, bool addExtension) {
  // For example "CUSTOMER" becomes "CUSTOMER.dbt" while "CUSTOMER.DAT" stays as written. The
  // extension is added before cutting, so a long name can lose part of it.
  std::string full = name;
  if (addExtension && !std::strchr(name, '.')) full += ".dbt";
  copyCut(out, kBindingNameMax + 1, full.c_str());
}

// The option words are keywords while a file declaration's options are read.
struct OptionWords {
  // The lexer knows its keywords by a count, so raising it switches the option words on. The
  // destructor puts the saved count back even when an error leaves the declaration by an
  // exception.
  int32_t saved;
  OptionWords() : saved(lex()->source.keywordCount) {
    ktlLexSetKeywordCount(saved + kLexOptionWords);
  }
  ~OptionWords() { ktlLexSetKeywordCount(saved); }
  OptionWords(const OptionWords&) = delete;
  OptionWords& operator=(const OptionWords&) = delete;
};

bool integerToken(int32_t* out) {
  ScriptLexer* lx = lex();
  // A number that is not an integer is refused too; the token then stays and out is not written.
  if (tok() != kTokNumber || lx->value.type != kValInteger) return false;
  *out = lx->value.i;
  next();
  return true;
}

}  // namespace

namespace {

ScriptSymbol* newBinding(int kind, const char* name, int where, bool hide,
                         const ScriptBindingDecl* decl) {
  ScriptSymbol* s = ktlNewVarOfKind(kind, sizeof(ScriptBindingDecl), name, where, hide);
  ScriptBindingDecl* d = ktlBindingDecl(s);
  // The symbol made may carry no binding record, as for a record inside a class, which becomes a
  // property; it is then returned without one.
  if (!d) return s;
  if (decl) {
    *d = *decl;
    // A given declaration is copied whole, and its last characters are forced to 0 so that both
    // texts end within their fields whatever the caller filled in.
    d->name[kDeclArgMax] = d->dictionary[kDeclArgMax] = '\0';
  } else {
    *d = ScriptBindingDecl{};
    // The defaults without a declaration: -2 is the open mode of a file declared with no mode
    // option, the same value ktlParseFileDecl starts from, and the record length matters to text
    // files alone.
    d->openMode = int8_t(kind == kSymFile ? -2 : 0);
    d->recordLength = kind == kSymTxtFile ? kTxtRecordLength : 0;
  }
  return s;
}

}  // namespace

ScriptSymbol* ktlNewFileVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl) {
  return newBinding(kSymFile, name, where, hide, decl);
}
ScriptSymbol* ktlNewRecordVar(const char* name, int where, bool hide,
                              const ScriptBindingDecl* decl) {
  return newBinding(kSymRecord, name, where, hide, decl);
}
ScriptSymbol* ktlNewArrayVar(const char* name, int where, bool hide) {
  return ktlNewVarOfKind(kSymArray, 0, name, where, hide);
}
ScriptSymbol* ktlNewTxtVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl) {
  return newBinding(kSymTxtFile, name, where, hide, decl);
}
ScriptSymbol* ktlNewDbfVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl) {
  return newBinding(kSymDbfFile, name, where, hide, decl);
}

// The way to tell whether a symbol has a binding record: other kinds and a null symbol give null,
// so callers test the result rather than the kind.
ScriptBindingDecl* ktlBindingDecl(ScriptSymbol* s) {
  if (!s) return nullptr;
  switch (s->kind) {
    case kSymFile:
    case kSymRecord:
    case kSymTxtFile:
    case kSymDbfFile:
      return static_cast<ScriptBindingDecl*>(ktlSymbolExtra(s));
    default:
      return nullptr;
  }
}

bool ktlParseModuleBody(ScriptModule* module, bool* userStopped) {
  if (userStopped) *userStopped = false;
  // A trap raised while parsing ends up as a nonzero code here instead of passing to the caller.
  // True therefore means that parsing ran through, not that no error was reported;
  // ktlCompileModuleSource compares the error count for that.
  const int32_t code = ktlGuarded([&] {
    bodyLoop(&module->head, false, true);
    if (tok() == kTokOnError) ktlParseOnError(&module->head);
    // Unlike a procedure or class, a module may go without END; then it gets no END statement here
    // and endStatement is not touched.
    if (tok() == kTokKwEnd) {
      auto* end = reinterpret_cast<ScriptEndStmt*>(ktlNewStmt(&module->scope.body, kStmtEnd));
      module->scope.endStatement = end;
      next();
      end->head.endOffset = lex()->pos.prevTokenEndOffset;
    }
  });
  if (code == kTrapEnd2 && userStopped) *userStopped = true;
  return code == 0;
}

void ktlParseBody(ScriptSymbol* scope, bool errorPart) { bodyLoop(scope, errorPart, false); }

void ktlParseDecl(int mode, RingList* list) {
  ktlMarkStatementStart();
  switch (tok()) {
    case kTokMacro:
      ktlParseProc(mode);
      return;
    case kTokClass:
      ktlParseClass(mode);
      return;
    case kTokFile:
    case kTokRecord:
      ktlParseFileDecl(tok() == kTokRecord, mode);
      return;
    case kTokVar:
    case kTokConst:
      ktlParseVars(list, tok() == kTokConst, mode);
      return;
    case kTokArray:
      ktlParseArrays(mode);
      return;
    case kTokLocal:
    case kTokPrivate: {
      // A prefix is taken once: the recursive call below has a mode, so a second LOCAL or PRIVATE
      // would be ignored.
      if (mode != kDeclModeNone) return;
      const int prefixed = tok() == kTokLocal ? kDeclModeLocal : kDeclModePrivate;
      next();
      // Skips to something a prefix can stand before. If nothing suitable follows, the prefix has
      // no effect and the token is left to the caller.
      ktlLexSync(kPrefixed, nullptr, nullptr);
      if (ktlLexTokenIn(kPrefixed)) ktlParseDecl(prefixed, list);
      return;
    }
    default:
      // After a prefix a plain statement is not parsed; only declarations can carry one.
      if (mode == kDeclModeNone) ktlParseStatement(list);
      return;
  }
}

void ktlParseProc(int mode) {
  next();
  ScriptScopeSymbol* redefines = nullptr;
  const std::string name = declaredName(mode, kErrNoProcName, &redefines);
  // The enclosing scope must be read before ktlPushScope, because afterwards the innermost scope
  // is the procedure itself. A class there makes this a method.
  ScriptScopeEntry* outer = innermost();
  ScriptSymbol* cls = outer && outer->symbol->kind == kSymClass ? outer->symbol : nullptr;
  ScriptScopeSymbol* proc = ktlNewProc(name.c_str(), false, nullptr, mode, redefines);
  ktlPushScope(&proc->head, ktlScope()->depth);
  ScriptSymbol* self = cls ? newThis(cls) : nullptr;
  ScriptSymbol* named = nullptr;
  parseParamList(&proc->head, &named);
  proc->scope.paramCount = ringCount(&proc->scope.parameters);
  if (tok() == kTokColon) {
    next();
    ktlParseType(&proc->head, false);
  }
  // named is a written parameter called THIS, which makes its members reachable without a prefix
  // in the body. New bindings go to the front of the list, so a method's own THIS would stand
  // before it. That one is bound only when the class has an extension class among its bases.
  if (named) ktlWithPushSymbol(named, false);
  if (self && self->classSymbol) ktlWithPushSymbol(self, false);
  parseScopeTail(&proc->head);
  // The swap waits until the body is parsed: during the body THIS stood for the extension class,
  // from now on for the script class that owns the method.
  if (self) self->classSymbol = cls;
  ktlPopScope();
}

void ktlParseClass(int mode) {
  // The walk covers the enclosing scopes outwards, so a class inside a method, or inside a
  // procedure within a class, is found as well. The error is reported once and the class is still
  // parsed.
  for (auto* e = innermost(); e;
       e = static_cast<ScriptScopeEntry*>(ringNext(&ktlScope()->entries, e)))
    if (e->symbol->kind == kSymClass || e->symbol->kind == kSymMethod) {
      ktlLexRaiseHere(kErrNestedClass);
      break;
    }
  next();
  ScriptSymbol* base = nullptr;
  // The base comes before the name, as in CLASS (Base) Name(parameters).
  if (tok() == kTokLParen) {
    next();
    if (tok() == kTokIdent) {
      ScriptSymbol* owner = nullptr;
      base = ktlLookup(&owner, false, false, false);
      // A variable or procedure of the same name does not hide the base: when the lookup finds no
      // class, ktlFindClass is asked by name. If that fails too, the class goes on without a base.
      if (!base || (base->kind != kSymClass && base->kind != kSymExtClass))
        base = ktlFindClass(lex()->text);
      if (!base || (base->kind != kSymClass && base->kind != kSymExtClass)) {
        ktlLexRaiseHere(kErrBadBase);
        base = nullptr;
      }
      next();
    } else {
      ktlRaiseError(kErrNoBaseName);
    }
    ktlLexExpect(kTokRParen);
  }
  const std::string name = declaredName(mode, kErrNoClassName, nullptr);
  ScriptScopeSymbol* cls = ktlNewClass(name.c_str(), base, false, nullptr, mode);
  ScriptSymbol* ext = extClassOf(base);
  ktlPushScope(&cls->head, ktlScope()->depth);
  // Built from the base, not from the new class, so THIS has the base's extension class during the
  // body, or no class when there is no such base.
  ScriptSymbol* self = newThis(base);
  parseParamList(&cls->head, nullptr);
  cls->scope.paramCount = ringCount(&cls->scope.parameters);
  // Both INIT symbols go to the front of the locals, so the one made last stands first. A class B
  // over the extension class A begins with INITA, then INITB.
  ktlNewInitSymbol(cls->head.name, &cls->scope.locals, &cls->head);
  if (ext) ktlNewInitSymbol(ext->name, &cls->scope.locals, ext);
  ktlWithPushSymbol(self, false);
  parseScopeTail(&cls->head);
  self->classSymbol = &cls->head;
  ktlPopScope();
}

bool ktlParseParams(ScriptSymbol** thisParam) {
  bool typed = false;
  for (;;) {
    ktlLexSync(kParamStart, kParamEnd, nullptr);
    if (tok() != kTokIdent) break;
    ScriptSymbol* param = nullptr;
    // A repeated parameter is reported and gets no symbol, but its "@" and its type are still read
    // below, so the list stays in step.
    if (existing(kDeclModeLocal))
      ktlLexRaiseHere(kErrRedefined);
    else
      param = ktlNewVar(0, lex()->text, kWhereParams, nullptr, false, false, false, nullptr);
    if (param && thisParam && std::strcmp(param->name, "THIS") == 0) *thisParam = param;
    next();
    bool byRef = false;
    // By-reference can be written in two places: "@" after the name here, or after the colon,
    // where ktlParseType handles it.
    if (tok() == kTokAt) {
      byRef = true;
      next();
    }
    if (tok() == kTokColon) {
      next();
      ktlParseType(param, true);
      typed = true;
    }
    if (byRef && param) param->flags |= kSymByReference;
    // Two names in a row are read as if the comma were there: the error is raised and the second
    // name becomes the next parameter.
    if (tok() == kTokIdent) {
      ktlRaiseError(kErrMissing, kTokComma);
      continue;
    }
    if (tok() != kTokComma) break;
    next();
  }
  return typed;
}

// A null symbol is allowed: the type is read and checked, then dropped. Callers rely on this after
// a redefinition.
void ktlParseType(ScriptSymbol* symbol, bool allowRef) {
  if (allowRef && tok() == kTokAt) {
    if (symbol) symbol->flags |= kSymByReference;
    next();
  }
  ScriptLexer* lx = lex();
  if (tok() != kTokIdent) {
    ktlLexRaiseHere(kErrBadType);
    // A separator is left to the declaration; anything else is the type.
    if (!ktlTokenInSet(kTypeFollows, tok())) next();
    return;
  }
  int type = 0;
  ScriptSymbol* cls = nullptr;
  // VARIANT keeps type 0 but still sets kSymTyped, so a written VARIANT differs from no type at
  // all. Other names are tried as a built-in type first, then as a class, which gives kValObject
  // with the class symbol.
  if (std::strcmp(lx->upper, "VARIANT") != 0) {
    type = ktlTypeByName(lx->upper);
    if (type == kValMoneyL) type = kValMoney;
    if (type == 0) {
      ScriptSymbol* owner = nullptr;
      cls = ktlLookup(&owner, false, false, false);
      if (!cls || (cls->kind != kSymClass && cls->kind != kSymExtClass))
        cls = ktlFindClass(lx->text);
      if (!cls || (cls->kind != kSymClass && cls->kind != kSymExtClass)) {
        ktlLexRaiseHere(kErrBadType);
        next();
        return;
      }
      type = kValObject;
    }
  }
  next();
  if (!symbol) return;
  symbol->flags |= kSymTyped;
  // For a symbol with a scope the type is that of its result. A module has a scope part too but is
  // excluded, so its type goes to the variable fields.
  if (ScriptScopePart* p = ktlScopePart(symbol); p && symbol->kind != kSymModule) {
    p->resultType = uint8_t(type);
    p->resultClass = cls;
  } else {
    symbol->declaredType = uint8_t(type);
    symbol->classSymbol = cls;
  }
}

ScriptSymbol* ktlDeclareVar(const char* name, int mode) {
  bool hide = false;
  const int where = whereOf(mode, &hide);
  return ktlNewVar(0, name, where, nullptr, false, hide, false, nullptr);
}

void ktlParseVars(RingList* list, bool isConst, int mode) {
  // VAR marks the scope as having explicit declarations; CONST does not.
  if (!isConst)
    if (ScriptScope* sc = ktlScope()) sc->explicitDecl = 1;
  next();
  while (tok() == kTokIdent) {
    ScriptLexer* lx = lex();
    // Saved before next(), because the initialiser's statement is to carry the position of the
    // name and not that of the value.
    const int32_t line = lx->pos.tokenLine, offset = lx->pos.tokenOffset;
    ScriptSymbol* symbol = nullptr;
    if (existing(mode))
      ktlLexRaiseHere(kErrRedefined);
    else
      symbol = ktlDeclareVar(lx->text, mode);
    next();
    if (tok() == kTokColon) {
      next();
      ktlParseType(symbol, false);
    }
    if (tok() == kTokAssign) {
      if (symbol) {
        ScriptExprStmt* init = ktlParseInitStmt(list, symbol, line, offset);
        // The assignment's target node gets its own operation, and the symbol becomes constant
        // only after its initialiser has been built.
        if (isConst) {
          init->tree->left->op = kOpNodeConstInit;
          symbol->flags |= kSymConstant;
        }
      } else {
        // With no symbol to assign to, the value is still parsed to get past it, and its tree is
        // freed at once.
        next();
        ScriptNode* dropped = nullptr;
        ktlParseRelation(&dropped);
        ktlFreeTree(dropped);
      }
    } else if (isConst) {
      ktlRaiseError(kErrUnsetConst);
    }
    if (tok() != kTokComma) break;
    next();
  }
}

void ktlParseArrays(int mode) {
  next();
  while (tok() == kTokIdent) {
    // Unlike in ktlParseVars, a name that already exists is passed over without an error and keeps
    // its symbol.
    if (!existing(mode)) {
      bool hide = false;
      const int where = whereOf(mode, &hide);
      ktlNewArrayVar(lex()->text, where, hide);
    }
    next();
    if (tok() != kTokComma) break;
    next();
  }
}

void ktlParseFileDecl(bool isRecord, int mode) {
  next();
  std::string name;
  // Stays false for a missing or redefined name. The whole declaration is read even so, to keep
  // the lexer in step, and dropped after the options.
  bool named = false;
  if (tok() == kTokIdent) {
    if (existing(mode))
      ktlLexRaiseHere(kErrRedefined);
    else
      named = true;
    name = lex()->text;
    next();
  } else {
    ktlRaiseError(kErrNoTableName);
  }
  // The temporary record of the declaration.
  char first[kDeclArgMax + 1] = "";
  char second[kDeclArgMax + 1] = "";
  int kind = isRecord ? 2 : 0;  // 0 file, 1 text file, 2 record, 3 DBF
  int8_t openMode = -2;
  int32_t key = 0, dialog = 0, recordLength = kTxtRecordLength;
  uint8_t blob = 0, append = 0;
  ktlLexExpect(kTokLParen);
  declArg(first);
  if (tok() == kTokComma) {
    next();
    if (!declArg(second)) ktlRaiseError(kErrNoStructName);
  }
  {
    // Must exist before ")" is consumed: that step already reads the first option, which would
    // otherwise come back as a plain identifier. The block ends the option words before the symbol
    // is made.
    OptionWords options;
    ktlLexExpect(kTokRParen);
    // Options may come in any order and repeat; for the kind and the open mode the last one wins,
    // and append stays set once given.
    for (bool more = true; more;) {
      switch (tok()) {
        case kTokNormal:
        case kTokWrite:
          openMode = 0;
          next();
          break;
        case kTokAppend:
          openMode = 0;
          append = 1;
          next();
          break;
        case kTokKey:
        case kTokSort: {
          next();
          int32_t n;
          // KEY and SORT need a number: 3 stays 3, while 1000 and above become -1. TXT below may
          // do without one and then keeps the default record length.
          if (integerToken(&n))
            key = n >= 1000 ? -1 : n;
          else
            ktlRaiseError(kErrBadKey);
          break;
        }
        case kTokTxt: {
          kind = 1;
          next();
          int32_t n;
          if (integerToken(&n)) recordLength = n;
          break;
        }
        case kTokMem:
          kind = 2;
          next();
          break;
        case kTokDbf:
          kind = 3;
          next();
          break;
        case kTokBtr:
          kind = 0;
          next();
          break;
        case kTokDialog:
          dialog = 1;
          next();
          break;
        case kTokBlob:
          blob = 1;
          next();
          break;
        default:
          more = false;
          break;
      }
    }
  }
  if (!named) return;
  using Make = ScriptSymbol* (*)(const char*, int, bool, const ScriptBindingDecl*);
  // Indexed by kind, so the order must match the numbering 0 to 3 above. The symbol is made only
  // now because an option after the name can still change the kind.
  static constexpr Make makers[] = {ktlNewFileVar, ktlNewTxtVar, ktlNewRecordVar, ktlNewDbfVar};
  // A file must name its structure; the other kinds are created even with an empty first argument.
  if (kind == 0 && !first[0]) {
    ktlRaiseError(kErrNoStructName);
    return;
  }
  bool hide = false;
  const int where = whereOf(mode, &hide);
  ScriptBindingDecl* d = ktlBindingDecl(makers[kind](name.c_str(), where, hide, nullptr));
  if (!d) return;  // a record inside a class is a property
  copyCut(d->dictionary, sizeof d->dictionary, second);
  switch (kind) {
    case 0:
      bindingName(d->name, first, true);
      d->openMode = openMode;
      d->key = key;
      d->blob = blob;
      break;
    case 1:
      copyCut(d->name, sizeof d->name, first);
      // No mode option gives 0, NORMAL or WRITE gives 1 and APPEND gives 2. APPEND sets openMode
      // to 0 as well, so append is what tells the last two apart.
      d->openMode = int8_t(openMode == -2 ? 0 : append ? 2 : 1);
      d->recordLength = recordLength;
      break;
    case 2:
      // With DIALOG the name is kept as written; otherwise it gets the extension like a file's.
      bindingName(d->name, first, !dialog);
      d->dialog = dialog;
      break;
    default:
      copyCut(d->name, sizeof d->name, first);
      d->openMode = int8_t(openMode == -2 ? 0 : 1);
      break;
  }
}

void ktlParseWith(ScriptSymbol* scope) {
  next();
  ktlLexExpect(kTokLParen);
  // Stays null when the name is undefined or of a kind that cannot be opened. The body is parsed
  // all the same, and ktlWithPop accepts the null.
  ScriptWithBinding* binding = nullptr;
  if (tok() == kTokIdent) {
    ScriptSymbol* owner = nullptr;
    ScriptSymbol* s = ktlLookup(&owner, false, false, false);
    if (!s)
      ktlLexRaiseHere(kErrUndefined);
    else if (s->kind == kSymGlobalVar || s->kind == kSymLocalVar)
      binding = ktlWithPushSymbol(s, false);
    else if ((s->kind == kSymFile || s->kind == kSymRecord) &&
             (binding = ktlWithPushSymbol(s, false)))
      binding->mode = 0;  // the fields of its structure
    next();
  } else {
    ktlRaiseError(kErrNoProcName);
  }
  ktlLexExpect(kTokRParen);
  {
    KtlNestLevel nest;
    ktlParseBody(scope, false);
  }
  ktlWithPop(binding);
  ktlLexExpect(kTokKwEnd);
}

void ktlParseImport() {
  ScriptThreadState* st = ktlThreadState();
  next();
  for (;;) {
    ScriptLexer* lx = lex();
    if (tok() == kTokIdent || tok() == kTokString) {
      const std::string name = tok() == kTokIdent ? lx->text : lx->value.s ? lx->value.s : "";
      const int32_t line = lx->pos.tokenLine, column = lx->pos.tokenColumn;
      // Set before the load, so that the position of the import is already known while the module
      // is being loaded.
      ktlSetImportPos(line, column);
      if ((st->traceOptions & kTraceImports) && !name.empty()) {
        KtlImportTrace trace{};
        ScriptModule* m = ktlCurModule();
        const char* file = m && m->fileName ? m->fileName : ktlCurSourceFile(st, nullptr);
        // The trace borrows these texts: name lives in this pass of the loop, so the pointers are
        // good for the duration of the message.
        trace.words[1] = reinterpret_cast<intptr_t>(name.c_str());
        trace.words[11] = reinterpret_cast<intptr_t>(file ? file : "");
        trace.words[12] = line;
        ktlHostMsg(kMsgImportTrace, &trace);
      }
      if (!ktlLoadModule(st, name.c_str())) {
        // A failed import ends the parse of this module instead of going on to the next name. The
        // throw after it guarantees that control leaves here even if ktlThrow returns.
        ktlThrow(kTrapRuntimeError);
        throw XScriptTrap{kTrapRuntimeError};
      }
      next();
    } else {
      ktlRaiseError(kErrNoFileName);
    }
    if (tok() != kTokComma) return;
    next();
  }
}

void ktlParseOnError(ScriptSymbol* scope) {
  ScriptScopePart* p = ktlScopePart(scope);
  scope->flags |= kSymHasOnError;
  next();
  if (tok() == kTokLParen) {
    next();
    if (tok() == kTokIdent) {
      ScriptLexer* lx = lex();
      // Looks in this scope for a local to reuse. Otherwise a new one is made, constant and typed;
      // a reused variable keeps its own flags and just gains kSymOnErrorVar.
      ScriptSymbol* v = ktlFindInScope(scope, lx->upper, false);
      if (!v || v->kind != kSymLocalVar) {
        v = ktlNewVar(0, lx->text, kWhereLocals, nullptr, false, false, false, nullptr);
        v->flags |= kSymConstant | kSymTyped;
      }
      v->flags |= kSymOnErrorVar;
      p->onErrorVar = v;
      next();
    }
    ktlLexExpect(kTokRParen);
  }
  ktlParseBody(scope, true);
}

ScriptSymbol* ktlNewInitSymbol(const char* name, RingList* list, ScriptSymbol* target) {
  // A null name gives plain "INIT". The target, when there is one, becomes both the class and the
  // owner of the symbol; with a null list the symbol is put in no list here.
  const std::string full = std::string("INIT") + (name ? name : "");
  ScriptSymbol* s = ktlNewSymbol(full.c_str(), kSymInitClass, 0, false, nullptr);
  s->classSymbol = target;
  if (target) s->owner = target;
  if (list) ringInsertAt(list, s, 0);
  return s;
}

ScriptWithBinding* ktlWithPushSymbol(ScriptSymbol* symbol, bool plain) {
  ScriptScopeEntry* e = innermost();
  if (!e || !symbol) return nullptr;
  auto* w = static_cast<ScriptWithBinding*>(ktlAllocOrThrow(sizeof(ScriptWithBinding)));
  w->symbol = symbol;
  w->mode = 2;
  // Mode 2 is the normal case and also holds for a plain binding of VKTL; other plain bindings get
  // 1. ktlParseWith sets 0 afterwards for files and records.
  if (plain) w->mode = std::strcmp(symbol->name, "VKTL") != 0 ? 1 : 2;
  ringInsertAt(&e->withs, w, 0);
  return w;
}

void ktlWithPop(ScriptWithBinding* binding) {
  ScriptScopeEntry* e = innermost();
  // A binding is released from the scope it was pushed in: if it is not in the innermost scope's
  // list, it is neither removed nor freed.
  if (!e || !binding || ringIndexOf(&e->withs, binding) < 0) return;
  ringRemove(&e->withs, binding);
  ktlFree(binding);
}

int ktlCompileModuleSource(const char* fileName, bool keepFailed, ScriptModule** out) {
  if (out) *out = nullptr;
  ScriptThreadState* st = ktlThreadState();
  if (!st || !ktlLexer()) return 0;
  // A module of the name stays as it is.
  if (ScriptModule* loaded = ktlFindModule(fileName)) {
    if (out) *out = loaded;
    return 1;
  }
  ScriptCompilePos ownPos{-1, -1, -1, -1, -1, -1, nullptr, nullptr};
  void* const savedSession = st->compilerSession;
  // A nested compilation shares the position record of the outer one. The outermost uses ownPos on
  // this stack frame, so the session pointer has to be cleared again before returning.
  if (!savedSession) st->compilerSession = &ownPos;
  auto* pos = static_cast<ScriptCompilePos*>(st->compilerSession);
  ScriptModule* const savedPosModule = pos->module;
  const uint8_t savedCompiling = st->compiling;
  ScriptModule* const savedChain = st->importChain;
  st->compiling = 1;
  ScriptModule* m = nullptr;
  bool parsed = false;
  // Errors can be reported without a trap, so success also requires that the count has not grown
  // since this point.
  const int32_t errorsBefore = st->errorCount;
  {
    KtlTextImport entry(st, fileName);
    const int32_t trap = ktlGuarded([&] {
      // If no module comes back, the lambda returns without a trap; parsed is still false, so the
      // result is 0.
      ktlNewModuleListed(st, fileName, &m, false, fileName, nullptr);
      if (!m) return;
      entry.setModule(m);
      pos->module = m;
      st->importChain = m;
      ktlLexStart();
      bool userStopped = false;
      parsed = ktlParseModuleBody(m, &userStopped);
    });
    // Traps inside the module body are already turned into false by ktlParseModuleBody; this
    // covers creating the module and starting the lexer.
    if (trap) parsed = false;
  }
  st->importChain = savedChain;
  ktlScopeReset(st, false);
  pos->module = savedPosModule;
  st->compiling = savedCompiling;
  if (!savedSession) st->compilerSession = nullptr;
  const bool ok = m && parsed && st->errorCount == errorsBefore;
  // With keepFailed the broken module stays and is handed out together with the result 0.
  // Otherwise it is dropped, and m is cleared so that out does not receive a pointer to it.
  if (m && !ok && !keepFailed) {
    ktlDropModule(m, true);
    m = nullptr;
  }
  if (out) *out = m;
  return ok ? 1 : 0;
}
