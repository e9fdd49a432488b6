// The help library registry: which help library serves which topics.
//
// Entries stand in the order of registration, each with a topic range and
// its own copy of the library's file name; the library is opened (read-only,
// kResOpenLoad) at the first search that lands on the entry and stays open
// until the process ends, when every entry is closed and freed.  A failed
// open leaves the entry unopened, so the next search tries again.
//
// An entry covers a topic from its first topic on up to its last topic; a
// last topic of 0 has no upper bound in a loose search, while a strict
// search takes it literally (topics up to 0).  The first covering entry ends
// a search whether or not its library opens.
//
// helpAddLibrary (first, last, name): false for a null name or when memory
// runs out.  helpFindLibrary (topic, error): loose search; the open library,
// or null with error -1 when no entry covers the topic, else the open's
// result (a ResLibCode).  helpFindLibraryEx: strict search, then loose for
// topic 0 when nothing covers the topic; fileName (optional) gets the found
// entry's name (null when none, valid while the process runs), topic
// (optional) the topic searched last.  helpRemoveLibraries closes and frees
// every entry, as the end of the process does.  UI thread only.
#pragma once

#include <cstdint>

#include "res/reslib.h"

inline constexpr int kHelpNoEntry = -1;

bool helpAddLibrary(int32_t first, int32_t last, const char* fileName);
ResLib* helpFindLibrary(int32_t topic, int* error);
ResLib* helpFindLibraryEx(int32_t topic, int* error, const char** fileName, int32_t* searched);
void helpRemoveLibraries();
