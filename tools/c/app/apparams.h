// The application parameters: a process-wide list of named texts that the
// console frame, its site object and the script host set and read, among
// them the text encodings of script and report files ("TXT_ENCODE_IN",
// "TXT_ENCODE_OUT").  Names compare exactly, case-sensitive; entries keep
// their insertion order; a value may be null.  The list is used from the
// main thread only and has no lock.  The runtime's start-up sets it up
// (appParamsInit) and clears it at exit (appParamsDone).
#pragma once

#include "app/ownedstr.h"
#include "lists/ringlist.h"
#include "textfile/textencoding.h"

struct AppParamEntry {
  RingOwnedLink link;
  OwnedStr name;
  OwnedStr value;
};

struct AppParamList {
  RingList list;
  RingFreeFn entryFree;
};

struct AppParamPair {
  const char* name;
  const char* value;
};

void appParamsInit();
void appParamsDone();

// The value of the first entry with that name, null when none (or when the
// entry's value is null).
const char* appParamGet(const char* name);
// Adds or replaces; a null value removes an entry that exists and adds a
// null-valued one otherwise.  False when memory is missing (or for a null
// name); the list is then unchanged.
bool appParamSet(const char* name, const char* value);
// The first entry (for null) or the one after the given entry, with its name
// and value in the pair; null after the last.
AppParamEntry* appParamNext(AppParamEntry* entry, AppParamPair* pair);

// The encodings named by "TXT_ENCODE_IN" and by "TXT_ENCODE_OUT" (which
// falls back to "TXT_ENCODE_IN"), by text-file encoding name; 0, the
// suite's OEM layout, when the parameter is absent.
TextEncoding appParamTxtEncodeIn();
TextEncoding appParamTxtEncodeOut();
