// The end of a console program and the user-interface mode.
//
// runExit (level): runs the exit procedures up to the level; a negative
// level (an abnormal end) also closes the operation log's channels and
// releases the "ToolsTrace" channel.
// appExit (level, exit code) never returns: runExit with a negative level
// as it is, else with 9999.  A negative level then ends the process at once
// with exit code 3: the console is given back (a terminal restored, a
// headless screen dumped) and the C streams flushed first, and nothing
// else of the normal exit runs; otherwise the process ends through exit
// with the given code.
// appSetExitCode keeps the code for conMainRunCmd (no terminal to hand it
// to here); appKeptExitCode answers it.
// appUiMode is 1 (console screens) unless the runtime was started from a
// command-line string (2).
#pragma once

#include <cstdint>

inline constexpr int kAbnormalExitCode = 3;

void runExit(int level);
[[noreturn]] void appExit(int level, int exitCode);
int appSetExitCode(int code);
int appKeptExitCode();

extern int appUiMode;
