// The start of a console application and of the stand-alone editor.
//
// appStartConsole (program, a, b, c, d, second text): the message registry;
// the thread locale; the program name and the second text kept for the
// site object; the application's handlers (apphandlers.h); the panels'
// refresh interval; the trace hot keys on every key a panel receives
// (value 1); the application frame of record-manager programs with
// (program, a, b, c, d) and the version-control table; appConsoleExit as
// exit procedure of priority 0; the version checks and the terminal's
// encoding settings.
// appConsoleExit: detaches the version-control table, frees the script
// host's cache, resets the add-in state, terminates the watched processes
// marked so and drops the list, removes the hot keys and ends the message
// registry.
// appStartEditor (a, b, file name or null): the editor-mode start: the
// thread locale, the console at 80 x 28, the handlers, the version-control
// table, appEditorExit as exit procedure (appConsoleExit's steps without
// the registry and hot keys, then conClose), the file name as the
// program name and its version check.
// The version checks need the application server's version or a terminal's
// version record: neither exists here, so they pass.  encodingInit sends
// the items "NAME=value;" of FORCE_OEM_ANSI_CVT, TXT_ENCODE_IN,
// TXT_ENCODE_OUT and TXT_ENCODE_PRN that are set (each at most 100, the
// whole at most 199 characters) to an attached terminal when the
// application parameter USE_ENCODE_FOR_REMOTE begins with "Y" or "y".
#pragma once

#include <cstdint>
#include <string>

void appStartConsole(const char* program, int32_t a, int32_t b, const char* c, const char* d,
                     const char* secondText);
void appConsoleExit();
void appStartEditor(int32_t a, int32_t b, const char* fileName);
void appStartEditorNoFile(int32_t a, int32_t b);
void appEditorExit();

void verTermCheck(const char* program);
void verServerCheck();
void encodingInit();
// The settings text encodingInit sends (empty when nothing is set).
std::string encodingSettingsText();

// The site object's texts: the program name and the caller's second text.
const std::string& appSiteProgram();
const std::string& appSiteSecondText();
