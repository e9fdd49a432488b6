// The command line of dictport and its checks.
//
// An argument beginning with '-' is a switch group; one beginning with '/'
// is a switch group when it is "/cs:...", "/cp:..." or '/' followed by one
// to eight ASCII letters, and names nothing on disk: any other '/'-argument
// is a path, since absolute paths begin with '/' here.  In a group that holds "cp:" or
// "cs:" nothing is a switch; otherwise each letter is one (i import,
// d directory mode, n no validation, t truncate first; others ignored).
// The first plain argument is the XML path, every later one a table name,
// lower-cased by the OEM rules.  Plain arguments arrive as UTF-8 and are
// held as OEM text.  "-cp:" takes an exact option name (unknown names leave
// UTF-8); an empty "-cs:" falls back to CONNSTRING of "ktreq.ini" in the
// current directory.  A path or table name that the OEM code page cannot
// hold is refused with a message naming it.  Messages are OEM text.
#pragma once

#include <string>
#include <vector>

struct DictportArgs {
  bool importMode = false;
  bool directoryMode = false;
  bool validate = true;
  bool truncateFirst = false;
  int cpOption = 4;
  bool havePath = false;
  std::string xmlPath;
  std::vector<std::string> tables;
  std::string connString;
  // The path, or the first table name (as OEM text, with its substitutes),
  // held characters that the OEM code page cannot.
  bool pathOutsideCodePage = false;
  std::string tableOutsideCodePage;
};

bool cmdIsSwitchGroup(const char* arg);
// The text after "-cs:" or "/cs:" of the first such argument, else empty.
std::string argConnString(int argc, const char* const* argv);
DictportArgs cmdParse(int argc, const char* const* argv);
// The usage text naming the option's code page as the default.
std::string cmdUsageText(int cpOption);
// The message of the first check that fails, empty when all pass.
std::string cmdCheck(const DictportArgs& args);
