// Windows help (".hlp") and compiled HTML help (".chm") files.
//
// Their programs do not exist on this platform: there is no HTML Help
// control to load (htmlHelpLoad answers false) and no WinHelp
// (winHelpAvailable answers false), so every request of either family
// answers 0 and stores 0 as its family's last result.  No terminal is
// attached to pass the requests on to (the Cmd entries make the local call
// only), and no help window is ever open for an exit procedure to close.
// The help dispatch shows such files in the built-in viewer.
//
// HTML Help request types of htmlHelpCall and htmlHelpCmd: 1 a page of a
// file, 2 a context id, 3 a control's help, 4 a keyword, 5 close all.
// WinHelp request types of winHelpShow and winHelpCmd: 0 a keyword, 1 the
// contents, 2 quit, 3 a context id, 4 a jump to a named topic, 5 a jump to
// topic "T<n>"; an unknown type answers 0.
#pragma once

#include <cstdint>

bool htmlHelpLoad();
int htmlHelpCall(int type, const char* file, const char* page, int32_t id);
int htmlHelpCmd(int type, int32_t id, const char* file, const char* text);
int htmlHelpShowTopic(const char* file, const char* page);
int htmlHelpContext(const char* file, int32_t id);
int htmlHelpControl(const char* file, int32_t id);
int htmlHelpKeyword(const char* file, const char* keyword);
void htmlHelpCloseAll();
int htmlHelpLastResult();

bool winHelpAvailable();
int winHelpShow(int32_t id, const char* file, const char* text, int type);
int winHelpCmd(int type, const char* file, int32_t id, const char* text);
int winHelpKey(const char* file, const char* keyword);
int winHelpContents(const char* file);
void winHelpQuit();
int winHelpContext(const char* file, int32_t id);
int winHelpJumpId(const char* file, const char* name);
int winHelpJumpTopic(const char* file, int32_t topic);
int winHelpLastResult();
