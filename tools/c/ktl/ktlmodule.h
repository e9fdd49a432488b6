// Modules and the symbols of their scopes.
//
// A symbol is one block: its kind's head (ScriptSymbol, ScriptScopeSymbol
// for procedures, methods and classes, ScriptModule for modules), then the
// extra bytes asked for, then the upper-cased name and the name as written.
// Scope lists own their symbols: releasing a list releases what it holds.
//
// Modules live in the state's module list by their link; a module released
// while providers or objects of it are still in use moves to the zombie
// list, and its extension hears "KtlAttach" with 0 (with 1 when the module
// is re-attached).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"
#include "lists/ringlist.h"

// Host messages of the module list.
inline constexpr int kMsgModuleAttached = 38;
inline constexpr int kMsgModuleCreated = 51;
inline constexpr int kMsgModuleReleased = 78;
inline constexpr int kMsgProvidersStart = 41;
inline constexpr int kMsgOfferGlobal = 90;

// Module names are cut to this many characters.
inline constexpr size_t kModuleNameMax = 79;

// The scope part of procedures, methods, classes and modules.
struct ScriptScopePart {
  RingList locals;      // new ones in front; a class's members
  RingList parameters;  // in declaration order
  uint8_t native;
  uint8_t resultType;
  ScriptSymbol* resultClass;
  RingList body;
  void* nativeFn;
  ScriptSymbol* outer;  // a method's class, else null
  int32_t paramCount;
  uint32_t paramFlags;
  RingList strings;
  ScriptSymbol* onErrorVar;
  RingList errorBody;
  void* endStatement;
  ScriptSymbol* baseClass;
  uint8_t redefinition;
  int32_t methodNumber;  // a class's counter, a method's number
  // A frame's shape, counted when it is first entered and again after the
  // locals or the parameters changed (frameAt and frameParamsAt are the
  // lists' change counts then): the local cells, whether binding locals
  // are among them, and the parameters.
  uint8_t frameCounted;
  uint8_t frameBindings;
  int32_t frameLocals;
  uint32_t frameAt;
  int32_t frameParams;
  uint32_t frameParamsAt;
};

struct ScriptScopeSymbol {
  ScriptSymbol head;
  ScriptScopePart scope;
};

// An object provider of a module or of the whole interpreter.
using KtlProviderInitFn = void (*)(void** data);
using KtlProviderCleanupFn = void (*)(void* data);
using KtlProviderCreateFn = void* (*)(void* data, const char* className);
// The self-description object of the given name, or null when there is none.
using KtlProviderSelfInfoFn = void* (*)(void* data, const char* name);

struct ScriptProvider {
  RingLink link;
  KtlProviderInitFn init;
  KtlProviderCleanupFn cleanup;
  KtlProviderCreateFn createByName;
  void* data;
  KtlProviderSelfInfoFn selfInfo;
  uint8_t initialised;
  uint8_t arenaFlag;
};

// An extension's attach entry: 0 when its module becomes a zombie, 1 when
// it is re-attached.
using KtlAttachFn = void (*)(int attach);
using KtlModuleDoneFn = void (*)();

struct ScriptModule {
  ScriptSymbol head;
  ScriptScopePart scope;
  RingLink link;  // in the state's module or zombie list
  RingList globals;
  RingList constants;
  RingList providers;
  void* library;
  KtlAttachFn attach;  // the extension's "KtlAttach", or null
  KtlModuleDoneFn done;
  ScriptModule* previous;
  uint8_t arenaFlag;
  RingList statements;  // not owning
  uint8_t initialised;
  RingList objects;
  uint8_t objectsActive;
  // Objects of the module's code still referenced from outside.
  int32_t objectsInUse;
  RingList allocations;
  uint16_t moduleType;
  int32_t fileId;
  const char* fileName;
  const char* fileDisplayName;
  // The provider table registered while the module loaded (message 83):
  // a version entry, then a function answering the module's name.
  void* providerTable;
  // ktlConstSymbolOf's index of the constant list (ktlmodule.cpp), or null.
  void* constantIndex;
  // The index by name of the globals and the module's own locals
  // (ktlmodule.cpp), made at the first search; null before.
  void* nameIndex;
  // The modification time (seconds) of the file the module came from, 0
  // when it came from none.
  int64_t timeStamp;
  // The modules its IMPORTs named, KtlImportRecord (ktlload.h) in order;
  // kept only for a module marked for a compiled file.
  RingList imports;
  // Read from a compiled module file (ktlpcode.h).
  uint8_t compiled;
  // Its source text came from the module dictionary (ktlddf.h).
  uint8_t fromDictionary;
};

