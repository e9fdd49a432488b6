/*
 * Fills the build-information record as a compile-time constant and writes version numbers as
 * text. verNumber reads its two parts from that record, while verFormat works just on the numbers
 * its caller passes. Neither keeps state, and the text goes straight into the caller's buffer.
 */
#include "ui/dialog/version.h"

#include <cstdio>

#include "money/cp866lit.h"

namespace {

constexpr auto kNotice = cp866Lit("Консольная библиотека времени выполнения");

constexpr KtlBuildInfo makeBuildInfo() {
  // The braces zero the whole record, so unused bytes and the ends of the texts stay NUL.
  KtlBuildInfo info{};
  constexpr char tag[] = "KTL_BUILD_VERINFO";
  for (std::size_t i = 0; i < sizeof tag; ++i) info.tag[i] = tag[i];
  info.numbers[0] = 711;
  info.numbers[1] = 6;
  info.numbers[2] = 57;
  constexpr char description[] = "KT Console Runtime";
  for (std::size_t i = 0; i < sizeof description; ++i) info.description[i] = description[i];
  for (std::size_t i = 0; i < sizeof info.notice && kNotice[i]; ++i) info.notice[i] = kNotice[i];
  info.word = 20;
  return info;
}

}  // namespace

[[gnu::used]] const KtlBuildInfo ktlBuildInfo = makeBuildInfo();

int verNumber() { return ktlBuildInfo.numbers[1] * 1000 + ktlBuildInfo.numbers[2]; }

int verFormat(char* buffer, std::size_t size, const VersionNumbers& v, int mode) {
  // Build 1205 gives b1 = 12 and b2 = 5, so mode 3 ends in 012.05 and mode 4 writes 012.5 before
  // the name. A result of size or more means the text was cut.
  const unsigned b1 = v.build / 100u, b2 = v.build % 100u;
  const unsigned major = v.major, minor = v.minor, release = v.release;
  switch (mode) {
    case 1:
    case 2:
      return std::snprintf(buffer, size, "%u.%02u.%03u.%u", major, minor, release, v.build + 0u);
    case 3:
      return std::snprintf(buffer, size, "%u.%02u.%03u.%03u.%02u", major, minor, release, b1, b2);
    case 4:
    case 5:
      return std::snprintf(buffer, size, "%u.%02u.%03u.%03u.%u (%s %u.%u)", major, minor, release,
                           b1, b2, v.name ? v.name : "", v.further[0] + 0u, v.further[1] + 0u);
    case 300:
      return std::snprintf(buffer, size, "%u.%02u.%03u.%03u (%02u)", major, minor, release, b1, b2);
    case 301:
      return std::snprintf(buffer, size, "%u.%02u.%03u.%u", major, minor, release, b1);
    default:
      return std::snprintf(buffer, size, "%u.%02u.%03u", major, minor, release);
  }
}
