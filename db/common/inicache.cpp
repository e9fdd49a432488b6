/*
 * Looks up one settings value by key and remembers the answer in a process-wide map. The map entry
 * is made before the file is opened, so a missing file or key stays behind as an empty string, and
 * later calls for that key fail without reading any file.
 */
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "dbcommon.h"

namespace {

std::map<std::string, std::string>& keyCache() {
  static std::map<std::string, std::string> cache;
  return cache;
}

std::string stripSpaces(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Clears the whole buffer and copies the value cut to fit; returns what was
// copied.
std::string deliver(const std::string& value, char* out, size_t outSize) {
  if (outSize == 0) return {};
  std::memset(out, 0, outSize);
  // One byte is kept back for the terminating zero: with outSize 4, "abcdef" is delivered as
  // "abc".
  std::string cut = value.substr(0, outSize - 1);
  std::memcpy(out, cut.data(), cut.size());
  return cut;
}

}  // namespace

bool readIniCached(const char* fileName, const char* key, char* out, size_t outSize) {
  if (!fileName || !key) return false;
  auto& cache = keyCache();
  if (auto hit = cache.find(key); hit != cache.end()) {
    if (hit->second.empty()) return false;
    deliver(hit->second, out, outSize);
    return true;
  }
  std::string& cached = cache[key];
  std::ifstream in(fileName);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    // Lines end as a text stream on the suite's own platform gives them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    line = stripSpaces(line);
    // The split is at the first '=', so "a = b=c" gives the key "a" and the value "b=c".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (stripSpaces(line.substr(0, eq)) != key) continue;
    cached = deliver(stripSpaces(line.substr(eq + 1)), out, outSize);
    return true;
  }
  return false;
}
