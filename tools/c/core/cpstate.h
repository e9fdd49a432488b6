// The runtime's side of the code-page record that the cpmapper binding
// changes; nothing else writes it.
#pragma once

#include "core/cpmapperintf.h"

void cpInstallRecord(const CpMapperInterface& record);
void cpRestoreDefaultRecord();