// A module's name: the file name's base name without its extension,
// upper-cased and cut to 79 characters; "$" for an empty name.  out holds
// at least kModuleNameMax + 1 bytes.
void ktlModuleNameOf(const char* fileName, char* out);

// Symbols.  The owner is the module being compiled or the current module.
ScriptSymbol* ktlNewSymbol(const char* name, int kind, size_t extra, bool keepCase,
                           const char* displayName);
// The extra bytes of a symbol made with ktlNewSymbol.
void* ktlSymbolExtra(ScriptSymbol* symbol);
// A kind-1 global of the current module: hidden with hide or while the
// state's hidden definitions are on, else entered in the name index; a
// special identifier goes to the end of the globals, others in front.
ScriptSymbol* ktlNewGlobal(int type, const char* name, bool noList, bool hide, bool keepCase,
                           const char* displayName);
// A built-in constant (flags 0x803) holding a copy of value.
ScriptSymbol* ktlAddConst(int type, const char* name, const ScriptValue* value);
// The module's constant symbol of this value (same type and value),
// made at the end of its constant list when there is none.
ScriptSymbol* ktlConstSymbolOf(ScriptModule* module, const ScriptValue* value);
// The same for the lexer's current token value and the current module.
ScriptSymbol* ktlConstSymbol();
// Releases a symbol: leaves the name index, and what its kind holds.
void ktlReleaseSymbol(ScriptSymbol* symbol);
// The value of a kind-1 symbol; for any other symbol the state's spare
// cell, cleared.
ScriptValue* ktlGlobalCell(ScriptSymbol* symbol);
void ktlSetGlobal(ScriptSymbol* symbol, int type, const void* native);

// Run-time lookup: the upper-cased name in scope and the scopes outward
// from it (locals, then parameters), then in the globals of the named
// module, of the lookup module, then across all modules (hidden ones
// skipped).  Null when nothing is found.
ScriptSymbol* ktlFindSymbolEx(const char* name, ScriptSymbol* scope, bool noHidden,
                              const char* moduleName);
ScriptSymbol* ktlFindSymbol(const char* name, ScriptSymbol* scope);
// A global variable, procedure, class or external class of the name (any
// case) among the globals of all modules (hidden ones skipped), or of the
// one module; null for none or for a symbol of another kind.
ScriptSymbol* ktlFindGlobal(const char* name);
ScriptSymbol* ktlFindGlobalIn(const char* name, ScriptModule* module);
// A symbol of a scope's locals or parameters (or a module's globals).
ScriptSymbol* ktlFindInScope(ScriptSymbol* scope, const char* upperName, bool noHidden);

// Modules.  ktlNewModule sends message 51 and answers the host's answer.
int ktlNewModule(ScriptThreadState* state, const char* fileName, ScriptModule** module, bool native,
                 const char* fullName, const char* displayName);
void ktlAddModule(ScriptModule* module);
int ktlNewModuleListed(ScriptThreadState* state, const char* fileName, ScriptModule** module,
                       bool native, const char* fullName, const char* displayName);
ScriptModule* ktlFindModule(const char* name);
bool ktlModuleExists(const char* name);
ScriptModule* ktlFindModuleById(int32_t id);
bool ktlSetModuleId(const char* name, int32_t id);
ScriptModule* ktlCurModule();
ScriptModule* ktlSetCurModule(ScriptModule* module);
// Takes the module out of the module list and releases it.
void ktlDropModule(ScriptModule* module, bool force);
bool ktlDropModuleByName(const char* name, bool force);
// A module out of every list: a zombie when it is still in use and not
// forced, else freed.
void ktlReleaseModule(ScriptModule* module, bool force);
// Moves the zombie of that name back to the end of the module list.
ScriptModule* ktlReattachModule(const char* name);
void ktlModuleDone(ScriptModule* module);

