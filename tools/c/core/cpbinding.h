// The binding of the code-page translation library cpmapper.  Each
// cpBindMapper takes one reference; only the first loads "cpmapper.dll"
// (libcpmapper.so), calls its GetInterface and, when the record is valid,
// copies it over the runtime's own and sets the bound flag.  A missing
// library, a missing export or an invalid record leave the defaults and
// unload.  cpUnbindMapper drops a reference; the last one restores the
// default record, clears the bound flag and unloads the library, so that
// nothing can call into a released library.  Binding runs during start-up
// before other threads exist.
#pragma once

void cpBindMapper();
void cpUnbindMapper();
bool cpMapperBound();
