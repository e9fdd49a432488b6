/*
 * Replaces macros in a caller's buffer, either by one text or by a list of values that multiplies
 * the list elements holding the macro. Results are built in a separate string and copied back only
 * after their size is known to fit. fsSubstMacroList hands the cases that need no multiplying to
 * fsSubstMacro.
 */
#include <cstring>
#include <string>
#include <vector>

#include "files/fsname.h"

namespace {

std::string replaceAll(const std::string& text, const std::string& macro,
                       const std::string& value) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(macro, from)) != std::string::npos; from = at + macro.size())
    out.append(text, from, at - from).append(value);
  return out.append(text, from);
}

std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = list.find(';', from)) != std::string::npos; from = at + 1)
    out.push_back(list.substr(from, at - from));
  out.push_back(list.substr(from));
  return out;
}

// True when the list names one value only: no ';' is followed by more text.
bool singleValue(const char* values) {
  // "a", "a;" and "a;;" count as one value, "a;b" and "a;;b" as more.
  for (const char* p = std::strchr(values, ';'); p; p = std::strchr(p + 1, ';'))
    if (p[1] && p[1] != ';') return false;
  return true;
}

}  // namespace

size_t fsSubstMacro(char* text, size_t size, const char* macro, const char* value, bool squash) {
  size_t macroLen = std::strlen(macro), valueLen = std::strlen(value);
  // An empty macro would match at every position without moving the counting loop on, so it must
  // end here.
  if (macroLen == 0) return 0;
  size_t count = 0;
  for (const char* p = std::strstr(text, macro); p; p = std::strstr(p + macroLen, macro)) ++count;
  // For "%D/x;%D/y" with "%D" replaced by "/usr" this is 10 + 8 - 4 = 14, terminator included.
  size_t needed = std::strlen(text) + 1 + count * valueLen - count * macroLen;
  if (needed > size) return needed;
  if (count) {
    std::string out = replaceAll(text, macro, value);
    std::memcpy(text, out.c_str(), out.size() + 1);
  }
  // Squashing can only shorten the text, so the size check above still holds.
  if (squash) fsSquashSlashes(text);
  return 0;
}

size_t fsSubstMacroList(char* text, size_t size, const char* macro, const char* values) {
  if (!*macro || !std::strstr(text, macro)) return 0;
  // A text that is nothing but the macro can take the list as it stands, one element per value
  // already.
  if (singleValue(values) || std::strcmp(text, macro) == 0)
    return fsSubstMacro(text, size, macro, values, true);
  std::string out;
  for (const std::string& element : splitList(text)) {
    if (element.find(macro) == std::string::npos) {
      out += element + ";";
      continue;
    }
    // With the values "a;b", the text "%D/x;z" grows to "a/x;b/x;z;", each element bringing its
    // own ';'.
    for (const std::string& value : splitList(values))
      if (!value.empty()) out += replaceAll(element, macro, value) + ";";
  }
  // There is a ';' to remove, because a list that gets this far has a non-empty value.
  out.pop_back();
  // An empty last element in the text, as in "z;", leaves a second ';' behind.
  if (!out.empty() && out.back() == ';') out.pop_back();
  if (out.size() + 1 > size) return out.size() + 1;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 0;
}
