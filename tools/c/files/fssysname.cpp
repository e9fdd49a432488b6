#include "files/fssysname.h"

std::string fsToSysName(const char* name) { return name; }

std::string fsFromSysName(const char* sysName) { return sysName; }
