// Symbols: every name a script can use (variables, constants, procedures,
// classes and their members, binding variables, modules) is a
// ScriptSymbol, owned by the list of its scope symbol.  This header holds
// the kinds, the flags and the head every symbol starts with.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"
#include "lists/ringlist.h"

enum ScriptVarKind : uint8_t {
  kSymGlobalVar = 1,
  kSymLocalVar = 2,
  kSymModule = 3,
  kSymProcedure = 4,
  kSymFile = 5,
  kSymRecord = 6,
  kSymArray = 7,
  kSymTxtFile = 8,
  kSymTmp = 9,
  kSymClass = 10,
  kSymExtClass = 11,
  kSymMethod = 12,
  kSymProperty = 13,
  kSymInitClass = 14,
  kSymDbfFile = 15,
};

// The kind's text in symbol listings ("" outside 1 to 15).
const char* ktlSymKindText(int kind);

// Symbol flags.
inline constexpr uint32_t kSymConstant = 0x1;
inline constexpr uint32_t kSymTyped = 0x2;
inline constexpr uint32_t kSymTypedParams = 0x4;
inline constexpr uint32_t kSymHasOnError = 0x10;
inline constexpr uint32_t kSymWriteCompiled = 0x40;
inline constexpr uint32_t kSymOnErrorVar = 0x80;
inline constexpr uint32_t kSymHidden = 0x100;
// A module suspended in the import chain while another one is compiled.
inline constexpr uint32_t kSymSuspended = 0x200;
inline constexpr uint32_t kSymPredefined = 0x800;
inline constexpr uint32_t kSymByReference = 0x1000;
// A global procedure with replacements (ReplaceMacro): calls go to the
// newest.  Never written to compiled files.
inline constexpr uint32_t kSymReplaced = 0x10000000;

// The head of every symbol.
struct ScriptSymbol {
  const char* name;  // upper-cased: the lookup key
  uint8_t kind;
  uint32_t flags;
  int32_t scopeId;  // the block scope declared in, 0 at module level
  RingLink scopeLink;
  RingOwnedLink indexLink;  // in the global name index, or in none
  ScriptSymbol* owner;      // the scope symbol; a module owns itself
  const char* displayName;  // as written
  uint8_t declaredType;
  ScriptSymbol* classSymbol;
  int32_t slot;
  ScriptValue value;
};
