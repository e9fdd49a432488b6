/*
 * Hands the ini walker the home folder, or null when there is none.
 */
#include "appsvc/cfgreadini.h"

#include "console/toolshome.h"

int cfgReadIni(const char* fileName, IniKeyFn proc, void* user) {
  char home[260];
  return iniWalk(fileName, proc, user, toolsHomeDir(home) ? home : nullptr);
}

int cfgIgnoreKey(const char*, const char*, void*) { return 0; }
