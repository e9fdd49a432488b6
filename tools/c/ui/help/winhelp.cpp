#include "ui/help/winhelp.h"

int htmlHelpShowTopic(const char*, const char*) { return 0; }

int winHelpContents(const char*) { return 0; }

int winHelpJumpTopic(const char*, int32_t) { return 0; }