// Registers a provider with the current module: calls its init function
// and makes a kind-11 class for each of its "$KtlSelfInfo%d" objects.
ScriptProvider* ktlAddProvider(KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                               KtlProviderCreateFn createByName, KtlProviderSelfInfoFn selfInfo);

// The compile context: the scope entries of the module being compiled,
// innermost first.
struct ScriptWithBinding {
  RingLink link;
  ScriptSymbol* symbol;
  void* data;
  uint16_t mode;  // 0 record fields, 1 a fixed member, 2 an object's members
};

struct ScriptScopeEntry {
  RingLink link;
  ScriptSymbol* symbol;  // a module, procedure, method or class
  int32_t scopeId;
  int32_t nextLocal;   // counts up from 0
  int32_t nextParam;   // counts down from -1
  int32_t nextMember;  // a class's members
  uint8_t savedExplicit;
  int32_t savedOuterScopeId;
  RingList withs;
};

struct ScriptScope {
  RingList entries;
  int32_t scopeId;
  int32_t depth;  // 0 before the module's entry, 1 at module level
  uint8_t explicitDecl;
  int32_t nesting;  // the parser's nesting levels (at most kKtlMaxNesting)
  // The binding through which the last lookup found a member, or null.
  ScriptWithBinding* withHit;
};

// The state's compile context, made on first use (null without a state).
ScriptScope* ktlScope();
// Pushes a procedure, method or class entered in the source (and by
// ktlNewModule, the module itself); pop restores the outer scope id and
// explicit-declarations flag.
ScriptScopeEntry* ktlPushScope(ScriptSymbol* scopeSymbol, int32_t scopeId);
void ktlPopScope();
// Empties the context (scope id and depth 0, the explicit flag from the
// state's setting); with freeIt the context is freed as well.
void ktlScopeReset(ScriptThreadState* state, bool freeIt);
// The innermost scope's symbol, else the current module.
ScriptSymbol* ktlCurScope();
// The scope part of a module, procedure, method or class; null for other
// symbols.
ScriptScopePart* ktlScopePart(ScriptSymbol* symbol);

// Where a new symbol goes.
enum ScriptSymbolWhere {
  kWhereAuto = 0,
  kWhereGlobals = 1,
  kWhereConstants = 2,
  kWhereLocals = 3,
  kWhereParams = 4,
  kWhereLocalsToo = 8,
};
// The list a new symbol of where goes to, and the scope symbol owning it
// (where 8 is 3; 0 is 1 at module level, 3 inside).
RingList* ktlSymbolList(int where, ScriptSymbol** scope, int* placed);
// A variable: kind 1 at module level (indexed unless hidden), in a class a
// property numbered by the class's member counter, in a procedure kind 2
// with the next local slot (up from 0) or parameter slot (down from -1).
// Locals asked for at module level go to the module's own list, not
// indexed.
ScriptSymbol* ktlNewVar(int type, const char* name, int where, ScriptSymbol** scope, bool noList,
                        bool hide, bool keepCase, const char* displayName);
// A symbol of a binding kind (5 to 8, 15) with extra bytes, placed as a
// variable (in a class a record is a property).
ScriptSymbol* ktlNewVarOfKind(int kind, size_t extra, const char* name, int where, bool hide);

// Declaration modes: LOCAL puts a module-level procedure or class in the
// module's own list, PRIVATE hides it.
inline constexpr int kDeclModeNone = 0;
inline constexpr int kDeclModeLocal = 1;
inline constexpr int kDeclModePrivate = 2;
// A procedure, or a method inside a class (taking the class's next method
// number, or the number of the base-class method it redefines); it goes to
// the module's globals or the class's members.
ScriptScopeSymbol* ktlNewProc(const char* name, bool keepCase, const char* displayName,
                              int mode = kDeclModeNone,
                              const ScriptScopeSymbol* redefines = nullptr);
// A class; its methods number on from its base class's.
ScriptScopeSymbol* ktlNewClass(const char* name, ScriptSymbol* baseClass, bool keepCase,
                               const char* displayName, int mode = kDeclModeNone);
