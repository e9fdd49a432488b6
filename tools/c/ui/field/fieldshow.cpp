#include "ui/field/fieldshow.h"

#include <cstring>
#include <string>

#include "ui/con/conoutput.h"
#include "ui/con/conrender.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr char kMoreLeft = 0x11;
constexpr char kMoreRight = 0x10;

// The shown characters of a plain text: width of them from offset, the
// scroll marks in place; padded with blanks to the width unless cut, in
// which case only the text's own characters are kept.
std::string window(const std::string& text, int width, int offset, bool cut) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t from = offset > 0 ? static_cast<std::size_t>(offset) : 0;
  std::string shown = from < text.size() ? text.substr(from, w) : std::string();
  if (from > 0 && shown.empty()) shown = std::string(1, kMoreLeft);
  if (from > 0) shown[0] = kMoreLeft;
  if (text.size() > from + w) shown[w - 1] = kMoreRight;
  if (!cut) shown.resize(w, ' ');
  return shown;
}

// The same for a "~"-marked text: visible characters are counted, a mark
// open at either edge of the window is closed there.
std::string hotWindow(const std::string& text, int width, int offset) {
  const std::size_t from = offset > 0 ? static_cast<std::size_t>(offset) : 0;
  const std::size_t w = static_cast<std::size_t>(width);
  std::string shown;
  std::size_t visible = 0, total = 0;
  bool hot = false;
  std::size_t firstCell = std::string::npos, lastCell = std::string::npos;
  for (const char c : text) {
    if (c == '~') {
      hot = !hot;
      if (visible >= from && visible < from + w) shown += c;
      continue;
    }
    ++total;
    if (visible >= from && visible < from + w) {
      if (visible == from && hot && shown.empty()) shown += '~';
      if (firstCell == std::string::npos) firstCell = shown.size();
      lastCell = shown.size();
      shown += c;
    }
    ++visible;
  }
  bool open = false;
  for (const char c : shown) open = c == '~' ? !open : open;
  if (open) shown += '~';
  if (from > 0 && firstCell == std::string::npos)
    shown = std::string(1, kMoreLeft);
  else if (from > 0)
    shown[firstCell] = kMoreLeft;
  if (total > from + w && lastCell != std::string::npos) shown[lastCell] = kMoreRight;
  return shown;
}

std::string masked(const char* text, uint32_t style) {
  return style & kStateMasked ? std::string(std::strlen(text), '*') : std::string(text);
}

// Partial draw writes nothing once the window starts past the text.
bool nothingToDraw(const std::string& text, int width, int offset, uint32_t style) {
  return width <= 0 || ((style & kStateOffset) && offset >= static_cast<int>(text.size()));
}

}  // namespace

void fieldShowText(int x, int y, const char* text, int width, int offset) {
  if (width <= 0) return;
  conWriteText(x, y, window(text ? text : "", width, offset, false).c_str());
}

void fieldShowHotText(int x, int y, const char* text, int width, int offset, uint8_t attr) {
  if (width <= 0) return;
  conWriteHotText(x, y, hotWindow(text ? text : "", width, offset).c_str(), width, attr);
}

void fieldDrawText(int x, int y, const char* text, int width, int offset, uint32_t style) {
  const std::string shown = masked(text ? text : "", style);
  if (nothingToDraw(shown, width, offset, style)) return;
  conWriteText(x, y, window(shown, width, offset, (style & kStateOffset) != 0).c_str());
}

void fieldDrawHotText(int x, int y, const char* text, int width, int offset, uint32_t style,
                      uint8_t attr) {
  const std::string shown = masked(text ? text : "", style);
  if (nothingToDraw(shown, width, offset, style)) return;
  fieldShowHotText(x, y, shown.c_str(), width, offset, attr);
}

const char* fieldMaskPassword(const char* text, char* buffer) {
  if (!text || !*text || !buffer) return text;
  const std::size_t n = std::strlen(text);
  std::memset(buffer, '*', n);
  buffer[n] = '\0';
  return buffer;
}
