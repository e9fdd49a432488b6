// The editor front end's two external-program slots: the first names the
// program the editor starts on a file, the second the external editor of
// the print set-up.  Each setter stores a name (null: empty) and answers
// the one it replaced; edCurrentName and edCurrentName2 read them.
#pragma once

#include <string>

std::string edSetCurrentName(const char* name);
std::string edSetCurrentName2(const char* name);
const std::string& edCurrentName();
const std::string& edCurrentName2();
