// Child processes of the console programs: commands with "<", ">" and ">>"
// redirections, programs whose output is collected through a pipe, and the
// search of a program along PATH.
//
// A program runs from an argument vector: argv[0] is the program's path and
// the argument text is split by the Windows command-line rules
// (procSplitArgs).  Without a program the argument text is a command line
// for /bin/sh -c.  Results: the child's exit code, 128 + the signal that
// ended it, -1 when it could not be started (a failed exec is reported by
// the child through a close-on-exec pipe, never as an exit code).  Files
// opened for the run are closed on every path; the caller's descriptors
// stay open.  Write failures on the outputs are ignored.  The caller's
// thread blocks until the child ends.
#pragma once

#include <string>
#include <vector>

class TUniFile;

constexpr int procPathMax = 260;

// T is the command text shown to the user, which may hold the
// redirections; F a footer shown after the run until Esc is pressed.
// Output redirection in T is used only when outFd is -1 and outFile null.
// The reserved argument is not read.
int procRunCommand(const char* program, const char* args, const char* command, const char* footer,
                   const void* reserved, int outFd, TUniFile* outFile);
int procRunCommandOut(const char* program, const char* args, const char* command,
                      const char* footer, const void* reserved, int outFd);
int procRunCommandPlain(const char* program, const char* args, const char* command,
                        const char* footer, const void* reserved);

// With no output and no input the child shares the console.  Otherwise its
// input is inFd or the null device and its output goes through a pipe to
// outFd, outFile and, with echo, standard output.
int procRunPiped(const char* program, const char* args, int outFd, int inFd, bool echo,
                 TUniFile* outFile);
int procSpawnRedirected(const char* program, const char* args, int outFd, int inFd, bool echo,
                        TUniFile* outFile);

// A rooted name, or a name with a directory part that exists, as it is;
// else the first "directory/name" along PATH that is an executable file
// (a bare name is never taken from the current directory); else the name.
// Null when the result does not fit procPathMax bytes.
char* procFindInPath(char* buffer, const char* name);

// The argument vector in system texts: the program found along PATH and
// the split argument text, or, without a program, the shell with the
// command line.  False when a text cannot be converted or a bare name was
// not found (a bare name is never taken from the working directory).
bool procBuildArgv(const char* program, const char* args, std::vector<std::string>& argv);
// A wait status as a result: the exit code, 128 + the signal, else -1.
int procExitCode(int status);

// Splits a command line as Windows programs do: blanks and tabs separate;
// double quotes group (a doubled quote inside them is a quote); 2n
// backslashes before a quote are n backslashes, 2n + 1 are n and a
// literal quote; other backslashes are literal.
std::vector<std::string> procSplitArgs(const std::string& line);
// The text in double quotes that procSplitArgs gives back as this one
// argument: a quote becomes \", backslashes before a quote or the closing
// quote are doubled.
std::string procQuoteArg(const std::string& text);
