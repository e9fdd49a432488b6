// The ini walker: a settings file found along a search order, read as an
// encoded text file (the suite's OEM layout unless a byte-order mark says
// otherwise), each "key = value" line handed to a callback with its key
// upper-cased and path macros expanded in its value.
//
// Keys are ASCII letters, digits, '$', '[', ']' and '_' (at most 79), so a
// section line "[name]" arrives as a key with an empty value; a line that
// starts with another character has an empty key.  Macros, in this order:
// "%HOME%" (the home directory, "." when none), "%EXEDIR%" (the start
// directory, with its trailing '/'), "%PID%", then "%NAME%" for environment
// variables (an unknown one is deleted), and last "%%" becomes "%".  After
// each of the first three, runs of slashes become one.  A variable whose
// value leads back to itself stops after a bounded number of passes and
// stays unexpanded.
#pragma once

#include <string>

// Receives (upper-cased key, expanded value, user value); 0 goes on.
typedef int (*IniKeyFn)(const char* key, const char* value, void* user);

// 0 after the whole file, -1 when it was not found or could not be read,
// else the first non-zero answer of the callback.
int iniWalk(const char* fileName, IniKeyFn callback, void* user, const char* homeDir);

// Looks for the file: along the home directory list with ".ini", as named,
// in the start directory, along the directories of KTCNFG with ".ini".
// 1 with the path in out, 0 when none exists.
int iniFind(const char* homeDirList, std::string& out, const char* fileName);
