#include "ui/app/appseams.h"

namespace {

void nothing() {}
int startsNothing() { return 0; }
int framesNothing(const char*, int32_t, int32_t, const char*, const char*) { return 0; }
int noTimer(uint32_t, intptr_t, NotifyFn, intptr_t) { return -1; }
int noEvent(int, intptr_t, NotifyFn, intptr_t) { return -1; }
int noEntry(intptr_t, NotifyFn) { return -1; }
int noWaiter(intptr_t, uint32_t, int) { return -1; }
int noProcess(intptr_t) { return -1; }

}  // namespace

AppSeams appSeams = {
    nothing, startsNothing, nothing, startsNothing, framesNothing, nothing,  nothing,   nothing,
    noTimer, noEvent,       noEntry, nullptr,       nothing,       noWaiter, noProcess,
};
