// The subsystem monitor: the group's types in an array list to choose one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "btrv/btrvfile.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/dict/arrayres.h"
#include "ui/data/dict/dictfile.h"
#include "ui/data/dict/typeac.h"
#include "ui/dialog/msgboxes.h"
#include "ui/records/arrayprocs.h"
#include "ui/records/arrayrun.h"
#include "ui/tools/toolsreslib.h"

namespace {

constexpr BtrvOp kGetNext = 6, kGetFirst = 12;
constexpr int kFewestRows = 2, kMostRows = 20;
constexpr auto kMonitorText = cp866Lit("Монитор выбора подсистем");
constexpr auto kNothing = cp866Lit("Для Вас не задано доступных модулей");
constexpr auto kStatus = cp866Lit(" ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход");

// Enter ends the run with kDictChosen, which operSubsystemMonitor requires before it looks at the
// current row.
int monitorKeys(Panel* rowPanel, int key) {
  if (key == kKeyEnter) return kDictChosen;
  if (dictDropsKey(key)) return 0;
  return scrollArrayRowProc(rowPanel, key);
}

// Up to kTypeacMonitorMax types of the filtered range into records.
int32_t readTypes(TypeRecord* records) {
  int32_t count = 0;
  // The count is tested after each read: with 32 types stored a further record may be read, but it
  // is not copied, so the array of kTypeacMonitorMax records is not overrun.
  for (int32_t status = btrvGetRecord(typeacFile, kGetFirst, nullptr);
       status == 0 && count < kTypeacMonitorMax;
       status = btrvGetRecord(typeacFile, kGetNext, nullptr))
    std::memcpy(&records[count++], typeacFile->data, sizeof(TypeRecord));
  return count;
}

// Both callbacks sit in the process-wide file and would go on restricting later reads if they
// stayed.
void clearFilter() {
  typeacFile->filter = nullptr;
  typeacFile->rangeLimit = nullptr;
}

// The list's rows made count, the panel at (x, y) when they are given.
void placeList(ScrollArray* list, int x, int y, int rows) {
  Panel& p = list->scroll.panel;
  ScrollExt& s = list->scroll.list;
  // A row height of 0 counts as one line.
  const int lineHeight = std::max<int>(1, s.rowHeight);
  if (rows >= 1) {
    // The top stays and the bottom moves: going from 5 to 8 rows of one line adds 3 to y2.
    p.y2 = static_cast<int16_t>(p.y2 + (rows - s.rows) * lineHeight);
    s.rows = rows;
  }
  // The right edge moves by the same distance, which keeps the width, and must be computed before
  // x1 changes: 10..40 moved to 15 becomes 15..45. A negative x keeps the resource's place.
  if (x >= 0) {
    p.x2 = static_cast<int16_t>(p.x2 + x - p.x1);
    p.x1 = static_cast<int16_t>(x);
  }
  if (y >= 0) {
    p.y2 = static_cast<int16_t>(p.y2 + y - p.y1);
    p.y1 = static_cast<int16_t>(y);
  }
  // Kept above the status line, as high up as line 1.
  const int lastLine = (conState().rows > 0 ? conState().rows : 25) - 2;
  // On 25 lines the last usable one is 23. A panel at 3..26 should rise by 3 but may rise only by
  // 2, to 1..24, because y1 stops at 1.
  if (p.y2 > lastLine) {
    const int up = std::min<int>(p.y2 - lastLine, p.y1 - 1);
    if (up > 0) {
      p.y1 = static_cast<int16_t>(p.y1 - up);
      p.y2 = static_cast<int16_t>(p.y2 - up);
    }
  }
}

}  // namespace

int operSubsystemMonitor(int32_t group, const char* letters, int x, int y, int height,
                         TypeRecord* out) {
  ResLib* library = toolsResLib();
  if (!library) return -1;
  ScrollArray* list = resLoadArrayScroll(library, "L_MON2");
  if (!list) return -1;
  // From here on every return frees the list through scrollArrayFree.
  std::unique_ptr<ScrollArray, void (*)(ScrollArray*)> owned(list, scrollArrayFree);
  if (typeacOpen(0) != 0) {
    btrvShowError(kMonitorText.data());
    return -1;
  }
  std::unique_ptr<TypeRecord[]> records(new (std::nothrow) TypeRecord[kTypeacMonitorMax]);
  if (!records) {
    uiOutOfMemory();
    return -1;
  }
  // The file must be open by now, as typeacSetFilter does nothing on a closed one. Key 1 gives the
  // types in the order of their names.
  typeacSetFilter(1, group);
  typeacSetLetters(letters, false);
  int32_t count = readTypes(records.get());
  clearFilter();
  if (count == 0) {
    msgBox(kNothing.data());
    return -1;
  }
  arrayScrollSetup(list, monitorKeys, 0, kStatus.data(), nullptr, nullptr, nullptr, 0,
                   sizeof(TypeRecord), kTypeacMonitorMax, nullptr, nullptr, nullptr, nullptr,
                   nullptr, 0);
  if (list->scroll.panel.fieldCount > 0) list->scroll.panel.fields[0].value = records[0].name;
  if (scrollArrayLoad(list, records.get(), &count) != 0) {
    uiOutOfMemory();
    return -1;
  }
  // With height -1 a single type gets 2 rows and 32 types get 20. Another height below 1 keeps the
  // resource's row count, since placeList ignores it.
  placeList(list, x, y, height == -1 ? std::clamp(count, kFewestRows, kMostRows) : height);
  const int result = scrollArrayRun(list);
  const int32_t chosen = list->scroll.list.current;
  // The index is checked against the row count before it is used to reach a row.
  if (result != kDictChosen || chosen < 0 || chosen >= list->scroll.list.rowCount) return -1;
  const TypeRecord picked = *reinterpret_cast<const TypeRecord*>(scrollArrayRows(list)[chosen]);
  // The list's copy supplies only the key; out is filled from the file.
  if (typeacRead(picked.group, picked.letter, out) != 0) {
    btrvShowError(kMonitorText.data());
    return -1;
  }
  return 0;
}
