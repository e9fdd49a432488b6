// The user's home folder for settings files.  Only a remote terminal
// application gives one, and this console build attaches none, so there is
// no home folder: toolsHomeDir answers 0 and leaves an empty text.
#pragma once

// out holds at least 260 bytes.  1 when a home folder was written, else 0.
int toolsHomeDir(char* out);
