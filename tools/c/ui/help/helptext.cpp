/*
 * Splits a context text into file and context name, and builds page names from a topic and such a
 * context.
 */
#include "ui/help/helptext.h"

#include <cstring>

#include "core/cpcase.h"

namespace {

const char kFileMarker[] = "\\file:\\";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The part [begin, end) without blanks and tabs around it.
std::string trimmed(const char* begin, const char* end) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  return {begin, end};
}

// Skipping empty parts keeps a caller's preset value, such as a default file name.
void name(std::string* out, const std::string& part) {
  if (out && !part.empty()) *out = part;
}

}  // namespace

int helpParseContext(const char* text, std::string* file, std::string* context) {
  if (!text) return 0;
  const char* end = text + std::strlen(text);
  const char* marker = cpStrIStrDef(text, kFileMarker);
  if (!marker) {
    name(context, trimmed(text, end));
    return 0;
  }
  // The array size counts the closing zero, so 8 - 1 skips the marker's 7 characters.
  const char* rest = marker + sizeof kFileMarker - 1;
  const char* comma = std::strchr(rest, ',');
  name(file, trimmed(rest, comma ? comma : end));
  if (comma) name(context, trimmed(comma + 1, end));
  return 0;
}

std::string helpPageName(int32_t topic, const std::string& context) {
  std::string page = "T" + std::to_string(topic);
  if (!context.empty()) page += "_CONTEXT_" + context;
  return page + ".htm";
}
