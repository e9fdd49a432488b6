// The standard mass-processing action: F8 deletes the marked records.
//
// massDeleteProc, the action procedure (massrun.h).  Phase 1 sets marking
// flag 0x8 and asks "Вы действительно хотите удалить все выделенные
// записи?" (no preselected; no cancels); the row is left (530, 532, the
// row counting as left while its record is marked), else the action is
// cancelled; the status text " Идет массовое удаление записей...
// ~Ctrl-Break~ - прервать." and the progress window "Удаление" follow.
// Phase 2, per record: a confirmed Ctrl-Break stops; a record read
// without trouble is made the browser's current row and gets F8 from the
// browser's procedure, which deletes it without a question; a record whose
// position still reads afterwards journals "Запись не удалена" and counts
// as an error, else as processed, and loses its mark either way.  A
// changed record counts as an error, journals "Запись конкурентно
// изменена" and keeps its mark; one that could not be read counts as an
// error, journals "Ошибка чтения записи" and loses it.  A record off the
// screen stands in for the current row only during its F8: the rows shown
// stay as they were.  Phase 3 puts the status line back, runs the
// progress window until the operator closes it, clears flag 0x8 and, when
// the list has no rows left, sends -601 to the browser's procedure.
#pragma once

#include "ui/data/mass/massrun.h"

int massDeleteProc(Panel* rowPanel, int phase, MassResult* result, void* user);
