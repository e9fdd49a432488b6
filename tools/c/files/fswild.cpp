/*
 * Compares mask and name side by side, calling itself after a '*' to try the places where the rest
 * may begin.
 */
#include "core/cpcase.h"
#include "files/fsapi.h"

namespace {

int upper(char c) { return cpToUpperDef(static_cast<unsigned char>(c)); }

bool same(char m, char n) { return m == '?' || upper(m) == upper(n); }

}  // namespace

int fsWildMatch(const char* mask, const char* name) {
  while (*mask) {
    if (*mask == '*') {
      while (*mask == '*') ++mask;
      if (!*mask) return 0;
      // For "a*c" and "abcc" the first 'c' leaves a character over, so the loop goes on and the
      // last one matches.
      for (; *name; ++name)
        if (same(*mask, *name) && fsWildMatch(mask + 1, name + 1) == 0) return 0;
      return 1;
    }
    if (!*name || !same(*mask, *name)) return 1;
    ++mask;
    ++name;
  }
  return *name ? 1 : 0;
}
