#include "ui/hostseam.h"

namespace {

int noServerMode() { return 0; }
bool noTerminal() { return false; }
void publishNothing() {}

}  // namespace

int (*appServerMode)() = noServerMode;
bool (*hostTermAttached)() = noTerminal;
void (*hostPublishScreenApi)() = publishNothing;
