// The back end a program gets, chosen by KTCON:
//   headless:COLSxROWS[:MAXCxMAXR]  the headless back end (each number 1 to
//                                   1000, the maximum no smaller than the
//                                   size; by default the size), dumping to
//                                   KTCON_DUMP and KTCON_DUMP_ATTR, its
//                                   input from the key script KTCON_KEYS
//                                   (a script that does not parse is
//                                   refused as below);
//   unset or empty                  the null console, announced by one line
//                                   on standard error.
// Any other value is refused with one line on standard error naming it, and
// the program exits with 2.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/conbackend.h"

std::unique_ptr<ConsoleBackend> conBackendFromEnvironment();

// The sizes of a headless value, or nothing when it is malformed.
struct ConHeadlessGeometry {
  ConSize size;
  ConSize maxSize;
};
std::optional<ConHeadlessGeometry> conParseHeadless(const std::string& value);
