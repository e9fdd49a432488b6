#include "files/fsapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/fssysname.h"

const char* fsGetEnv(const char* name) {
  static std::string result;
  if (!name) return nullptr;
  const char* value = std::getenv(fsToSysName(name).c_str());
  if (!value) return nullptr;
  result = fsFromSysName(value);
  return result.c_str();
}

int fsPutEnv(const char* nameValue) {
  if (!nameValue) return -1;
  std::string text = fsToSysName(nameValue);
  auto eq = text.find('=');
  if (eq == 0 || eq == std::string::npos) return -1;
  std::string name = text.substr(0, eq);
  // An empty value removes the variable, as the suite's programs expect.
  if (eq + 1 == text.size()) return ::unsetenv(name.c_str()) == 0 ? 0 : -1;
  return ::setenv(name.c_str(), text.c_str() + eq + 1, 1) == 0 ? 0 : -1;
}

int fsAccess(const char* name, int mode) {
  if (!name) return -1;
  return ::access(fsToSysName(name).c_str(), mode) == 0 ? 0 : -1;
}

int fsSOpen(const char* name, int flags, int /*share*/, int permission) {
  if (!name) return -1;
  return ::open(fsToSysName(name).c_str(), flags, permission);
}
