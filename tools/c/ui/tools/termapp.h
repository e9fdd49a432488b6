// The answers that depend on the terminal's application object, which this
// system never has (conGetTermApp is null): toolsTermAppName answers null
// and termAppNotify 0.  (toolsHomeDir, the home folder, is
// console/toolshome.h and answers 0 for the same reason.)
#pragma once

#include <cstdint>

const char* toolsTermAppName();
int termAppNotify(int32_t word);
