// cfgReadIni: reads a settings file key by key.  The file is looked for in
// the user's home folder when there is one (console/toolshome.h), then by
// the ini walker's own search (the name itself, the start directory, the
// KTCNFG directories), and every key with its expanded value goes to the key
// procedure in file order.  Answers the walker's result: 0 read, -1 not
// found or unreadable, or the first non-zero answer of the procedure.
#pragma once

#include "config/iniwalk.h"

int cfgReadIni(const char* fileName, IniKeyFn proc, void* user);
// A key procedure that answers 0 for every key.
int cfgIgnoreKey(const char* key, const char* value, void* user);
