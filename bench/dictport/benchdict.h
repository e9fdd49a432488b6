// The generated dictionary of the converter's benchmarks: N tables of 30
// fields and 3 keys of 2 segments each, one UTF-8 file per table with
// Cyrillic comments, made once per size in a temporary directory.  Making
// it opens the protocol file the converter writes to and points the start
// directory at the schema.  Everything the benchmarks make goes under one
// temporary directory, removed with the protocol when the program ends.
#pragma once

#include <string>
#include <vector>

struct CDictionary {
  std::string dir;
  std::vector<std::string> files;
};

const CDictionary& dictionary(int tables);
// A new directory under the benchmarks' temporary directory.
std::string benchTempDir();
