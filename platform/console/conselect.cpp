/*
 * Reads KTCON and builds the matching console back end. conParseHeadless and conParseAnsi check
 * the value's form through parseSize, then headless() or terminal() gathers the remaining settings
 * from the environment. conBackendFromEnvironment serves a whole program: it falls back to the
 * null console when KTCON is empty and exits with 2 on a refused value. conBackendOnDescriptor
 * makes the same choice for one descriptor but returns null instead, so the process goes on.
 */
#include "console/conselect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/conheadless.h"
#include "console/connull.h"
#include "console/conterminal.h"

namespace {

constexpr int kMaxDimension = 1000;
constexpr char kHeadless[] = "headless:";
constexpr char kAnsi[] = "ansi";

// "COLSxROWS" at pos, up to the end or a ':'; pos moves past it.
bool parseSize(const std::string& text, std::size_t& pos, ConSize& size) {
  // On success pos stands at the end or on the ':', which the caller must step over itself. On
  // failure size may be half written.
  int* parts[2] = {&size.cols, &size.rows};
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      if (pos >= text.size() || text[pos] != 'x') return false;
      ++pos;
    }
    const std::size_t start = pos;
    long value = 0;
    // Five digits at most keep the value small, and a sixth then fails as it is neither 'x', ':'
    // nor the end.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5)
      value = value * 10 + (text[pos++] - '0');
    if (pos == start || value < 1 || value > kMaxDimension) return false;
    *parts[i] = static_cast<int>(value);
  }
  return pos == text.size() || text[pos] == ':';
}

// An unset variable and an empty one look the same to the callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// True when a terminfo entry names the terminal, in the places ncurses
// looks: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's.
bool terminfoKnows(const std::string& term) {
  // The first character is used below, so the name may not be empty; a slash would lead the path
  // out of the terminfo directories.
  if (term.empty() || term.find('/') != std::string::npos) return false;
  std::string dirs = environment("TERMINFO");
  if (const char* home = std::getenv("HOME")) dirs += std::string(":") + home + "/.terminfo";
  dirs += ":" + environment("TERMINFO_DIRS") + ":/etc/terminfo:/lib/terminfo:/usr/share/terminfo";
  // Entries are filed under the name's first letter or under its hex code, depending on the
  // system: xterm is x/xterm or 78/xterm.
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  std::size_t start = 0;
  // Empty parts, as unset variables leave them, are skipped. The last part sets start one past the
  // length, which ends the loop.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    struct stat st;
    if (!dir.empty() && (stat((dir + "/" + term[0] + "/" + term).c_str(), &st) == 0 ||
                         stat((dir + "/" + hex + "/" + term).c_str(), &st) == 0))
      return true;
    start = end + 1;
  }
  return false;
}

std::unique_ptr<ConsoleBackend> terminal(std::optional<ConSize> size, int inFd = 0, int outFd = 1) {
  ConTermOptions options;
  options.inFd = inFd;
  options.outFd = outFd;
  options.term = environment("TERM");
  // Reached with an unknown type only through KTCON=ansi, since the callers with KTCON empty test
  // knownTerminal first.
  if (!terminfoKnows(options.term)) options.term = "xterm";
  options.size = size;
  options.textDump = environment("KTCON_DUMP");
  options.attrDump = environment("KTCON_DUMP_ATTR");
  return std::make_unique<TerminalConsole>(std::move(options));
}

}  // namespace

std::optional<ConSize> conParseAnsi(const std::string& value) {
  if (value.compare(0, sizeof kAnsi - 1, kAnsi) != 0) return std::nullopt;
  // {0, 0} marks "no size given"; parseSize refuses zeros, so it cannot be mistaken for a given
  // size.
  if (value.size() == sizeof kAnsi - 1) return ConSize{0, 0};
  std::size_t pos = sizeof kAnsi - 1;
  if (value[pos] != ':') return std::nullopt;
  ConSize size{};
  // parseSize also stops at a ':', so the end is checked as well: ansi:100x40 passes,
  // ansi:100x40:1x1 does not.
  if (!parseSize(value, ++pos, size) || pos != value.size()) return std::nullopt;
  return size;
}

