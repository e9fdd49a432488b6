// The memory kind of the file layer: a BtrvFile of kind 1 is served by the
// memory database, which installs its operations when it makes its first
// memory file (the file layer itself does not carry the memory database).
//
// serve runs a base operation on the file's memory cursor and answers its
// status; position gives the current record's identifier (8 without one);
// close frees what the memory file holds besides the BtrvFile itself.
// btrvMemoryOp is btrvDoOp's memory path: the status goes into the thread's
// block, a failure copies the file's name into the failure name, and one
// line goes to the memory channel of the operation log.  Without installed
// operations a memory file answers the thread's last status.
#pragma once

#include <cstdint>

#include "btrv/btrvfile.h"

struct BtrvMemoryOps {
  int32_t (*serve)(BtrvFile* file, int32_t base);
  int32_t (*position)(BtrvFile* file, int32_t* position);
  void (*close)(BtrvFile* file);
};

void btrvSetMemoryOps(const BtrvMemoryOps* ops);
const BtrvMemoryOps* btrvMemoryOps();
int32_t btrvMemoryOp(BtrvFile* file, BtrvOp op);
