// The counters window of a running mass processing: a panel centred on the
// screen, its corners 32 columns and 7 rows apart, with "Обработано:" (row 2), "Частично:" (3),
// "Ошибок:" (4) and "Всего:" (6) at column 2, each with its counter beside it.
//
// massProgressNew (title, status text) -> the window, open, or null (no
// window without screen output, or when memory runs out); both texts are
// copied.  massProgressUpdate: the total made again (processed + errors +
// partial) and the counters redrawn.  massProgressRun: the window runs
// until the operator closes it.  massProgressFree: closed and freed.
#pragma once

#include <cstdint>

struct Panel;

struct MassProgress {
  int32_t processed;
  int32_t errors;
  int32_t partial;
  int32_t total;
  Panel* panel;
  char* title;
  char* status;
  char shown[4][12];  // the counters as the window shows them
};

MassProgress* massProgressNew(const char* title, const char* statusText);
void massProgressUpdate(MassProgress* progress);
void massProgressRun(MassProgress* progress);
void massProgressFree(MassProgress* progress);
