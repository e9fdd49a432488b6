/*
 * Reads, writes and compares version numbers held as five signed parts, where -1 stands for an
 * absent part.
 */
#include "ui/app/vernumber.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

bool verParse(VersionNumber& version, const char* text) {
  verClear(version);
  if (!text) return false;
  const char* piece = text;
  bool first = false;
  for (int i = 0; i < 5 && *piece != '\0' && *piece != '.'; ++i) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(piece, &end, 10);
    // Rejects a piece without digits or beyond 32 bits, as long may be wider. Stopping here leaves
    // the later parts absent; text after the digits is skipped, so "7.16x.300" reads as 7, 16,
    // 300.
    if (end == piece || errno != 0 || v < INT32_MIN || v > INT32_MAX) break;
    version.part[i] = static_cast<int32_t>(v);
    first = true;
    while (*end != '\0' && *end != '.') ++end;
    if (*end != '.') break;
    piece = end + 1;
  }
  return first;
}

bool verFormat(const VersionNumber& version, std::string& out) {
  out.clear();
  if (version.part[0] == -1) return false;
  static const char* const formats[] = {"%d", ".%02d", ".%03d", ".%02d", ".%02d"};
  for (int i = 0; i < 5; ++i) {
    // Absent parts leave no dot behind: 7, 5, 30, -1, -1 gives "7.05.030".
    if (version.part[i] == -1) continue;
    char piece[16];
    std::snprintf(piece, sizeof piece, formats[i], version.part[i]);
    out += piece;
  }
  return true;
}

int verCompare(const VersionNumber& a, const VersionNumber& b) {
  // The first difference decides. As absent is -1, "7.16" sorts below "7.16.0".
  for (int i = 0; i < 5; ++i) {
    if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
  }
  return 0;
}

void verSet(VersionNumber& version, const int32_t (&parts)[5]) {
  for (int i = 0; i < 5; ++i) version.part[i] = parts[i];
}

void verClear(VersionNumber& version) { version = VersionNumber{}; }

void verGet(const VersionNumber& version, int32_t (&parts)[5]) {
  for (int i = 0; i < 5; ++i) parts[i] = version.part[i];
}

int32_t verPart(const VersionNumber& version, int index) {
  return index >= 0 && index < 5 ? version.part[index] : -1;
}
