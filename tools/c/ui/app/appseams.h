// The neighbours of the application core that come with later modules,
// as replaceable pointers.  Until a module sets its entries they answer as
// a program without it does:
//   toolsSettingsInit ()      reads no tools settings;
//   PanelInit, PanelDone: the panel layer's own (panelsrc.h);
//   bappInit () -> 0, bappStart (...) -> 0, bappDone (): no application
//                             frame of record-manager programs;
//   msgHandlerInit (), msgHandlerDone (): no message registry;
//   notifySubscribe (...), notifySubscribeEvent (...) -> -1 and
//   notifyUnsubscribe (...) -> -1: no notification registry, so nothing
//                             is called back;
//   notifyBroadcastId (event): no one to tell;
//   notifyTick: null, no idle broadcaster for the console port;
//   termWaitDelaySet (): no panels' refresh interval to set;
//   panelGlobalHooks (): no panels' global keys (F1, Shift/Ctrl/Alt+F1,
//                             Alt+=) to install;
//   helpSetFile (name): no help system to register the file with;
//   setColorTable (mode, bright): no colour tables to choose from;
//   colorAttr (set, element) -> 0x1B: the start screen's colour.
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
  void (*notifyBroadcastId)(int event);
  ConIdleFn notifyTick;
  void (*termWaitDelaySet)();
  void (*panelGlobalHooks)();
  void (*helpSetFile)(const char* name);
  void (*setColorTable)(int mode, bool bright);
  uint8_t (*colorAttr)(int set, int element);
};

extern AppSeams appSeams;
