// The station's identity as the registry of logged-in users keeps it.
// sessStationBuf: the station record, whose first six bytes are the
// station's MAC address; all zero while no station hook is installed.
#pragma once

#include <cstdint>

extern uint8_t sessStationBuf[539];
