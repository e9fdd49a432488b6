// File and environment functions taking names in the current code page.
//
// Each behaves as the POSIX call it wraps (results and errno alike) after the
// name has crossed to the system (files/fssysname.h).  fsSOpen takes POSIX
// open flags; its share flags have no equivalent here and are ignored.
// fsGetEnv's answer stays valid until the next fsGetEnv on any thread.
#pragma once

#include <cstdio>

const char* fsGetEnv(const char* name);
int fsPutEnv(const char* nameValue);
int fsAccess(const char* name, int mode);
int fsSOpen(const char* name, int flags, int share, int permission);
