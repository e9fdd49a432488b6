// Inside the field layer: the conversion pair between a field and a caller
// type (btfield.h gives the classes and their rows).  False when the field's
// type has no class, the class no row for the caller type, or the field is
// smaller than its class stores.
#pragma once

#include <cstdint>

#include "btrv/core/btfield.h"

bool btFindConv(int32_t fieldType, int32_t fieldSize, uint16_t dictVersion, int32_t callerType,
                BtConv* read, BtConv* write);
