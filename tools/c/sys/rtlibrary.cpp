// The runtime steps of a shared library that carries its own copy of the
// runtime: its own reference on its code-page binding and its own default
// decimal handlers.  The conversion
// functions of the code-page record are constant-initialised, and the text
// that fsGetEnv returns lives in a static string that the C++ runtime frees.
#include "core/cpbinding.h"
#include "numeric/numeric96err.h"
#include "sys/rtinit.h"

void rtLibraryStart() {
  cpBindMapper();
  numericRegisterHandlers();
}

void rtLibraryEnd() { cpUnbindMapper(); }
