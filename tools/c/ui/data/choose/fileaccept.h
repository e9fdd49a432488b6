// The choices the file chooser accepts, and its folder restriction.
//
// fileSelSetRestrict (mode, folders): mode 0 off, 1 a chosen file's folder
// must be one of the ';'-separated folders, 2 it must lie in one of them.
// Both sides are compared as real paths (symbolic links resolved) ending
// in "/", exactly; an empty list lets nothing pass.
// fileSelAllowed (path): whether the path's folder passes the restriction
// (always, when it is off).  A folder that does not exist never passes.
// fileSelAccept (name, file mode, selection): a name beginning with
// "btrv:" (any case) is taken as it is, though under a restriction its path
// part must pass it.  Otherwise refused: an empty name, a trailing "/", a
// "*", "?" or ":" or ".." in the last part, a name outside the allowed
// folders, and in file mode an existing folder (which gets "/" added in
// the selection, so that the next Enter lists it).  An accepted name is the
// selection.
// fileSelRestrictMode (): the mode; fileSelAllowedCount (): the folders
// listed; fileSelFirstAllowed (): the first of them as a real folder
// ending in "/" (empty when there is none or it does not exist).
#pragma once

#include <string>

void fileSelSetRestrict(int mode, const char* folders);
bool fileSelAllowed(const std::string& path);
int fileSelRestrictMode();
std::size_t fileSelAllowedCount();
std::string fileSelFirstAllowed();
// remote: the name is on the terminal: no restriction applies and the
// folder test asks the terminal.
bool fileSelAccept(const std::string& name, bool fileMode, std::string* selection,
                   bool remote = false);
