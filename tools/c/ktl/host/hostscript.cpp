// The script calls the console reaches through the host: the record
// browser's procedure calls and the editor's tag extractor.
#include <cstdio>

#include "ktl/host/hostrun.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

// Adapts the script interpreter to the untyped pointers the console uses: a procedure is found by
// name, an argument array is made and filled with integers, and the call passes that array as its
// one parameter. After the call the array's reference is released here, so an array serves one
// call. Tag extraction stands apart and writes one line per scanned declaration to an open stream.
void* hostScriptFindProc(void*, const char* name) { return name ? ktlFindProc(name) : nullptr; }

void* hostScriptArrayNew(int32_t count) { return ktlArrayNew(count > 0 ? count : 1, 16); }

void hostScriptArraySet(void* array, int32_t index, int32_t value) {
  ScriptValue cell;
  ktlValInit(&cell);
  ktlValSet(&cell, kValInteger, &value);
  ktlArraySetElem(array, index, &cell);
}

bool hostScriptCallProc(void* proc, void* array, int32_t* result) {
  if (!proc) return false;
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = array;
  const bool called = ktlCallProcCells(static_cast<ScriptSymbol*>(proc), &cell, array ? 1 : 0);
  // The caller's reference goes with the call.
  if (array) ktlArrayTable()->release(array);
  ScriptThreadState* st = ktlThreadState();
  // The answer is read from the thread's spare cell. A value of another type, or no thread state,
  // gives 0, and a failed call leaves the caller's result untouched.
  if (called && result) *result = st && st->spareCell.type == kValInteger ? st->spareCell.i : 0;
  return called;
}

bool hostScriptTags(const char* file, std::FILE* out) {
  if (!file || !out) return false;
  auto line = [](const char* name, void* data, const char* text, const char* from) {
    std::fprintf(static_cast<std::FILE*>(data), "%s|%s|%s\n", name ? name : "", from ? from : "",
                 text ? text : "");
    return 0;
  };
  return ktlScanDeclarations(out, line, file) != 0;
}
