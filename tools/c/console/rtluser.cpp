/*
 * Defines the single shared user number, which starts at zero.
 */
#include "console/rtluser.h"

int32_t rtlUserNumber = 0;
