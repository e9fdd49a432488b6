// Extension libraries: native code that a script reaches through IMPORT.
//
// An extension "<name>.D32" is the file lib<name>.so on the macro path:
// absolute entries only (relative ones are skipped), in each the exact name
// first, then one name that matches it in any case.  Never the current
// directory, never the system loader's path.  ktlExtLibFind answers the
// full path, "" when none is found.
//
// The binding, each answering a status (0 success):
//   ktlExtLibOpen (out handle, path): loads the library from that path
//     alone, its file name mapped as every library name is (os/osmodule.h:
//     "/d/tools.D32" is "/d/libtools.so"), and hands KtlSetCallBacks the
//     callback table (ktlapi.h); 13 the library cannot be loaded (also a
//     name without a '/'), 12 it has no KtlSetCallBacks, 11 the answer is
//     not in 1..309.  A refused library is freed and the handle is null.
//   ktlExtLibLoad (out handle, path): ktlExtLibOpen, then DlmMain (1, 0)
//     when the library has it; a nonzero answer frees the library without
//     DlmMain (0, 0), nulls the handle and answers 1.
//   ktlExtLibProc (handle, entry, out function): 6 without the entry (the
//     out word is then untouched).
//   ktlExtLibUnload (handle): DlmMain (0, 0) when present, then frees the
//     library; 6 for a null handle.  ktlExtLibFree: the same without
//     DlmMain.
// Built-in extension modules are compiled into the program: a name listed
// with ktlExtLibBuiltinAdd (any case, without its ".D32") is made from its
// functions before the macro path is searched; ktlExtLibBuiltin finds one.
// Entries are looked up by their plain names: int KtlSetCallBacks (void*
// const*), int DlmMain (int, int), void AddModuleObjects (void), void
// InitExec (void), void DoneExec (void), void KtlAttach (int).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kExtLibRefused = 1;
inline constexpr int32_t kExtLibNoEntry = 6;
inline constexpr int32_t kExtLibBadVersion = 11;
inline constexpr int32_t kExtLibNoCallBacks = 12;
inline constexpr int32_t kExtLibCannotLoad = 13;

using KtlExtLibFn = void (*)();
struct KtlExtLibBuiltin {
  KtlExtLibFn init;
  KtlExtLibFn body;
  KtlExtLibFn done;
};
void ktlExtLibBuiltinAdd(const char* name, KtlExtLibBuiltin functions);
bool ktlExtLibBuiltin(const char* name, KtlExtLibBuiltin* out);

std::string ktlExtLibFind(const char* moduleName, const char* macroPath);
int32_t ktlExtLibOpen(void** handle, const char* path);
int32_t ktlExtLibLoad(void** handle, const char* path);
int32_t ktlExtLibProc(void* handle, const char* entry, void** function);
int32_t ktlExtLibUnload(void* handle);
int32_t ktlExtLibFree(void* handle);
