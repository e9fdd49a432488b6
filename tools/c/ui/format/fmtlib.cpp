/*
 * Loads the formatting library on demand and counts the formatters made from it, so that the
 * library is freed when the count falls back to zero. fmtLibLoad raises the count and fmtLibDelete
 * lowers it. Both work on one process-wide record, which also holds the enabled flag and the
 * packed-decimal mode.
 */
#include "ui/format/fmtlib.h"

#include "os/osmodule.h"
#include "ui/format/ktformat.h"

namespace {

constexpr const char* kLibraryName = "ktformat.dll";

// While module is null, create and destroy are null too; enabled and packedMode outlive an unload.
struct FormatLibrary {
  int references = 0;
  void* module = nullptr;
  KTCreateFormatCFn create = nullptr;
  KTDeleteFormatCFn destroy = nullptr;
  bool enabled = true;
  int packedMode = 0;
};

FormatLibrary& library() {
  static FormatLibrary lib;
  return lib;
}

void unload(FormatLibrary& lib) {
  osModuleFree(lib.module);
  lib.module = nullptr;
  lib.create = nullptr;
  lib.destroy = nullptr;
}

bool load(FormatLibrary& lib) {
  lib.module = osModuleLoad(kLibraryName);
  if (!lib.module) return false;
  lib.create = reinterpret_cast<KTCreateFormatCFn>(osModuleSymbol(lib.module, "KTCreateFormatC"));
  lib.destroy = reinterpret_cast<KTDeleteFormatCFn>(osModuleSymbol(lib.module, "KTDeleteFormatC"));
  if (!lib.create || !lib.destroy) {
    unload(lib);
    return false;
  }
  if (auto mode =
          reinterpret_cast<KTSetBtrDecimalFn>(osModuleSymbol(lib.module, "KTSetBtrDecimal")))
    mode(lib.packedMode);
  return true;
}

void release(FormatLibrary& lib) {
  if (--lib.references <= 0) {
    lib.references = 0;
    unload(lib);
  }
}

}  // namespace

// The slot indexes the formatter's table unchecked, so it must be a valid entry number.
intptr_t fmtCall(void* formatter, int slot, intptr_t a, intptr_t b) {
  if (!formatter) return 0;
  return static_cast<KtFormatObject*>(formatter)->slots[slot](formatter, a, b);
}

void* fmtLibLoad(int flag) {
  FormatLibrary& lib = library();
  if (flag != 1 || !lib.enabled) return nullptr;
  if (!lib.module && !load(lib)) return nullptr;
  // Counted before the creation so that a failure can go through release: a failed first creation
  // runs 0, 1, 0 and frees the library, while with two formatters alive 2, 3, 2 keeps it.
  ++lib.references;
  void* formatter = lib.create();
  if (!formatter) {
    release(lib);
    return nullptr;
  }
  fmtCall(formatter, kFmtSetFill, ' ');
  fmtCall(formatter, kFmtInit, 1);
  return formatter;
}

void fmtLibDelete(void* formatter) {
  FormatLibrary& lib = library();
  if (!formatter || !lib.module || !lib.enabled || fmtCall(formatter, kFmtOwned) != 1) return;
  // The formatter is destroyed before its reference is dropped, because release may free the
  // module that holds the destroying code.
  lib.destroy(formatter);
  release(lib);
}

bool fmtLibEnable(bool enabled) {
  const bool before = library().enabled;
  library().enabled = enabled;
  return before;
}

void fmtLibSetPackedMode(int mode) { library().packedMode = mode; }
