/*
 * Maps code-page option names to encodings through one constant table whose row number is the
 * option's index. Lookups by index read the row directly, without consulting its value member, so
 * value and position must agree.
 */
#include "cpoption.h"

#include <cstring>

namespace {

struct CpOptionRow {
  int value;
  const char* name;
  const char* encoding;
};

// The local code pages are declared by their usual layouts, whatever the
// machine's local code pages are.
constexpr CpOptionRow kRows[] = {
    {0, "ktoem", "CP866"},         {1, "ktansi", "WINDOWS-1251"}, {2, "lcoem", "CP866"},
    {3, "lcansi", "WINDOWS-1251"}, {4, "utf8", "UTF-8"},          {5, "utf16le", "UTF-16LE"},
    {6, "utf16be", "UTF-16BE"},
};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);

}  // namespace

bool cpOptionLookup(const char** name, int* index, const char** encoding) {
  int row = index ? *index : -1;
  // A null index also means a search by name, and the row found is then told only through
  // encoding.
  if (row == -1) {
    if (!name || !*name) return false;
    for (row = 0; row < kRowCount; ++row)
      if (std::strcmp(kRows[row].name, *name) == 0) break;
    if (row == kRowCount) return false;
    if (index) *index = row;
  } else if (row < 0 || row >= kRowCount) {
    return false;
  } else if (name) {
    *name = kRows[row].name;
  }
  if (encoding) *encoding = kRows[row].encoding;
  return true;
}

int cpOptionScan(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-cp:", 4) != 0) continue;
    const char* name = argv[i] + 4;
    int index = -1;
    // The first "-cp:" argument decides: when its name is unknown, later ones are not tried.
    return cpOptionLookup(&name, &index, nullptr) ? index : -1;
  }
  return -1;
}

const char* cpOptionEncoding(int index) {
  return index >= 0 && index < kRowCount ? kRows[index].encoding : nullptr;
}

const char* cpOptionName(int index) {
  return index >= 0 && index < kRowCount ? kRows[index].name : nullptr;
}
