// An installation's own processing of the records marked in a browser
// (Alt-Shift-F12): the script file "user_sr_" + R + ".mac" on the macro
// path, run in the module "user_sr_" + R, whose procedure R + "_" + F gets
// one array of the marked records' positions in marking order.  R is the
// browser's resource name ("bscrol" without one), F the browsed file's
// name without folder and extension ("dbtfile" without one); a name
// holding '/' or ".." runs nothing.
//
// userMacroFlags (flags) -> the flags before: 0x1 user macros off, 0x2 no
// progress indication while the array is built, 0x4 handed inverted to
// the script run, 0x8 the procedure's result ignored.  userMacroFlagSet
// (mask): whether one of them is set.
// browseRunUserMacro (browser) -> the procedure's integer result, pushed
// back as the next key when not 0; 0 when macros are off, no marked record
// is left, or the file, the procedure or the call is missing or fails.
#pragma once

#include <cstdint>
#include <string>

#include "ui/data/browse/browsepanel.h"

inline constexpr uint32_t kUserMacrosOff = 0x1;
inline constexpr uint32_t kUserMacroNoProgress = 0x2;
inline constexpr uint32_t kUserMacroInvert = 0x4;
inline constexpr uint32_t kUserMacroNoResult = 0x8;

uint32_t userMacroFlags(uint32_t flags);
bool userMacroFlagSet(uint32_t mask);
int browseRunUserMacro(BrowsePanel* browser);
