// The display table of the runtime: the console layer's glyphs with the
// bytes 0x20-0xFF (0x7F excepted) as the runtime's current OEM layout reads
// them, and 0x1C-0x1D too while cpmapper is bound, whose layout puts
// letters there.
#pragma once

#include "console/condisplay.h"

ConDisplayTable conRuntimeDisplay();
