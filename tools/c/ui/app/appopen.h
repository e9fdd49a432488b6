// Opening and closing an application's console screen.
//
// appOpen (ignored, description, ignored, library, help file):
// 1. the frame's switches among the program's arguments, each exactly two
//    characters: "/?" the version information, "/B" no beeps, "/N" no
//    bright colours and then as "/M", "/M" monochrome (mode word 7 unless
//    it is -1, keep the console's size, as it starts);
// 2. appStartScreen with the description, "/?" and the mode word;
// 3. the resource library (no name: none), opened read-only and loaded; a
//    failure shows the library's error and ends the program with -1;
// 4. the panels' global keys and the help file;
// 5. the default print device and the break handling (appbreak.h);
// 6. appExitProc as exit procedure of priority 0, which runs appClose
//    and then, once, blanks the screen (attribute 7, normal cursor at
//    0, 0) and closes the console.
// appOpenNoArgs (help file) runs steps 3 to 6 without a library.
// appStartScreen opens the console at its size and draws the start screen:
// "░" over the screen, the title on row rows / 2 - 1 and below it the
// description, the second line and "Версия: 1.02.003.4 ", each centred
// (nothing, after uiSetNoBanner, startscreen.h); then it loads the key
// map, and with a layout-switch key the layout indicator in the top right
// cell follows the layout.
// "/?" prints the second line, the title, the description and the version
// with "Нажмите любую клавишу для завершения программы..." to standard
// output and, after a key, ends the program with -1; so does a screen
// smaller than 80 x 25, with "Минимальный размер экрана должен быть
// 80х25!".  (When the program was started from a command line, the two
// texts go to a message box instead.)
// appClose, once: closes the library and undoes the break handling.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's version record: its title, its second line (leading blanks
// are dropped when shown), the four numbers of its version (major, minor,
// release, build), the mode its version text takes, and the name and two
// numbers that modes 4 and 5 add.
struct AppVersionRecord {
  char title[80];
  char secondLine[80];
  uint16_t version[4];
  uint16_t formatMode;
  char name[40];
  uint16_t further[2];
};

const AppVersionRecord& verRecord();
void verSetRecord(const AppVersionRecord& record);
// The record's version text in a mode (verFormat, ui/dialog/version.h), or
// in the record's own mode; answers what snprintf answers.
int verRecordFormat(char* buffer, std::size_t size, const AppVersionRecord& record, int mode);
int verRecordFormatOwn(char* buffer, std::size_t size, const AppVersionRecord& record);

void appOpen(int32_t, const char* description, int32_t, const char* library, const char* helpFile);
void appOpenNoArgs(const char* helpFile);
void appStartScreen(const char* description, bool showVersion, int mode);
void appClose();
void appExitProc();

// Step 1 of appOpen: reads the switches from argv[1] on into the frame's
// switch state; true when "/?" asks for the version information.
bool appReadSwitches(int argc, char** argv);
// The frame's switch state.
bool appSoundOff();
bool appMonochrome();
bool appNoBright();
int appModeWord();
