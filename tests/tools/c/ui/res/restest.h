// Helpers of the library tests: records written from and read into strings,
// and a library closed at the end of the test.
#pragma once

#include <string>

#include "res/reslib.h"

namespace restest {

struct OpenLib {
  ResLib lib;
  ~OpenLib() { resLibClose(&lib); }
  ResLib* operator->() { return &lib; }
  ResLib* get() { return &lib; }
};

// Adds a record holding data through a writer that puts it in one piece.
int writeBytes(ResLib* lib, const char* name, int kind, const std::string& data,
               int32_t maxSize = -1);
// The data of a record; rc receives the load's result.
std::string loadBytes(ResLib* lib, const char* name, int kind, int* rc = nullptr);
// The names of the index entries of a resource library, in index order.
std::string entryNames(ResLib* lib);

}  // namespace restest
