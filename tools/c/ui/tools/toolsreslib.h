// The tools resource library "tools.lbr": the panels and lists of the
// tools' own screens.  toolsResLib opens it for reading on its first call,
// from EXECDIR when that is set, else from the start directory (KTEXEDIR,
// else the program's folder), and keeps it open; null when it is not
// there or cannot be read (asked once).
#pragma once

struct ResLib;

ResLib* toolsResLib();
