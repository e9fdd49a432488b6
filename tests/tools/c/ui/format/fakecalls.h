// The calls the test-only formatting library recorded in its log file since
// the last look, one a line; the file is emptied for the next look.
#pragma once

#include <cstdio>
#include <string>

#include "kttest.h"

inline std::string fakeFormatCalls(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    text = kttest::readFile(path);
    std::remove(path.c_str());
  }
  return text;
}
