// Transactions of the file layer.
//
// btrvTrnLockBias (file, op): the lock bias an operation on the file adds
// inside the calling thread's transaction: the thread's lock bias for the
// gets and steps (bases 5 to 13 and 33 to 39), get direct (23), step next
// (24) and 44; 0 for every other operation, outside a transaction and for a
// file opened with a non-zero mode byte.
#pragma once

#include <cstdint>

#include "btrv/btrvcall.h"

struct BtrvFile;

int32_t btrvTrnLockBias(const BtrvFile* file, BtrvOp op);
