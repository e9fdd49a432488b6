// What the units of the file layer share and nobody else calls.
#pragma once

#include <cstdint>

#include "btrv/btrvfile.h"

// The file a call works on: the alias target while the alias flag is set.
BtrvFile* btrvResolveAlias(BtrvFile* file);
// The data length a read starts from: the fixed length for a file with the
// variable flag, else the buffer length.
void btrvResetDataLen(BtrvFile* file);
// btrvDoOp with the thread's transaction lock bias left out when trnBias
// is false.
int32_t btrvDoOpBias(BtrvFile* file, BtrvOp op, bool trnBias);
// btrvGetDirectOp with the same choice.
int32_t btrvGetDirectBias(BtrvFile* file, int32_t bias, bool trnBias);
// The status of an operation without a file: 3, kept in the thread's block.
int32_t btrvNoFile(BtrvOp op);
// One log line of the thread's last operation from the given unit.
void btrvLogLastOp(const char* unit, int32_t line, uint8_t mode);
