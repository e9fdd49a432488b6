// Loading modules by name: the single loader every IMPORT, built-in and
// instance start goes through.
//
// ktlLoadModule (state, name, reader) answers true when a module of the
// name is in the state's module list afterwards.  Where it comes from, in
// this order: a module already loaded; a module in the import chain (error
// 74, a cycle); the given reader's text; a zombie re-attached; a native
// module the host makes (message 134) or a provider registered with the
// chain root; an extension library "lib<name>.so" on the absolute entries
// of the macro path (a bare name or one ending in ".D32" only); a compiled
// module file as ktlPcodeChoose decides; the source "<name>.mac" on the
// macro path.  Names are searched on the macro path only: never the current
// directory, never a rooted name or one that climbs out with "..".
//
// While a module is brought in it is held by its import entry, the top of
// the chain root's list; an IMPORT inside it pushes another entry, which
// suspends the one below (its lexer position, scope list and compile
// context put aside) and resumes it when popped.  A module joins the
// module list only once it is complete; an entry popped with a module
// still in it (a failed load) releases that module.  Errors: 27 (nothing
// can be opened, or a library without "AddModuleObjects"), 74 (cycle), 76
// (a source that cannot be opened outside an import while running), all
// at the importing module's IMPORT position.
//
// Sources are read as TUniFile text in the suite's OEM layout (ANSI with
// the state's ANSI-source switch); a line end (CR LF or a lone CR) reaches
// the lexer as one LF.
#pragma once

#include <cstdint>
#include <string>

#include "ktl/ktllex.h"
#include "lists/ringlist.h"

struct ScriptThreadState;
struct ScriptModule;

inline constexpr int32_t kMsgImportTrace = 173;
inline constexpr int kMsgNativeModule = 134;
inline constexpr int kMsgLoadTrace = 182;

// Module types.
inline constexpr uint16_t kModuleSource = 0;
inline constexpr uint16_t kModuleCompiled = 1;
inline constexpr uint16_t kModuleExtension = 2;
inline constexpr uint16_t kModuleNative = 3;

// P-code modes (the host's answer to message 72).
inline constexpr int kPcodeOff = 1000;
inline constexpr int kPcodeWriteNow = 1003;
inline constexpr int kPcodeOnly = 1004;

// Trace flags asking for message 182 (0x200: with the file's path).
inline constexpr uint32_t kTraceLoads = 0x100;
inline constexpr uint32_t kTraceLoadPaths = 0x200;

// Data of message 173 (an import while the trace option 2 is on): all
// words zero but 1 (the import name), 11 (the importing module's file
// name) and 12 (the line of the name).
struct KtlImportTrace {
  intptr_t words[23];
};

// A source given by the caller, or by the host in answer to message 55
// (whose record comes with name set and the rest cleared; a read function
// filled in makes it the source).  close, when set, is called once the
// source has been read.
struct KtlModuleReader {
  const char* name;
  ScriptLexReader read;
  void (*close)(intptr_t data);
  intptr_t data;
};

// Data of message 182: the name (or path) and the source kind, 1 a file, 2
// a macro-library text, 3 a reader, 4 a compiled file.
struct KtlLoadTrace {
  const char* name;
  int32_t kind;
};

// An import record of a module: the module its IMPORT named and where.
struct KtlImportRecord {
  RingLink link;
  ScriptModule* module;
  int32_t line, column;
};

// A native module's functions: init is called when the module is made
// (its names are registered then), body runs when the module initialises,
// done when an initialised module is released.  Data of message 134
// comes with name set and the rest cleared.
using KtlNativeFn = void (*)();
struct KtlNativeModuleReq {
  const char* name;
  KtlNativeFn init;
  KtlNativeFn body;
  KtlNativeFn done;
};

// The import chain and the module providers of one load (set up by the
// instance start, a load group or a text load; one per state at a time).
struct KtlChainRoot {
  RingList imports;    // ImportEntry, the last on top
  RingList providers;  // KtlModuleProvider
};
// Sets the root up as the state's (false, nothing done, when the state
// has one already); the end takes it down and frees its providers.
bool ktlChainRootBegin(ScriptThreadState* state, KtlChainRoot* root);
void ktlChainRootEnd(ScriptThreadState* state, KtlChainRoot* root);

// Registers a native module of that name with the root: a later load of
// the name makes it from init, body and done.
void ktlRegisterModuleProvider(KtlChainRoot* root, const char* name, KtlNativeFn init,
                               KtlNativeFn body, KtlNativeFn done);

// The position of the IMPORT name being loaded (the top entry's).
void ktlSetImportPos(int32_t line, int32_t column);
bool ktlLoadModule(ScriptThreadState* state, const char* name,
                   const KtlModuleReader* reader = nullptr);

// A module made natively within an import entry of its own and added to
// the module list; null after error 27 (or the host's veto of 38).
ScriptModule* ktlNativeModuleCreate(const char* name, ScriptThreadState* state, const char* text,
                                    KtlNativeFn init, KtlNativeFn body, KtlNativeFn done);

// The file "<name>.mac" (".ktm") on the state's macro path (the compiled-
// module directory when one is set): the exact name first, then one that
// matches it in any case.  False, out empty, when there is none.
bool ktlFindMacroFile(std::string& out, const char* name);
bool ktlFindPcodeFile(std::string& out, const char* name);
// Finds a module's source (mac) and compiled file (ktm) and answers
// whether the compiled file is the one to read in that P-code mode; an
// outdated compiled file is noted to the host (73) unless the mode is
// 1003 or a generation run is on.
bool ktlPcodeChoose(const char* name, std::string& ktm, std::string& mac, int mode);
// The modification time of a file in seconds; false when it cannot be read.
bool ktlFileTime(const char* path, int64_t* seconds);

// An import record for the module on top of the chain when it is marked
// for a compiled file.
void ktlRecordImport(ScriptModule* imported);
// Forgets the import records naming the module, in every module.
void ktlForgetImportsOf(ScriptThreadState* state, ScriptModule* module);

// An import entry, for as long as it lives, for a module its maker
// compiles from the lexer's current source (a text, the runner's file):
// its IMPORTs take their error positions from it, suspend and resume it
// like a source's, and end in a cycle error when they name it.  The chain
// root it needs is made for it when the state has none.
class KtlTextImport {
 public:
  KtlTextImport(ScriptThreadState* state, const char* name);
  ~KtlTextImport();
  KtlTextImport(const KtlTextImport&) = delete;
  KtlTextImport& operator=(const KtlTextImport&) = delete;
  // The module being compiled (not held: its maker drops a failed one).
  void setModule(ScriptModule* module);

 private:
  ScriptThreadState* state_;
  void* entry_;
  KtlChainRoot root_;
  bool ownsRoot_;
};
