// The operation log as the trace library's test double (tests/tools/c/trace)
// writes it, one trace call a line:
//   trace <channel>|<source>|<line>|<group>|<operation>|<level>|<text>
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The log's own lines, without "trace ": the trace binding's and the
// library's are left out.
inline std::vector<std::string> traceLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);)
    if (line.rfind("trace ", 0) == 0 && line.find("KTTrace") == std::string::npos)
      out.push_back(line.substr(6));
  return out;
}
