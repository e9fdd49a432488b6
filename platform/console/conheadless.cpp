/*
 * Runs the console without a terminal, feeding input from a script and counting virtual time. When
 * nothing is pending, waitInput takes the next step of the script through feed; once the script is
 * empty, a bounded poll just advances the clock, and a blocking or overlong wait ends the process
 * through starve. The grid is written out as text and attribute dumps on close and before that
 * exit.
 */
#include "console/conheadless.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void writeDumpFile(const std::string& path, const char* variable, const std::string& bytes) {
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and its own failure counts too, since buffered bytes may
  // reach the file only then.
  if (file) written = std::fclose(file) == 0 && written;
  const int error = errno;
  if (!written)
    std::fprintf(stderr, "%s: cannot write the screen dump %s: %s\n", variable, path.c_str(),
                 std::strerror(error));
}

}  // namespace

HeadlessConsole::HeadlessConsole(ConSize size, ConSize maxSize, std::string textDump,
                                 std::string attrDump, std::deque<ConScriptItem> script)
    : ConsoleBackend(size, maxSize),
      script_(std::move(script)),
      textDump_(std::move(textDump)),
      attrDump_(std::move(attrDump)) {}

HeadlessConsole::~HeadlessConsole() { conTermSignalsDetach(this); }

void HeadlessConsole::open() {
  if (takesSignals_) conTermSignalsAttach(this);
}

void HeadlessConsole::close() {
  conTermSignalsDetach(this);
  writeDumps();
}

void HeadlessConsole::writeDumps() const { conWriteDumps(*this, textDump_, attrDump_); }

void conWriteDumps(const ConsoleBackend& console, const std::string& textDump,
                   const std::string& attrDump) {
  writeDumpFile(textDump, "KTCON_DUMP", conDumpText(console));
  writeDumpFile(attrDump, "KTCON_DUMP_ATTR", conDumpAttr(console));
}

bool HeadlessConsole::feed(uint32_t ms) {
  while (!script_.empty()) {
    ConScriptItem& item = script_.front();
    switch (item.kind) {
      case ConScriptItem::Kind::events:
        for (const ConEvent& event : item.events) inject(event, false);
        break;
      case ConScriptItem::Kind::resize: {
        ConEvent event{};
        event.kind = ConEventKind::resize;
        // The event carries the size setSize settled on, which may differ from the scripted one.
        event.size = setSize(item.size);
        inject(event, false);
        break;
      }
      case ConScriptItem::Kind::tick: {
        // A tick can be spent in parts: 100 ms against a wait of 30 advances now_ by 30 and leaves
        // 70 at the front. An unbounded wait takes it whole.
        const uint32_t used = ms == kConInfinite ? item.ms : std::min(item.ms, ms);
        now_ += used;
        item.ms -= used;
        if (item.ms == 0) script_.pop_front();
        return true;
      }
      case ConScriptItem::Kind::sleep: {
        // A sleep passes in real time, not virtual; unless a control event is pending, the loop
        // goes straight on to the next item.
        const bool woken = waitControl(item.ms);
        script_.pop_front();
        if (woken) return true;
        continue;
      }
      case ConScriptItem::Kind::control:
        postControl(item.control);
        break;
    }
    script_.pop_front();
    return true;
  }
  return false;
}

void HeadlessConsole::waitInput(uint32_t ms, bool blocking) {
  if (feed(ms)) return;
  // starve does not return, so only bounded polls reach the clock update below.
  if (blocking) starve("a wait for input that nothing can answer");
  if (ms == kConInfinite || idle_ + ms >= kConIdleLimitMs) starve("no input for 10^7 virtual ms");
  now_ += ms;
  idle_ += ms;
}

void HeadlessConsole::starve(const char* why) const {
  // std::exit does not destroy local objects, so the dumps are written here first.
  writeDumps();
  std::fprintf(stderr, "headless console: %s; exit %d\n", why, kConStarvedExit);
  std::exit(kConStarvedExit);
}

std::string conDumpText(const ConsoleBackend& console) {
  std::string out;
  const ConSize size = console.size();
  const auto& grid = console.grid();
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.cols; ++x)
      conAppendUtf8(out, console.display().glyph[grid[y * size.cols + x].ch]);
    out += '\n';
  }
  return out;
}

std::string conDumpAttr(const ConsoleBackend& console) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  const ConSize size = console.size();
  const auto& grid = console.grid();
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.cols; ++x) {
      const uint8_t attr = grid[y * size.cols + x].attr;
      // Attribute 0x1E is written as 1e, high half first, so an 80-column row takes 160 digits.
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
  return out;
}
