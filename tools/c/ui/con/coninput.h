// Waiting for input, and the control channel.
//
// conWaitInput (mask: 1 keys, 2 mouse) waits until conReadInput gives a
// code.  conReadInput translates at most one pending event; with nothing
// pending it answers 0.  So far a key press gives the character the console
// delivered for it, and every other event 0.
//
// Control events (Ctrl-C, Ctrl-Break, close, log-off, shutdown) arrive from
// other threads; the wait loop hands each to the handler installed by
// conSetControlHandler.  With none installed, or when it answers false, the
// program ends with exit code 3, as an abnormal end does (the console is
// closed on the way out).
#pragma once

#include "console/conbackend.h"

int conGetKey();
int conWaitInput(int mask);
int conReadInput(int mask, int wait);

typedef bool (*ConControlFn)(ConControl event);
// Installs a handler (null for none); answers the one before.
ConControlFn conSetControlHandler(ConControlFn handler);
// Hands every pending control event to the handler.
void conDispatchControl();
