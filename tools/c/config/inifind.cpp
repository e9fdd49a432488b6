/*
 * Tries the places in turn and returns at the first hit, so a file in an earlier place hides one
 * of the same name in a later place.
 */
#include "config/iniwalk.h"
#include "files/fsapi.h"
#include "files/fsexe.h"
#include "files/fsname.h"

int iniFind(const char* homeDirList, std::string& out, const char* fileName) {
  if (!fileName) return 0;
  if (homeDirList && fsSearchExisting(out, fileName, homeDirList, ".ini", false)) return 1;
  if (fsExists(fileName)) {
    out = fileName;
    return 1;
  }
  std::string inStart = fileName;
  if (fsExists(fsStartDirPathCur(inStart).c_str())) {
    out = inStart;
    return 1;
  }
  return fsSearchExisting(out, fileName, fsGetEnv("KTCNFG"), ".ini", false);
}
