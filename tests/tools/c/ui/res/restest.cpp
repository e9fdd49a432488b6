/*
 * Passes strings through the library's callback interface. Writing hands a pointer to the string
 * to a callback that gives it to the sink in one call; loading sizes a string from the current
 * record and fills it from the library's descriptor, which must already stand at the record's
 * data.
 */
#include "restest.h"

#include <unistd.h>

#include <vector>

namespace restest {

namespace {

int putString(ResLib* lib, void* arg) {
  const auto* data = static_cast<const std::string*>(arg);
  return resLibPut(lib, data->data(), static_cast<int32_t>(data->size()));
}

int readString(ResLib* lib, void* out) {
  auto* data = static_cast<std::string*>(out);
  data->resize(static_cast<size_t>(resLibCurrentSize()));
  // A short read counts as a failure, just as an error does.
  return ::read(lib->fd, data->data(), data->size()) == static_cast<ssize_t>(data->size())
             ? 0
             : kResRead;
}

}  // namespace

int writeBytes(ResLib* lib, const char* name, int kind, const std::string& data, int32_t maxSize) {
  // The library takes a plain void pointer, so a copy is passed instead of casting away const.
  std::string copy = data;
  return resLibWrite(lib, name, kind, &copy, putString, maxSize);
}

std::string loadBytes(ResLib* lib, const char* name, int kind, int* rc) {
  std::string data;
  int result = resLibLoad(lib, name, kind, &data, readString);
  if (rc) *rc = result;
  return data;
}

std::string entryNames(ResLib* lib) {
  std::string names;
  ResLibIter iter{};
  resLibIterInit(&iter, lib);
  while (const void* entry = resLibIterNext(&iter))
    names += std::string(names.empty() ? "" : " ") + static_cast<const ResEntry*>(entry)->name;
  return names;
}

}  // namespace restest
