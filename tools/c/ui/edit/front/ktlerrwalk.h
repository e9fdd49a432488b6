// The editor's walk over the interpreter's own error list, the one of the
// calling thread's script state: nothing happens without a state.
//
// ktlErrGoto takes the next (forward) or previous error; with none it sends
// notification 33 and the window stays.  An error in a file that exists is
// opened in the window at its place and its status text shown
// (notification 30); for any other the list's current error goes back to
// the one before, and nothing is shown.  ktlErrFirstWindow makes a window
// over the first error's file at its place and clears the current error,
// so that the next walk starts at the first.  ktlErrShiftLines follows a
// change of a document's lines: every error in that document (its full
// path, compared exactly) below the changed line moves by the change's
// line count.
#pragma once

#include "edit/doc/textdoc.h"
#include "edit/win/editwin.h"

EditWindow* ktlErrGoto(EditWindow* w, bool forward, int mode);
EditWindow* ktlErrFirstWindow(int left, int top, int width, int height, int mode);
void ktlErrShiftLines(const DocChange* change, TextDoc* doc);
