// The operator menu's parameter: a number and a text an operator command
// leaves for the window it is sent to (key 770 with the command in the
// modifier flags).  Empty at start.
#pragma once

#include <cstdint>

void operSetParm(int32_t number, const char* text);
int32_t operParmNumber();
const char* operParmText();
