// askpanel: the list-and-search dialog of the installation scripts.
//
// d_DlgRun shows the dialog with the title, the description, the message,
// the lines of the list file and the search strings ('|'-separated) and
// answers how it ended: 1 for "&Next >", 2 for Cancel (also Esc and the
// terminal going away).  Texts are CP1251; a null text is empty; title and
// search strings are cut to 259 bytes, description and message to 499; the
// list file's path is used whole and the file is only read.  Without a
// terminal it answers 2 at once, as if cancelled, with one line on
// standard error.  One dialog at a time: a second caller waits.
//
// d_DlgResult answers the result word: 0 after "&Next >" (or before any
// dialog), 1 after Cancel.
#pragma once

extern "C" {
int d_DlgRun(const char* title, const char* description, const char* message, const char* listFile,
             const char* searchStrings);
int d_DlgResult();
}
