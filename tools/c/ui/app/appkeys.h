// The panels' global keys of an application: appOpen installs the hooks
// for F1 (help, ui/help/helpshow.h), Shift/Ctrl/Alt-F1 (the calculator,
// ui/calc/calcpanel.h), Alt+= (ui/run/runstate.h), which gives the key back
// unchanged, and the resource information window for Ctrl-F12
// (ui/help/resinfo.h).
#pragma once

void appInstallGlobalKeys();
