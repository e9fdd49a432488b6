// What the dictionary units share: the search and open of one dictionary
// file and the load of one description from it.
#pragma once

#include <string>

#include "btrv/dict/dict.h"

// Searches the name with the extension ".def" (plain name first, then each
// directory of the list; exact, then any case in the same directory) and
// opens it read-only.  Null when it is not found (the thread's status 12
// with the name as failing file) or does not open (the open's status);
// opened gets the name it was opened under.
BtrvFile* dictOpenFile(const char* name, const char* dirs, std::string* opened);

enum class DictLoad { kFound, kAbsent, kFailed };

// Loads the structure from the open dictionary file; dictName goes into the
// description.  kAbsent when the file has no such structure, kFailed when
// its records do not make one or memory is short.
DictLoad dictLoadStruct(BtrvFile* file, const char* dictName, const char* name, bool headerOnly,
                        DictStruct** out);
