/*
 * Takes the first variable that is set and copies its value at once into a string of its own, with
 * the closing slash added.
 */
#include <unistd.h>

#include "files/fsapi.h"

std::string fsTempFolder() {
  const char* dir = nullptr;
  for (const char* var : {"TMP", "TEMP", "TMPDIR"})
    if ((dir = fsGetEnv(var))) break;
  std::string out = dir && *dir && fsAccess(dir, F_OK) == 0 ? dir : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
}
