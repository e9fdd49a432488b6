// Thin system queries: the local time and module file names.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sys/sysservices.h"

TimeRec* sysGetLocalTime(TimeRec* time) { return timeNowHund(time); }

namespace {

std::string programFileName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int sysModuleFileName(const void* module, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string name;
  Dl_info info{};
  link_map* map = nullptr;
  // The loader knows the program by the name it was started with; its own
  // entry in the loader's list has an empty name, and the full path comes
  // from the process then.
  if (!module)
    name = programFileName();
  else if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map)
    name = map->l_name[0] ? map->l_name : programFileName();
  if (name.empty()) {
    buffer[0] = 0;
    return 0;
  }
  if (name.size() >= static_cast<size_t>(size)) {
    std::memcpy(buffer, name.data(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = 0;
    return size;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<int>(name.size());
}
