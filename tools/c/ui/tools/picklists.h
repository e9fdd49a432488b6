// The tools' pick lists: pop-up menus at (40, 10) over the pick-list texts
// (reskinds.h).  Each answers 13 with the choice, or 27 when the user left
// with Esc (or the pop-up could not be shown), the outputs then untouched.
//
// pickHelpKind (&index, &text): the 2 help kinds, index 1 or 2.
// pickResKind (&kind, &code, &name, shortList): the 4 resource kinds 0-3
// ("Все" first), with shortList only kinds 1-3.
// pickResType (&type, &code, &name): the 5 resource types; type is the
// resource library's type number.
#pragma once

#include <cstdint>

int pickHelpKind(int* index, const char** text);
int pickResKind(int32_t* kind, const char** code, const char** name, bool shortList);
int pickResType(int32_t* type, const char** code, const char** name);
