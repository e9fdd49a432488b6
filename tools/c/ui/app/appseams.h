// The neighbours of the application core that can be replaced, as pointers.
// The record-access frame's start and end are the real ones; the others
// come with later modules, and until a module sets its entries they answer
// as a program without it does (the help registry is real too):
//   toolsSettingsInit ()      reads "kttools.ini" (ui/tools/toolsini.h);
//   PanelInit, PanelDone: the panel layer's own (panelsrc.h);
//   bappInit, bappStart, bappDone: the application frame of
//                             record-manager programs (ui/data/frame/bappframe.h);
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
  void (*bappStart)(int32_t a, const char* description, int32_t b, const char* library,
                    const char* helpFile, const char* workDir);
  void (*bappDone)();
  void (*termWaitDelaySet)();
  void (*panelGlobalHooks)();
  void (*helpSetFile)(const char* name);
};

extern AppSeams appSeams;
