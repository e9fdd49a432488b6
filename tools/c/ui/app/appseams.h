// The neighbours of the application core that come with later modules,
// as replaceable pointers.  Until a module sets its entries they answer as
// a program without it does:
//   toolsSettingsInit ()      reads no tools settings;
//   PanelInit () -> 0, PanelDone (): no panel layer to start or end;
//   bappInit () -> 0, bappStart (...) -> 0, bappDone (): no application
//                             frame of record-manager programs;
//   msgHandlerInit (), msgHandlerDone (): no message registry;
//   notifySubscribe (...), notifySubscribeEvent (...) -> -1 and
//   notifyUnsubscribe (...) -> -1: no notification registry, so nothing
//                             is called back;
//   notifyTick: null, no idle broadcaster for the console port;
//   termWaitDelaySet (): no panels' refresh interval to set;
//   extAppWait (handle, timeout, mode) -> -1, extAppTerminate (handle) -> -1:
//                             no external-program waiter.
#pragma once

#include <cstdint>

#include "ui/con/coninputstate.h"

// (first argument, value, data): a tick or an event's argument.
typedef void (*NotifyFn)(intptr_t argument, intptr_t value, intptr_t data);

struct AppSeams {
  void (*toolsSettingsInit)();
  int (*PanelInit)();
  void (*PanelDone)();
  int (*bappInit)();
  int (*bappStart)(const char* program, int32_t a, int32_t b, const char* c, const char* d);
  void (*bappDone)();
  void (*msgHandlerInit)();
  void (*msgHandlerDone)();
  int (*notifySubscribe)(uint32_t periodMs, intptr_t value, NotifyFn callback, intptr_t data);
  int (*notifySubscribeEvent)(int event, intptr_t value, NotifyFn callback, intptr_t data);
  int (*notifyUnsubscribe)(intptr_t value, NotifyFn callback);
  ConIdleFn notifyTick;
  void (*termWaitDelaySet)();
  int (*extAppWait)(intptr_t handle, uint32_t timeoutMs, int mode);
  int (*extAppTerminate)(intptr_t handle);
};

extern AppSeams appSeams;
