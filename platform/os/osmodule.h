// Shared libraries loaded by the names the suite gives them.
//
// A suite name such as "odbcgate.dll" maps to "libodbcgate.so": the extension
// is dropped, the case kept, and a name that already ends in ".so" (or holds
// ".so." for a versioned file) is used as it is.  A name with a '/' is a path
// and is loaded from there alone.  A bare name is looked for, in this order:
//   1. the directory of the module that asks (the library or program this
//      code is linked into),
//   2. the directory named by KTEXEDIR,
//   3. the system loader's path.
// The current directory is never searched.  An absent library is not an
// error of its own: osModuleLoad returns null and osModuleError says why.
#pragma once

#include <string>
#include <string_view>

std::string osModuleFileName(std::string_view suiteName);
void* osModuleLoad(std::string_view suiteName);
// A reference on the library when the process has loaded it already, found
// in the same places as osModuleLoad; null when it is not loaded.
void* osModuleFindLoaded(std::string_view suiteName);
// The full path of a loaded module's file, "" when unknown.
std::string osModulePath(void* module);
void* osModuleSymbol(void* module, const char* name);
void osModuleFree(void* module);
// The text of the last failure on this thread ("" when none).
const std::string& osModuleError();
// The directory of the module holding the given address, "" when unknown.
std::string osModuleDirOf(const void* address);
