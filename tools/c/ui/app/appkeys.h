// The panels' global keys of an application: appOpen installs the hooks
// for F1 (help), Shift/Ctrl/Alt-F1 (the calculator) and Alt+= (ui/run/
// runstate.h).  Help and the calculator are not part of this build, so
// their hooks, like the Alt+= one, give the key back unchanged: the panel
// procedures see it as if no hook were there.
#pragma once

void appInstallGlobalKeys();
