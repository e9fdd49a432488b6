/*
 * Looks up one key by reading the settings file line by line from its start, with no cache between
 * calls. cfgReadValue works on the caller's open file or opens one for the call, searchKey does
 * the matching and copying, and failures are shown through cwinMsg according to the report mode.
 * Callers that want several keys can open the file once with cfgOpen, pass it to each call and
 * close it with cfgClose.
 */
#include "config/cfgread.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "console/cwinmsg.h"
#include "files/fsapi.h"
#include "files/fssysname.h"

namespace {

const size_t kMaxKey = 79;
// Counted on the finished text, after the file name has been put in, so a long name loses its end.
const size_t kFileLineMax = 60;

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A message text kept in UTF-8 here, in the suite's OEM layout for the window;
// "%s" takes an argument that is already in that layout.
std::string oemLine(const char* utf8, const char* arg, size_t cut = std::string::npos) {
  // The template is converted before the argument goes in, because the argument is already in the
  // OEM layout and must not be converted twice.
  std::string text = fsUtf8ToCp(utf8, cpKtOem);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg ? arg : "");
  return text.substr(0, cut);
}

void report(const std::string& first, const std::string& second) {
  static const char* const captions[] = {" Ok "};
  const char* lines[] = {first.c_str(), second.c_str()};
  cwinMsg(lines, 2, captions, 4, 1, 27, -1, -1, 0);
}

void reportCannotRead(const char* fileName) {
  report(oemLine("Не могу прочитать конфигурационный", nullptr),
         oemLine("Файл %s", fileName, kFileLineMax));
}

void reportBadFormat(const char* fileName) {
  report(oemLine("Файл %s", fileName, kFileLineMax), oemLine("имеет неверный формат", nullptr));
}

void reportMissing(const char* fileName, const char* key) {
  report(oemLine("В конфигурационном файле %s", fileName), oemLine("не определено поле %s", key));
}

// False means the end of the file with nothing read. An empty line still answers true, and a last
// line without a newline is delivered too.
bool readLine(FILE* f, std::string& line) {
  line.clear();
  // c is an int so that a byte of 255 can be told from EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return !line.empty();
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Searches the open file from its start; the value goes to out.
int searchKey(FILE* f, const char* fileName, const char* key, char* out, size_t outSize,
              int reportMode) {
  size_t keyLen = std::strlen(key);
  // Makes the result independent of earlier reads, so keys can be asked for in any order on one
  // open file.
  std::rewind(f);
  for (std::string raw; readLine(f, raw);) {
    std::string line = trimmed(raw);
    if (line.empty() || line[0] == ';') continue;
    size_t n = 0;
    while (n < line.size() && n < kMaxKey && isKeyChar(line[n])) ++n;
    // The lengths must agree before the text is compared; otherwise the wanted key "Path" would
    // match a line for "PathName".
    if (n != keyLen || ::strncasecmp(line.c_str(), key, n) != 0) continue;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t' || line[n] == '=')) ++n;
    std::string value = line.substr(n);
    // A long value is cut to fit and still terminated: with outSize 4, "abcdef" becomes "abc".
    // With outSize 0 nothing is written to out.
    if (outSize > 0) {
      size_t len = std::min(value.size(), outSize - 1);
      std::memcpy(out, value.data(), len);
      out[len] = '\0';
    }
    // By now out already holds the empty string; in the other modes an empty value counts as
    // found.
    if (reportMode == 2 && value.empty()) {
      reportMissing(fileName, key);
      return -2;
    }
    // The first matching line wins; later ones with the same key are not looked at.
    return 0;
  }
  if (reportMode == 2) reportMissing(fileName, key);
  return -1;
}

}  // namespace

FILE* cfgOpen(const char* fileName, int reportMode) {
  FILE* f = fileName ? fsFopen(fileName, "r") : nullptr;
  if (!f && (reportMode == 1 || reportMode == 2)) reportCannotRead(fileName);
  return f;
}

void cfgClose(FILE* file) {
  if (file) std::fclose(file);
}

int cfgReadValue(FILE* open, const char* fileName, const char* key, char* out, size_t outSize,
                 int reportMode) {
  // Set only when this call opens the file itself, so the caller's file is left open at the end.
  FILE* opened = nullptr;
  int result = -1;
  try {
    FILE* f = open ? open : (opened = cfgOpen(fileName, reportMode));
    if (!f) return -1;
    // A null key is reported in every mode, like one that is too long.
    if (!key || std::strlen(key) > kMaxKey)
      reportBadFormat(fileName);
    else
      result = searchKey(f, fileName, key, out, outSize, reportMode);
  } catch (...) {
    result = -1;  // a message that cannot be shown, or memory run out
  }
  cfgClose(opened);
  return result;
}
