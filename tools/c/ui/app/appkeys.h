// The panels' global keys of an application: appOpen installs the hooks
// for F1 (help), Shift/Ctrl/Alt-F1 (the calculator, ui/calc/calcpanel.h)
// and Alt+= (ui/run/runstate.h).  Help is not part of this build, so its
// hook, like the Alt+= one, gives the key back unchanged: the panel
// procedures see it as if no hook were there.
#pragma once

void appInstallGlobalKeys();
