// This library's own copy of the runtime starts when the library is loaded
// and ends when it is unloaded.
#include "sys/rtinit.h"

__attribute__((constructor)) static void runtimeStart() { rtLibraryStart(); }
__attribute__((destructor)) static void runtimeEnd() { rtLibraryEnd(); }
