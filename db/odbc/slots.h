// The module's function tables, static and never freed.  Each slot turns its
// handle back into the module's object and calls one operation in the guard.
#pragma once

#include "ktdproto.h"

extern const tagIKTEnv odbcEnvTable;
extern const tagIKTCon odbcConTable;
extern const tagIKTCmd odbcCmdTable;

// The module's record of the named interface (exact name), or null.
const tagKTDModuleInterface* odbcInterface(const char* name);
