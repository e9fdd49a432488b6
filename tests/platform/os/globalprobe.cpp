// Reaches one runtime global of the library it is linked into.
#include "console/rtluser.h"

extern "C" __attribute__((visibility("default"))) void probeSetUserNumber(int v) { rtlUserNumber = v; }
extern "C" __attribute__((visibility("default"))) int probeGetUserNumber() { return rtlUserNumber; }
