#include "ui/app/appseams.h"

#include "appsvc/bapp.h"
#include "ui/app/appkeys.h"
#include "ui/app/panelsrc.h"
#include "ui/help/helplibs.h"

namespace {

void nothing() {}
// The program's help library serves every topic.
void registerHelpFile(const char* name) { helpAddLibrary(0, 0, name); }
int framesNothing(const char*, int32_t, int32_t, const char*, const char*) { return 0; }

}  // namespace

AppSeams appSeams = {
    .toolsSettingsInit = nothing,
    .PanelInit = PanelInit,
    .PanelDone = PanelDone,
    .bappInit = bappInit,
    .bappStart = framesNothing,
    .bappDone = bappDone,
    .termWaitDelaySet = nothing,
    .panelGlobalHooks = appInstallGlobalKeys,
    .helpSetFile = registerHelpFile,
};
