/*
 * Fills the table of replaceable calls with its defaults, through small wrappers where a
 * function's parameters differ from the entry's.
 */
#include "ui/app/appseams.h"

#include "ui/app/appkeys.h"
#include "ui/app/panelsrc.h"
#include "ui/data/frame/bappframe.h"
#include "ui/help/helplibs.h"
#include "ui/tools/toolsini.h"

namespace {

// Stands in for an entry without work, because appStartConsole calls through the table without
// testing for null.
void nothing() {}
void readToolsSettings() { toolsSettingsInit(nullptr); }
// The program's help library serves every topic.
void registerHelpFile(const char* name) { helpAddLibrary(0, 0, name); }

}  // namespace

AppSeams appSeams = {
    .toolsSettingsInit = readToolsSettings,
    .PanelInit = PanelInit,
    .PanelDone = PanelDone,
    .bappInit = bappInit,
    .bappStart = bappStart,
    .bappDone = bappDone,
    .termWaitDelaySet = nothing,
    .panelGlobalHooks = appInstallGlobalKeys,
    .helpSetFile = registerHelpFile,
};
