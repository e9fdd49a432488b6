// What the fault handler shares with the dump writer: the preparation done
// once before any fault (time zone, backtrace) and the signal being
// handled, which the dump reports beside the Windows code.
#pragma once

void excDumpPrepare();
void excDumpNoteSignal(int sig, int sigCode);
// True when the request settings ask for dumps.
bool excDumpWanted();
