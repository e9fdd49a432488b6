// Handing the console to a child program and taking it back.
//
// The program draws on no text console of its own yet, so suspending and
// reopening have nothing to save or restore; they are the points where the
// console layer will save its screen and input state and restore them.
// conWaitEsc waits for the Esc key on a terminal and returns at once when
// standard input is not one.
#pragma once

void conSuspend();
void conReopen();
void conWaitEsc();
