// Version numbers of up to five parts ("7.16.300.0"), -1 marking a part
// that is absent.
//
// verParse (version, text): every part absent, then the text split at "."
// and each piece read as a leading decimal number, stopping at the first
// piece that is missing or starts with no number; true when the first part
// was read.  verFormat (version, out): "%d" for the first part, then
// ".%02d", ".%03d", ".%02d", ".%02d" for the parts present; false (out
// empty) when the first part is absent.  verCompare: -1, 0 or 1, part by
// part as signed numbers (an absent part is -1).
#pragma once

#include <cstdint>
#include <string>

struct VersionNumber {
  int32_t part[5] = {-1, -1, -1, -1, -1};
};

bool verParse(VersionNumber& version, const char* text);
bool verFormat(const VersionNumber& version, std::string& out);
int verCompare(const VersionNumber& a, const VersionNumber& b);
inline bool verEqual(const VersionNumber& a, const VersionNumber& b) {
  return verCompare(a, b) == 0;
}
inline bool verLess(const VersionNumber& a, const VersionNumber& b) { return verCompare(a, b) < 0; }
inline bool verGreater(const VersionNumber& a, const VersionNumber& b) {
  return verCompare(a, b) > 0;
}
inline bool verNotGreater(const VersionNumber& a, const VersionNumber& b) {
  return verCompare(a, b) <= 0;
}
inline bool verNotLess(const VersionNumber& a, const VersionNumber& b) {
  return verCompare(a, b) >= 0;
}
inline bool verDiffers(const VersionNumber& a, const VersionNumber& b) {
  return verCompare(a, b) != 0;
}
void verSet(VersionNumber& version, const int32_t (&parts)[5]);
void verClear(VersionNumber& version);
void verGet(const VersionNumber& version, int32_t (&parts)[5]);
int32_t verPart(const VersionNumber& version, int index);
