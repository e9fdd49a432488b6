// The back end a program gets, chosen by KTCON:
//   headless:COLSxROWS[:MAXCxMAXR]  the headless back end (each number 1 to
//                                   1000, the maximum no smaller than the
//                                   size; by default the size), dumping to
//                                   KTCON_DUMP and KTCON_DUMP_ATTR, its
//                                   input from the key script KTCON_KEYS
//                                   (a script that does not parse is
//                                   refused as below), taking SIGINT,
//                                   SIGHUP and SIGTERM while open;
//   ansi[:COLSxROWS]                the terminal back end on standard input
//                                   and output, xterm output even when they
//                                   are no terminal (the size when the
//                                   terminal tells none; by default 80x25);
//   unset or empty                  the terminal back end when standard
//                                   input and output are terminals of a
//                                   type terminfo knows (not "dumb"); else
//                                   the null console, announced by one line
//                                   on standard error.
// Any other value is refused with one line on standard error naming it, and
// the program exits with 2.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/conbackend.h"

std::unique_ptr<ConsoleBackend> conBackendFromEnvironment();

// The back end of code that draws on a terminal it opened itself (the
// controlling terminal of a library's host, never the host's standard
// streams), chosen by KTCON as above with fd in place of standard input
// and output: headless as above; ansi[:COLSxROWS] the terminal back end on
// fd; unset or empty the terminal back end when fd is a terminal of a type
// terminfo knows (not "dumb").  Null when there is no screen: no terminal
// there (fd -1 included) or a KTCON value or key script refused with its
// line on standard error; the process goes on.
std::unique_ptr<ConsoleBackend> conBackendOnDescriptor(int fd);

// The sizes of a headless value, or nothing when it is malformed.
struct ConHeadlessGeometry {
  ConSize size;
  ConSize maxSize;
};
std::optional<ConHeadlessGeometry> conParseHeadless(const std::string& value);
// The size of an ansi value ({0, 0} for none), or nothing when malformed.
std::optional<ConSize> conParseAnsi(const std::string& value);
