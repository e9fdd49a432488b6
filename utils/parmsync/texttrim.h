// TrimText: removes blanks, tabs, CR and LF at both ends of a terminated
// text, in place (what is left moves to the start of the buffer).  Shared by
// the settings reader and the protocol viewer.
#pragma once

char* TrimText(char* text);
