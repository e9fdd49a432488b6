/*
 * Defines the station record buffer, zeroed before any code runs.
 */
#include "ui/data/sess/sessreg.h"

uint8_t sessStationBuf[539] = {};
