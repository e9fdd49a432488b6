// The neighbours of the application core that can be replaced, as pointers.
// The record-access frame's start and end are the real ones; the others
// come with later modules, and until a module sets its entries they answer
// as a program without it does (the help registry is real too):
//   toolsSettingsInit ()      reads no tools settings;
//   PanelInit, PanelDone: the panel layer's own (panelsrc.h);
//   bappInit, bappDone: the record-access frame's (appsvc/bapp.h);
//   bappStart (...) -> 0: no application frame of record-manager programs
//                             to start;
//   termWaitDelaySet (): no panels' refresh interval to set;
//   panelGlobalHooks (): the panels' global keys (appkeys.h);
//   helpSetFile (name): registers the help library for every topic
//                             (ui/help/helplibs.h).
#pragma once

#include <cstdint>

struct AppSeams {
  void (*toolsSettingsInit)();
  int (*PanelInit)();
  void (*PanelDone)();
  int (*bappInit)();
  int (*bappStart)(const char* program, int32_t a, int32_t b, const char* c, const char* d);
  void (*bappDone)();
  void (*termWaitDelaySet)();
  void (*panelGlobalHooks)();
  void (*helpSetFile)(const char* name);
};

extern AppSeams appSeams;
