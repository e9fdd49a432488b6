// The tools application's settings and commands: the folders of its
// settings file, the debug-modes dialog and the application commands that
// switch the script debugging.
//
// toolsReadDirs (file) -> 1 when the file cannot be read or a required key
// (EXECDIR, TOOLDIR, TEXTDIR, WORKDIR, DATABASEDIR, checked in this order)
// is missing or empty, or a value does not fit its buffer (MACRODIR 1024,
// the others 260 bytes: never cut); else 0.  MACRODIR, DICNAME, LBRNAME and
// BTRMAC are optional.  toolsDirsOf () gives the folders read and the
// names made from them by toolsDeriveNames (program): the group file
// "group.ini", the tools message file "tools.msg", the program's message
// file and, without DICNAME, its dictionary ".def" in DATABASEDIR; the
// libraries "tools.lbr" and the program's ".lbr" and its help ".hlp" in
// EXECDIR.
// toolsReadGroup (file, out, size) -> 0 when "GROUP" (at most 3
// characters) was read into out, else 1.
// debugModesDialog (): the panel "Режимы отладки", 29 x 6 centred, with
// the check fields of the standard debug mode and of the DebugBreak mode
// (the second empty and off the focus while the first is on); Space
// toggles, Enter applies, Esc leaves.  Answers 13 or 27.
// toolsSetDebugMenu (on) -> the value before; toolsDebugMenu () the value:
// whether command 9996 opens the dialog (off at start).
// toolsAppCommand (command, argument) -> the command, or 27 to end: 27 and
// 9999 ask before ending; 9992 a prepared report; 9996 the dialog or a
// switch of the standard mode; 9997 a macro to debug; 9998 the menu
// dictionary; 10100 the DebugBreak mode (refused while the standard mode is
// on); -10101/-10102 the standard mode on/off and -10103/-10104 the
// DebugBreak mode, when the frame's debug hot keys are allowed.
#pragma once

#include <cstddef>
#include <string>

struct OperItem;

struct ToolsDirs {
  std::string macroDir, dicName, lbrName, btrMac;
  std::string execDir, toolDir, textDir, workDir, databaseDir;
  std::string groupFile, toolsMsg, programMsg, dictionary, toolsLbr, programLbr, helpFile;
};

int toolsReadDirs(const char* file);
const ToolsDirs& toolsDirsOf();
void toolsDeriveNames(const char* program);
int toolsReadGroup(const char* file, char* out, std::size_t size);
int debugModesDialog();
bool toolsSetDebugMenu(bool on);
bool toolsDebugMenu();
int toolsAppCommand(int command, const OperItem* argument);
