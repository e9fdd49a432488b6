// Script data bindings: File, Record, Array, TxtFile and DbfFile variables.
//
// The interpreter reaches every binding variable through one function
// table, which the data-binding libraries install.  instance is the
// variable's cell (inside the symbol for a module's variable, the frame
// cell for a local); sel is the selector applied to it (a field by name,
// or an argument selector whose expression gives a field number or an
// index), or null for the whole variable.  Until a table is installed the
// defaults raise runtime error 42 "<kind text> variable not supported"
// ("File variable not supported", "Txt File variable not supported", ...)
// at the first use: a frame holding such a local, the body of a module
// that declares one, a read and a write.
#pragma once

#include "ktl/ktlparse.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlvalue.h"

struct KtlBindingTable {
  // A local's instance as its frame is entered (the cell is UNDEFINED).
  void (*enterLocal)(ScriptSymbol* symbol, ScriptValue* instance);
  // A module's variable as the module's body starts.
  void (*startGlobal)(ScriptSymbol* symbol, ScriptValue* instance);
  // A field or element into out; without sel a reference to the whole
  // variable (BTFILEREF, STRUCREF, ARRAYREF, TXTFILEREF, DBFFILEREF).
  void (*read)(ScriptSymbol* symbol, ScriptValue* instance, ScriptSelector* sel, ScriptValue* out);
  // value into a field or element; without sel the whole variable (an
  // array takes a copy of another, anything else is error 38).
  void (*write)(ScriptSymbol* symbol, ScriptValue* instance, ScriptSelector* sel,
                ScriptValue* value);
};

// The installed table (the defaults when none is); null restores them.
const KtlBindingTable* ktlBindings();
void ktlSetBindings(const KtlBindingTable* table);
