// The resource information window, for the developer: where a panel comes
// from and which help it shows.
//
// resInfoShow (panel) shows, in a plain message box, the lines that apply,
// padded with blanks to the longest: the panel's resource name, the type
// name of its resource kind (from its style), its library's own name and
// extension, the help file and page that helpResolve finds for the panel
// (made the modal panel for the question; the page, or the panel's help
// identifier when no file is found, shown when not 0).  A context text in
// the panel's extension takes over the last two: the page (shown even when
// 0) with "_CONTEXT_" and the context name it names, and the help file it
// names.  Help files and context names longer than 50 characters are cut
// to 50 followed by "...".
#pragma once

struct Panel;

void resInfoShow(Panel* panel);
