// condemo's sub-command of editor windows:
//   win [--hex] [--list] [--colours] [--width W] [--answer A]... FILE CMD...
// opens FILE in an editor window over the screen (a hex dump with --hex, a
// list window with --list, syntax colours with --colours, W columns wide)
// and runs each CMD, one argument each:
//   open F          shows F in the window
//   goto L C        places the cursor (0-based; margins 0, 3)
//   scroll L C      scrolls the view (a byte offset in a hex window)
//   find T          finds T from the cursor
//   replace A B     replaces A by B, asking the window at each place
//   tag NAME FILE   jumps to the tag NAME of the tag file FILE
//   template FILE NAME  inserts the form NAME of the template file
//   histadd, histsave P, histload P   the history of files
//   push, pop       the position stack
//   bookmark N, bmsave P, bmload P, bmgo N   bookmarks
//   histnext, histprev   steps through the history
//   key K...        gives the window's key entry each key code (Enter and
//                   a double click print "line TEXT", a key not taken
//                   prints "not handled K")
//   input N         reads N codes from the console into the key entry,
//                   printing "CODE handled|not handled LINE" each
//   wait            redraws and waits for a key
// Notifications print "note CODE"; questions take the --answer values in
// turn (0 once they are used up).  The screen is dumped when the console
// closes.  Exits 1 at the first failing command, named on standard error.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoWinCommand(const std::vector<std::string>& args, int* status);