std::optional<ConHeadlessGeometry> conParseHeadless(const std::string& value) {
  if (value.compare(0, sizeof kHeadless - 1, kHeadless) != 0) return std::nullopt;
  std::size_t pos = sizeof kHeadless - 1;
  ConHeadlessGeometry geometry{};
  if (!parseSize(value, pos, geometry.size)) return std::nullopt;
  geometry.maxSize = geometry.size;
  // After the first size pos is at the end or on a ':'. headless:80x25:132x50 gives size 80x25 and
  // maximum 132x50; a third part is refused below.
  if (pos < value.size() && !parseSize(value, ++pos, geometry.maxSize)) return std::nullopt;
  if (pos != value.size()) return std::nullopt;
  if (geometry.maxSize.cols < geometry.size.cols || geometry.maxSize.rows < geometry.size.rows)
    return std::nullopt;
  return geometry;
}

namespace {

// The headless back end of a valid headless value, or null when its key
// script does not parse (told on standard error).
std::unique_ptr<HeadlessConsole> headless(const ConHeadlessGeometry& geometry) {
  std::deque<ConScriptItem> script;
  std::string bad;
  // Without KTCON_KEYS the script is empty, which parses, and the console starts with no input.
  if (!conParseKeyScript(environment("KTCON_KEYS"), script, bad)) {
    std::fprintf(stderr, "KTCON_KEYS: \"%s\" is not a key, text or step of a key script\n",
                 bad.c_str());
    return nullptr;
  }
  return std::make_unique<HeadlessConsole>(geometry.size, geometry.maxSize,
                                           environment("KTCON_DUMP"),
                                           environment("KTCON_DUMP_ATTR"), std::move(script));
}

void refuse(const std::string& value) {
  std::fprintf(stderr,
               "KTCON: \"%s\" names no console (expected headless:COLSxROWS[:MAXCxMAXR] or "
               "ansi[:COLSxROWS], each number 1 to %d)\n",
               value.c_str(), kMaxDimension);
}

// "dumb" is ruled out even where terminfo has an entry for it.
bool knownTerminal() {
  const std::string term = environment("TERM");
  return term != "dumb" && terminfoKnows(term);
}

}  // namespace

std::unique_ptr<ConsoleBackend> conBackendFromEnvironment() {
  const std::string value = environment("KTCON");
  // Both streams must be terminals; with either one redirected the null console is used.
  if (value.empty() && isatty(0) && isatty(1)) {
    if (knownTerminal()) return terminal(std::nullopt);
    std::fprintf(stderr,
                 "console: the terminal type \"%s\" (TERM) is not known: output is not shown "
                 "(KTCON=ansi draws as on xterm)\n",
                 environment("TERM").c_str());
    return std::make_unique<NullConsole>();
  }
  if (value.empty()) {
    std::fputs(
        "console: no screen to draw on (KTCON unset): output is not shown and no input comes\n",
        stderr);
    return std::make_unique<NullConsole>();
  }
  if (const auto geometry = conParseHeadless(value)) {
    auto backend = headless(*geometry);
    if (!backend) std::exit(2);
    // Asked for here alone: a headless console from conBackendOnDescriptor leaves the process's
    // signals as they are.
    backend->takeSignals();
    return backend;
  }
  if (const auto size = conParseAnsi(value))
    return terminal(size->cols ? size : std::optional<ConSize>());
  refuse(value);
  std::exit(2);
}

std::unique_ptr<ConsoleBackend> conBackendOnDescriptor(int fd) {
  const std::string value = environment("KTCON");
  if (value.empty()) {
    if (fd < 0 || !isatty(fd) || !knownTerminal()) return nullptr;
    return terminal(std::nullopt, fd, fd);
  }
  // Headless comes before the test of fd, as it needs no terminal and works with -1. An ansi value
  // needs a descriptor, though not one that is a terminal.
  if (const auto geometry = conParseHeadless(value)) return headless(*geometry);
  if (const auto size = conParseAnsi(value)) {
    if (fd < 0) return nullptr;
    return terminal(size->cols ? size : std::optional<ConSize>(), fd, fd);
  }
  refuse(value);
  return nullptr;
}
