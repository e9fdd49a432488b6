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
// The buffers and key number of one call.
struct BtrvCallArgs {
  void* data;
  uint32_t* dataLen;
  void* key;
  uint32_t keyLen;
  int32_t keyNum;
};
// One call of the file with other buffers and key number than its own,
// with the transaction bias, the retries and the log line of btrvDoOp.
int32_t btrvFileCallWith(BtrvFile* file, BtrvOp op, const BtrvCallArgs& args);
// One call without a file: the name (may be null) stands for the file in
// the thread's block and in the log line.
int32_t btrvNamedCall(BtrvOp op, const char* name, void* pos, const BtrvCallArgs& args,
                      uint16_t slot);
// An operation refused before any call: the status and the name go into
// the thread's block, the failure name becoming the current file.
int32_t btrvRefuseNamed(BtrvOp op, int32_t status, const char* name);
// The status of an operation without a file: 3, kept in the thread's block.
int32_t btrvNoFile(BtrvOp op);
// One log line of the thread's last operation from the given unit.
void btrvLogLastOp(const char* unit, int32_t line, uint8_t mode);
