// Moving field value pointers between copies of one record layout.
//
// scrollArrayPointFields (panel, from, to, size): every field of the panel
// whose value lies inside the size bytes at from points at the same place
// inside to instead.  Nothing for a null panel or record.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

void scrollArrayPointFields(Panel* panel, char* from, char* to, int32_t size);
