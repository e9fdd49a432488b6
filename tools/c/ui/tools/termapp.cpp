#include "ui/tools/termapp.h"

// Without an application object neither the name (interface version above
// 11) nor the notice (above 3) has anyone to ask.
const char* toolsTermAppName() { return nullptr; }

int termAppNotify(int32_t) { return 0; }
