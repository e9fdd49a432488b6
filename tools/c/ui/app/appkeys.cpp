/*
 * Connects the panel layer's key hooks to the help, calculator and resource-information routines,
 * all set in one place.
 */
#include "ui/app/appkeys.h"

#include "ui/calc/calcpanel.h"
#include "ui/help/helpshow.h"
#include "ui/help/resinfo.h"
#include "ui/run/runstate.h"

namespace {

int keyUnchanged(Panel*, int key) { return key; }

}  // namespace

void appInstallGlobalKeys() {
  panelSetHelpHook(helpKeyProc);
  panelSetCalcHook(calcHook);
  panelSetAltEqHook(keyUnchanged);
  panelSetResInfoHook(resInfoShow);
}