// Takes a symbol out of the list of where and releases it.
void ktlDropSymbol(ScriptSymbol* symbol, int where);
// A variable for an undefined identifier: global at module level and for
// special identifiers, else a local.
ScriptSymbol* ktlImplicitVar();

// Compile-time lookup of an upper-cased name (ktlLookup: the lexer's
// current name).  A name found as a member of a native class through an
// object binding answers the binding's symbol, with the binding in the
// scope's withHit.  owner gets the scope the name was found in (a name found
// in a method is the method's, THIS the class's).  An ExtClass is the
// answer only when no other symbol has the name.
ScriptSymbol* ktlLookupName(const char* upperName, ScriptSymbol** owner, bool declaring,
                            bool localsOnly, bool allowSpecial);
ScriptSymbol* ktlLookup(ScriptSymbol** owner, bool declaring, bool localsOnly, bool allowSpecial);
// A class or ExtClass by name; without one, an ExtClass is made in the
// current module for a provider that knows the name (its extra word is the
// provider).
ScriptSymbol* ktlFindClass(const char* name);
// An extension class (kind 11) of the current module in the name index;
// its extra word holds word (a provider, a self-description object or a
// native class object).
ScriptSymbol* ktlNewExtClassSymbol(const char* name, void* word);

// The state's named values, names compared without regard to case: set
// keeps a copy of value (null removes the name); get answers null for an
// unknown name.  ktlNamedFree empties the table.
void ktlNamedSet(const char* name, const ScriptValue* value);
ScriptValue* ktlNamedGet(const char* name);
void ktlNamedFree(ScriptThreadState* state);

// A module for an extension or provider (module type 3): null with created
// false when a module of the name exists; the init function is called and
// message 38 sent, whose nonzero answer refuses the module (then freed).
ScriptModule* ktlNewNativeModule(ScriptThreadState* state, const char* fileName,
                                 void (*initFn)(ScriptModule* module), KtlModuleDoneFn doneFn,
                                 bool* created, const char* displayName);

// Providers of the whole interpreter, in the state's clean-up list.
ScriptProvider* ktlAddGlobalProvider(KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                                     KtlProviderCreateFn createByName,
                                     KtlProviderSelfInfoFn selfInfo);
// Calls the clean-up of every global provider and frees the records.
void ktlFreeProviders();
// At interpreter start: the global providers are dropped unheard, message
// 41 lets the host register its own, and every provider not yet
// initialised has its init function called.
void ktlInitProviders();
// The provider knowing a class name: global providers first, then those of
// every module; isObject tells that it answered by its self-description.
ScriptProvider* ktlFindProvider(const char* className, bool* isObject);

// Data of message 90: one global offered to the host.
struct KtlGlobalOffer {
  ScriptValue* value;
  ScriptModule* module;
  ScriptSymbol* symbol;
};
inline constexpr uint32_t kOfferSpecial = 0x1;
inline constexpr uint32_t kOfferVariables = 0x2;
inline constexpr uint32_t kOfferProcedures = 0x4;
inline constexpr uint32_t kOfferFiles = 0x8;
inline constexpr uint32_t kOfferRecords = 0x10;
inline constexpr uint32_t kOfferArrays = 0x20;
inline constexpr uint32_t kOfferAllModules = 0x40;
inline constexpr uint32_t kOfferConstants = 0x80;
// Offers the globals of the current module (all modules with 0x40) to the
// host while the interpreter is running; a nonzero answer stops the walk.
void ktlNotifyGlobals(ScriptValue* value, uint32_t filter);

// An object of the class through the first provider that knows it, or null.
void* ktlProviderObject(const char* className, int32_t number);
// Sends object message 116 with the code to every OBJECT held by a global
// variable of any module.
void ktlNotifyObjects(uint16_t code);
// Writes "-- Global var NAME in module MODULE\r\n" through the print output
// for each global variable holding the object; the number of them.
int32_t ktlDumpObjectGlobals(void* object);

// Releases the values of every module's globals, last module first
// (symbols flagged 0x20 are kept); ktlRunDone calls the done function of
// every initialised module.
void ktlClearGlobals();
void ktlRunDone();
// The end of a state's scripts: ktlClearGlobals, then ktlRunDone (there
// are no data-binding or object-layer steps to run between them).
void ktlShutdownScripts();
