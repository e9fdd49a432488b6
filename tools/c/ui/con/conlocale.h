// The C-locale guard around code that needs the "C" conventions.
//
// conLocaleSave (category, an LC_ value) reads the calling thread's locale
// name of the category; when there is one, it is longer than one character
// and does not begin with "C" (so "C", "C.UTF-8" and the like are left
// alone), it keeps the name in the thread's own state and switches the
// category to "C" for this thread only (uselocale; other threads and the
// process locale are untouched).  conLocaleRestore (category) switches back
// to what was kept and answers 1, or answers 0 when nothing was kept.  One
// name is kept per thread: a save while one is kept finds "C" and keeps
// nothing more.
#pragma once

void conLocaleSave(int category);
int conLocaleRestore(int category);
// The name conLocaleSave keeps for the calling thread, or null.
const char* conLocaleKept();
