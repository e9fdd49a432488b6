// The build-information record: 220 bytes in the library's data that tools
// inspecting the file find by their tag.  No code reads them, so they are
// marked used and retained, and survive the linker's removal of unused
// sections.
#include <array>
#include <cstddef>
#include <cstdint>

#include "money/cp866lit.h"

namespace {

#pragma pack(push, 1)
struct BuildInfo {
  char tag[18];
  uint16_t major;
  uint16_t minor;
  uint16_t build;
  char description[60];
  char notice[58];  // CP866
  uint16_t trailer;
  uint8_t zero[76];
};
#pragma pack(pop)
static_assert(sizeof(BuildInfo) == 220);

// A terminated text NUL-padded to a field of M bytes; too long a text
// stops compilation.
template <std::size_t M, std::size_t N>
consteval std::array<char, M> padded(const std::array<char, N>& text) {
  std::array<char, M> out{};
  std::size_t i = 0;
  for (; i < N && text[i]; ++i) out[i] = text[i];
  if (i >= M) throw "text does not fit its field";
  return out;
}

template <std::size_t N>
consteval std::array<char, N> ascii(const char (&text)[N]) {
  std::array<char, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = text[i];
  return out;
}

template <std::size_t M>
consteval BuildInfo withField(BuildInfo info, char (BuildInfo::*field)[M],
                              const std::array<char, M>& text) {
  for (std::size_t i = 0; i < M; ++i) (info.*field)[i] = text[i];
  return info;
}

consteval BuildInfo buildInfo() {
  BuildInfo info{};
  info = withField(info, &BuildInfo::tag, padded<18>(ascii("KTL_BUILD_VERINFO")));
  info.major = 20;
  info.minor = 5;
  info.build = 3;
  info = withField(info, &BuildInfo::description, padded<60>(ascii("Btrieve Access Lib.")));
  info = withField(info, &BuildInfo::notice,
                   padded<58>(cp866Lit("Библиотека доступа к записям ktsuite")));
  info.trailer = 20;
  return info;
}

__attribute__((used, retain)) const BuildInfo kBuildInfo = buildInfo();

}  // namespace
