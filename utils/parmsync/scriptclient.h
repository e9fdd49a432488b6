// The run of the client script: the Oracle command-line client when
// "sqlplus" is on PATH, else the built-in runner (scriptrunner.h).  Either
// runs the script file with the given working folder and writes what the
// script spools; the credentials reach the client only through its
// standard input, never its command line or a file.
//
// sqlplus runs as "sqlplus -S /nolog" in a session of its own, its working
// folder the given one, its output on the null device; its standard input
// is a pipe that gets "SET DEFINE OFF", "CONNECT user/"password"@connect",
// "SET DEFINE ON" and "@script" and is closed.  The texts are the checked
// ones (runargs.h) and the script lies in a folder the updater made
// (scripttemp.h), so none of them adds a line.  The run waits, without a
// time limit, until the client ends.
#pragma once

#include <string>

struct ScriptClientCall {
  const char* user;
  const char* password;
  const char* connect;
  const char* folder;
  std::string script;
};

enum class ScriptClientEnd {
  kEnded,       // the client ended by itself (its exit code tells nothing)
  kNotStarted,  // it could not be started
  kKilled,      // a signal ended it
};

struct ScriptClientOutcome {
  ScriptClientEnd end = ScriptClientEnd::kEnded;
  int signal = 0;
};

ScriptClientOutcome RunScriptClient(const ScriptClientCall& call);

// The path of sqlplus along PATH (never the working folder), or "".
std::string FindSqlPlus();
