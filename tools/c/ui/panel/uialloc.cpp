/*
 * Allocates and frees user-interface blocks, reports both to the message handlers, and shows the
 * out-of-memory prompt on the console's bottom row.
 */
#include "ui/panel/uialloc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/con/conoutput.h"
#include "ui/con/conrender.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr auto kOutOfMemory = cp866Lit("~Не хватает памяти для работы программы~ нажмите ~ESC~");
constexpr uint32_t kStatusSet = 3;

}  // namespace

void* uiAlloc(std::size_t size) {
  // Size 0 still asks for one byte, because calloc may answer null for an empty request and that
  // would be reported as exhausted memory.
  void* block = std::calloc(1, size ? size : 1);
  if (!block) uiOutOfMemory();
  msgSend(kMsgAllocated, block, static_cast<intptr_t>(size));
  return block;
}

void uiFreeBlock(void* block) {
  msgSend(kMsgFreed, block, 0);
  std::free(block);
}

void uiOutOfMemoryOnConsole() {
  if (uiIsSilent() || appServerMode()) return;
  // The previous panel is kept and made active again on the last line, so a return added in
  // between must restore it too.
  Panel* active = panelSetActive(nullptr);
  std::vector<ConCell> row(static_cast<std::size_t>(conState().cols));
  conReadBottomRow(row.data());
  const uint8_t attr = uiColor(kStatusSet, kElemInput, 0);
  const auto hot = static_cast<uint8_t>((attr & 0xF0) | uiColor(kStatusSet, kElemHotKey, 0));
  conStatusText(kOutOfMemory.data(), attr, hot);
  while (keyRead() != 27) {
  }
  // The screen may have been resized meanwhile: put back no more than was read.
  const int kept = std::min(conState().cols, static_cast<int>(row.size()));
  // With 80 cells read, a screen now 132 wide gets 80 back and one 40 wide gets 40.
  conWriteRun(0, conState().rows - 1, kept, row.data());
  panelSetActive(active);
}
