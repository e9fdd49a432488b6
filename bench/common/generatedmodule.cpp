/*
 * Writes the text through one line buffer, choosing each format by language so that both versions
 * do the same arithmetic.
 */
#include "generatedmodule.h"

#include <cstdio>

std::string generatedModule(int64_t n, bool lua) {
  std::string out = lua ? "s = 0\n" : "VAR s = 0;\n";
  char line[128];
  // Starts at 1 because the declaration of s is already a line: n = 20 gives it, 18 assignments
  // and F10.
  for (int64_t i = 1; i < n; ++i) {
    if (i % 10 == 0)
      std::snprintf(line, sizeof line,
                    lua ? "function F%lld(a) return a + %lld end\n"
                        : "MACRO F%lld(a) RETURN a + %lld; END;\n",
                    static_cast<long long>(i), static_cast<long long>(i));
    else
      std::snprintf(line, sizeof line, lua ? "s = s + %lld * 2 - 1\n" : "s = s + %lld * 2 - 1;\n",
                    static_cast<long long>(i));
    out += line;
  }
  return out;
}
