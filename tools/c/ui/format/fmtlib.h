// The binding of the formatting library (ktformat.h).  The library lies
// outside the system: where it is absent every formatter is null and the
// callers draw and edit values as plain text.
//
// fmtLibLoad (flag): null unless flag is 1 and the binding is enabled.
// While the library is not loaded, it is loaded by name and its two
// entries looked up (null, the library freed, when either is missing);
// KTSetBtrDecimal, when exported, gets the packed-decimal mode.  Each
// formatter holds a reference; a new one has its fill character set to a
// blank and entry 29 to 1.  A failed creation drops its reference.
// fmtLibDelete: deletes a formatter of the loaded, enabled library whose
// own check (entry 27) answers 1, and drops its reference; the last one
// frees the library.  fmtLibEnable: sets the enabled flag (initially on),
// answering the one before.  fmtLibSetPackedMode: the mode handed to
// KTSetBtrDecimal at the next load (initially 0).  fmtCall: one entry of a
// formatter's table (0 for a null formatter).  One thread at a time.
#pragma once

#include <cstdint>

void* fmtLibLoad(int flag);
void fmtLibDelete(void* formatter);
bool fmtLibEnable(bool enabled);
void fmtLibSetPackedMode(int mode);
intptr_t fmtCall(void* formatter, int slot, intptr_t a = 0, intptr_t b = 0);
