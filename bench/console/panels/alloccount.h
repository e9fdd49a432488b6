// The heap allocations made through operator new since the program began.
#pragma once

long benchAllocations();
