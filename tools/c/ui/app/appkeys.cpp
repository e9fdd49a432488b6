#include "ui/app/appkeys.h"

#include "ui/calc/calcpanel.h"
#include "ui/run/runstate.h"

namespace {

int keyUnchanged(Panel*, int key) { return key; }

}  // namespace

void appInstallGlobalKeys() {
  panelSetHelpHook(keyUnchanged);
  panelSetCalcHook(calcHook);
  panelSetAltEqHook(keyUnchanged);
}
