// The declaration level of the script language: module bodies,
// procedures (MACRO), classes (CLASS), variables and constants (VAR,
// CONST), arrays, file and record declarations (FILE, RECORD), WITH
// blocks, IMPORT lists, ONERROR parts and the LOCAL and PRIVATE prefixes.
// Symbols are made through the module layer (ktlmodule.h); statements go
// to the statement parser (ktlparse.h).  Errors are recorded and parsing
// goes on with a substitute (a redefined procedure or class is made under
// the name "$KtlRedefSymbol"); a failed IMPORT abandons the compilation
// with trap 4.
//
// Modes: kDeclModeNone, kDeclModeLocal, kDeclModePrivate (ktlmodule.h).
// A mode also keeps the redefinition check inside the module.
#pragma once

#include <cstdint>

#include "ktl/ktlmodule.h"
#include "ktl/ktlsymbol.h"
#include "lists/ringlist.h"

// What a FILE or RECORD declaration says of its variable (the extra bytes
// of the symbol; kinds 5, 6, 8 and 15).  Names are cut to 24 characters
// after ".dbt" is added to one without a ".".
inline constexpr int kBindingNameMax = 24;
inline constexpr int kDeclArgMax = 79;
inline constexpr int32_t kTxtRecordLength = 2048;
struct ScriptBindingDecl {
  char name[kDeclArgMax + 1];        // file or structure name
  char dictionary[kDeclArgMax + 1];  // "" when none is given
  // File: -2 read only (the default) or 0; text file: 0 read, 1 write, 2
  // append; DBF: 0 read only, 1 writable.
  int8_t openMode;
  int32_t key;  // -1 for numbers from 1000 up
  int32_t dialog;
  int32_t recordLength;  // text files
  uint8_t blob;
};
// The declaration of a binding variable, null for other symbols.
ScriptBindingDecl* ktlBindingDecl(ScriptSymbol* symbol);

// Binding variables, made as FILE, RECORD, ARRAY, TXT and DBF declarations
// make them (kinds 5, 6, 7, 8 and 15), placed as variables (where and hide
// as for ktlNewVarOfKind; a record inside a class is a property): all but
// arrays carry a declaration, a copy of decl when one is given, else
// empty with the defaults of a declaration without options.
ScriptSymbol* ktlNewFileVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl);
ScriptSymbol* ktlNewRecordVar(const char* name, int where, bool hide,
                              const ScriptBindingDecl* decl);
ScriptSymbol* ktlNewArrayVar(const char* name, int where, bool hide);
ScriptSymbol* ktlNewTxtVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl);
ScriptSymbol* ktlNewDbfVar(const char* name, int where, bool hide, const ScriptBindingDecl* decl);

// A whole source module under a trap of its own: true when parsing reached
// its end (errors may have been recorded); a user stop (trap 9) sets
// userStopped.
bool ktlParseModuleBody(ScriptModule* module, bool* userStopped);
// Declarations and statements into the scope's body (its error body with
// errorPart) up to END, ONERROR (not in an error part) or the end.
void ktlParseBody(ScriptSymbol* scope, bool errorPart);
void ktlParseDecl(int mode, RingList* list);
void ktlParseProc(int mode);
void ktlParseClass(int mode);
void ktlParseVars(RingList* list, bool isConst, int mode);
void ktlParseArrays(int mode);
void ktlParseFileDecl(bool isRecord, int mode);
void ktlParseWith(ScriptSymbol* scope);
void ktlParseImport();
void ktlParseOnError(ScriptSymbol* scope);
// Parameters up to ")": whether one has a type; thisParam gets a
// parameter the script names THIS.
bool ktlParseParams(ScriptSymbol** thisParam);
// A type after ":" (with allowRef an "@" before it passes by reference):
// VARIANT, a value type (MONEYL as MONEY) or a class (OBJECT of it); the
// result type of a procedure.  Error 62 for anything else.  A null symbol
// reads the type and keeps it nowhere.
void ktlParseType(ScriptSymbol* symbol, bool allowRef);
// A variable of the current scope: a local in procedures, a property in
// classes, a global at module level (LOCAL: in the module's own list,
// PRIVATE: hidden).
ScriptSymbol* ktlDeclareVar(const char* name, int mode);
// The kind-14 symbol "INIT" + name in list, pointing at target (its class
// word).
ScriptSymbol* ktlNewInitSymbol(const char* name, RingList* list, ScriptSymbol* target);
// A WITH binding of the innermost scope for symbol (mode 2, object
// members; from native code unless plain mode 1 for a symbol not named
// "VKTL"), and its removal.
ScriptWithBinding* ktlWithPushSymbol(ScriptSymbol* symbol, bool plain);
void ktlWithPop(ScriptWithBinding* binding);

// Compiles the current lexer's source as the module of fileName, listed
// in the state (under a trap; the compile position and context for the
// time of it): 1 when no error was recorded.  A failed module is dropped
// unless keepFailed; module answers the module, or null.  A module of that
// name already loaded is the answer (1), the source left unread.
int ktlCompileModuleSource(const char* fileName, bool keepFailed, ScriptModule** module);
