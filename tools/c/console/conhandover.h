// Handing the console to a child program and taking it back.
//
// conSuspend and conReopen run the hooks that the console port installs
// while it is open (its release and resume); with the port closed, there is
// nothing to hand over and they do nothing.  conSetHandoverHooks installs
// both (null for none).
// conWaitEsc waits for the Esc key on a terminal and returns at once when
// standard input is not one.
#pragma once

typedef void (*ConHandoverFn)();

void conSuspend();
void conReopen();
void conSetHandoverHooks(ConHandoverFn suspend, ConHandoverFn reopen);
void conWaitEsc();
