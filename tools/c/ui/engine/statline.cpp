#include "ui/engine/statline.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/msgbox.h"
#include "ui/con/conoutput.h"
#include "ui/con/conrender.h"
#include "ui/con/constate.h"
#include "ui/engine/refresh.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr std::size_t kTextMax = 255;
constexpr uint32_t kStatusSet = 3;

std::string current;
int state = 0;

}  // namespace

void statLineSet(const char* text) {
  const std::string next(text ? text : "", text ? strnlen(text, kTextMax) : 0);
  if (next == current && state != -1) return;
  current = next;
  state = 1;
}

void statLineSetText(const char* text) { statLineSetEx(text, true); }

void statLineSetEx(const char* text, bool refresh) {
  statLineSet(text);
  if (refresh) uiRefresh();
}

void statLineClear() {
  current.clear();
  state = 1;
  uiRefresh();
}

bool statLineFlush() {
  if (state != 1) return false;
  const uint8_t normal = uiColor(kStatusSet, kElemInput, 0);
  uint8_t hot = static_cast<uint8_t>((normal & 0xF0) | uiColor(kStatusSet, kElemHotKey, 0));
  if (uiActiveColorTable() != kColorTableColor) hot = normal;
  conStatusText(current.c_str(), normal, hot);
  state = 0;
  return true;
}

void statLineSave(ConCell* cells) {
  statLineFlush();
  if (cells) conReadBottomRow(cells);
}

void statLineRestore(const ConCell* cells) {
  if (cells) conWriteRun(0, conState().rows - 1, conState().cols, cells);
  state = -1;
  uiRefresh();
}

ConCell* statLinePush(const char* text) {
  auto* cells = static_cast<ConCell*>(
      std::calloc(static_cast<std::size_t>(conState().cols) + 1, sizeof(ConCell)));
  if (!cells) {
    uiOutOfMemory();
    return nullptr;
  }
  statLineSave(cells);
  statLineSetText(text);
  return cells;
}

void statLinePop(ConCell* cells) {
  if (!cells) return;
  statLineRestore(cells);
  std::free(cells);
}

int statLineState() { return state; }
