// The registration of the database error class of "sysdba".
#include "ktl/ktlbtvar.h"

// The class TDbError is an external class of the interpreter, which this
// build does not have yet: the module registers no class for it.
void ktlRegisterDbError() {}
