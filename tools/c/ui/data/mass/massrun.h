// Mass processing of the records marked in a browser: the actions bound to
// keys, the two processing loops, the work journal and the counters.
//
// An action procedure (row panel, phase, result, user data) -> code is
// called with phase 1 at the start (3 cancels, 5 unmarks everything and
// cancels), 2 for each record (1 keep the mark, 2 done: drop it, 3 stop,
// 4 drop it and stop, anything else unmark everything and stop) and 3 at
// the end.  The result holds the record's status (0, a read failure, or
// 70 when it changed since it was marked) and the action's key.
//
// browseAddMarkAction (browser, code, keyOrder, procedure, user data) -> 0,
// or -1 when memory runs out: an owned marking record (check mode 2) is
// made when the browser has none; a disabled one takes nothing.
// browseFindMarkAction (browser, code): the newest action of the code.
//
// massRunMarked (row panel, procedure, user data, key) -> 0: the marked
// records in marking order (in all-marked mode the whole file, the
// entries then being the records taken out).  massRunMarkedByKey: in the
// order of the marks' key copies under the file's key-range test, equal
// keys in marking order; without a range test, or with marking flag 0x4,
// the file is walked in the browser's order and its marked records
// processed.  Each record is read by position (a read the file's filters
// reject fails), rendered and checked against its mark; unless marking
// flag 0x8 is set a failed read journals "Ошибка чтения записи" and drops
// the mark, a changed record journals "Запись конкурентно изменена" and
// keeps it, neither reaching the procedure.  Ctrl-Break is asked once per
// record and stops with the unprocessed marks kept.  The journal "Журнал
// работы" shows at the end when it holds anything.
//
// massIsRunning / massSetRunning (browser, on): on makes an empty journal
// (16000 bytes); off shows it and frees it.  massJournalAdd (browser,
// line): while running, until the journal holds 15999 characters.
// massAddCounts (browser, processed, errors, partial): the running
// progress window's counters, redrawn.
#pragma once

#include <cstdint>

#include "ui/data/browse/browsepanel.h"

struct MassResult {
  int32_t status;
  int32_t key;
};

typedef int (*MassProc)(Panel* rowPanel, int phase, MassResult* result, void* user);

struct MarkAction {
  RingLink link;
  int32_t code;
  int32_t keyOrder;
  MassProc proc;
  void* user;
};

inline constexpr int kMassStart = 1, kMassRecord = 2, kMassEnd = 3;
inline constexpr int kMassKeep = 1, kMassDone = 2, kMassStop = 3, kMassDoneStop = 4,
                     kMassUnmarkAll = 5;
inline constexpr int32_t kMassChanged = 70;

int browseAddMarkAction(BrowsePanel* browser, int32_t code, int32_t keyOrder, MassProc proc,
                        void* user);
MarkAction* browseFindMarkAction(BrowsePanel* browser, int32_t code);

int massRunMarked(Panel* rowPanel, MassProc proc, void* user, int32_t key);
int massRunMarkedByKey(Panel* rowPanel, MassProc proc, void* user, int32_t key);

bool massIsRunning(const BrowsePanel* browser);
void massSetRunning(BrowsePanel* browser, bool on);
void massJournalAdd(BrowsePanel* browser, const char* line);
void massAddCounts(BrowsePanel* browser, int32_t processed, int32_t errors, int32_t partial);
