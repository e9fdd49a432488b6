// The records a browser read during one step: what a navigation key
// fetched or read again, and what the refill after it read, kept by
// position, so that the refill draws a row fetched moments before from the
// record the fetch delivered instead of asking the file for it once more.
//
// A step starts at a navigation key (browseFreshOpen) or at a refill that
// no key started, and ends with that refill (browseFreshClose): the store
// is then empty and closed, so a row kept on the screen from an earlier
// step is read from the file again, and a refill asked for later reads
// every row from the file, other programs' changes included.  Outside a
// step nothing is kept.  Only records the file let through are kept: those
// a fetch found (the filter skips the rejected ones) and those a checked
// read answered 0 for.
//
// browseFreshKeep (browser, position): the record in the file's buffer is
// the one at position.  browseFreshTake (browser, position): true when the
// record of position was kept, now in the file's buffer with its length.
// The store goes with the browser's other buffers (browseFreshFree).
#pragma once

#include <cstdint>

#include "ui/data/browse/browsepanel.h"

void browseFreshOpen(BrowsePanel* browser);
bool browseFreshIsOpen(const BrowsePanel* browser);
void browseFreshClose(BrowsePanel* browser);
void browseFreshKeep(BrowsePanel* browser, int32_t position);
bool browseFreshTake(BrowsePanel* browser, int32_t position);
void browseFreshFree(BrowsePanel* browser);
