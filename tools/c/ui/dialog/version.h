// Version numbers and their texts.
//
// The runtime carries a build-information record (tag "KTL_BUILD_VERINFO",
// 220 bytes: the tag, three version numbers, a description, a notice, a
// word 20, zeros) that tools inspecting the file find by its tag.
// verNumber answers its second number x 1000 + its third (6057).
// verFormat (buffer, size, numbers, mode): the version text of the mode,
// with b1 = build / 100 and b2 = build mod 100:
//   1, 2: major.minor(2).release(3).build   3: major.minor.release.b1(3).b2(2)
//   4, 5: major.minor.release.b1.b2 (name n1.n2)
//   300: major.minor.release.b1 (b2)        301: major.minor.release.b1
//   other: major.minor.release
#pragma once

#include <cstddef>
#include <cstdint>

struct KtlBuildInfo {
  char tag[18];
  uint16_t numbers[3];
  char description[60];
  char notice[58];
  uint16_t word;
  uint8_t zero[76];
} __attribute__((packed));
static_assert(sizeof(KtlBuildInfo) == 220, "the build-information record is 220 bytes");

extern const KtlBuildInfo ktlBuildInfo;

struct VersionNumbers {
  uint16_t major, minor, release, build;
  const char* name;  // modes 4 and 5
  uint16_t further[2];
};

int verNumber();
int verFormat(char* buffer, std::size_t size, const VersionNumbers& v, int mode);
