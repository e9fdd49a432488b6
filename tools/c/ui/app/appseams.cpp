#include "ui/app/appseams.h"

#include "ui/app/panelsrc.h"

namespace {

void nothing() {}
void nothingFor(int) {}
void nothingWith(const char*) {}
int framesNothing(const char*, int32_t, int32_t, const char*, const char*) { return 0; }
int startsNothing() { return 0; }
void noColorTable(int, bool) {}
uint8_t plainColor(int, int) { return 0x1B; }
int noTimer(uint32_t, intptr_t, NotifyFn, intptr_t) { return -1; }
int noEvent(int, intptr_t, NotifyFn, intptr_t) { return -1; }
int noEntry(intptr_t, NotifyFn) { return -1; }

}  // namespace

AppSeams appSeams = {
    .toolsSettingsInit = nothing,
    .PanelInit = PanelInit,
    .PanelDone = PanelDone,
    .bappInit = startsNothing,
    .bappStart = framesNothing,
    .bappDone = nothing,
    .msgHandlerInit = nothing,
    .msgHandlerDone = nothing,
    .notifySubscribe = noTimer,
    .notifySubscribeEvent = noEvent,
    .notifyUnsubscribe = noEntry,
    .notifyBroadcastId = nothingFor,
    .notifyTick = nullptr,
    .termWaitDelaySet = nothing,
    .panelGlobalHooks = nothing,
    .helpSetFile = nothingWith,
    .setColorTable = noColorTable,
    .colorAttr = plainColor,
};
