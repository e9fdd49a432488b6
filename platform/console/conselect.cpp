#include "console/conselect.h"

#include <cstdio>
#include <cstdlib>

#include "console/conheadless.h"
#include "console/connull.h"

namespace {

constexpr int kMaxDimension = 1000;
constexpr char kHeadless[] = "headless:";

// "COLSxROWS" at pos, up to the end or a ':'; pos moves past it.
bool parseSize(const std::string& text, std::size_t& pos, ConSize& size) {
  int* parts[2] = {&size.cols, &size.rows};
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      if (pos >= text.size() || text[pos] != 'x') return false;
      ++pos;
    }
    const std::size_t start = pos;
    long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5)
      value = value * 10 + (text[pos++] - '0');
    if (pos == start || value < 1 || value > kMaxDimension) return false;
    *parts[i] = static_cast<int>(value);
  }
  return pos == text.size() || text[pos] == ':';
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<ConHeadlessGeometry> conParseHeadless(const std::string& value) {
  if (value.compare(0, sizeof kHeadless - 1, kHeadless) != 0) return std::nullopt;
  std::size_t pos = sizeof kHeadless - 1;
  ConHeadlessGeometry geometry{};
  if (!parseSize(value, pos, geometry.size)) return std::nullopt;
  geometry.maxSize = geometry.size;
  if (pos < value.size() && !parseSize(value, ++pos, geometry.maxSize)) return std::nullopt;
  if (pos != value.size()) return std::nullopt;
  if (geometry.maxSize.cols < geometry.size.cols || geometry.maxSize.rows < geometry.size.rows)
    return std::nullopt;
  return geometry;
}

std::unique_ptr<ConsoleBackend> conBackendFromEnvironment() {
  const std::string value = environment("KTCON");
  if (value.empty()) {
    std::fputs(
        "console: no screen to draw on (KTCON unset): output is not shown and no input comes\n",
        stderr);
    return std::make_unique<NullConsole>();
  }
  if (const auto geometry = conParseHeadless(value)) {
    std::deque<ConScriptItem> script;
    std::string bad;
    if (!conParseKeyScript(environment("KTCON_KEYS"), script, bad)) {
      std::fprintf(stderr, "KTCON_KEYS: \"%s\" is not a key, text or step of a key script\n",
                   bad.c_str());
      std::exit(2);
    }
    return std::make_unique<HeadlessConsole>(geometry->size, geometry->maxSize,
                                             environment("KTCON_DUMP"),
                                             environment("KTCON_DUMP_ATTR"), std::move(script));
  }
  std::fprintf(stderr,
               "KTCON: \"%s\" names no console (expected headless:COLSxROWS[:MAXCxMAXR], each "
               "number 1 to %d)\n",
               value.c_str(), kMaxDimension);
  std::exit(2);
}
