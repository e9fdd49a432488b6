/*
 * Defines the single shared operator number, which starts at zero.
 */
#include "console/opernumber.h"

int32_t operNumber = 0;
