// Inside the core: one call of a table's operation with the buffers the
// caller chooses, with the retries, the trace and event 0 of btDoOp; the
// trace record sent to the host after each call, and the host's note of a
// transaction's begin, end and abort.  isamgate (KT_ISAMGATE) traces
// nothing: there the trace calls compile away.
#pragma once

#include <cstdint>

#include "btrv/core/btcore.h"

struct BtCall {
  BtrvOp op;
  int32_t bias;
  void* data;
  uint32_t* dataLen;
  void* key;
  int32_t keyLen;
  int32_t keyNum;      // sent as it is
  int32_t passed = 0;  // a status that counts as 0 with no bytes moved (none: 0)
};

int32_t btCallTable(BtTable* table, const BtCall& call);
#ifdef KT_ISAMGATE
[[gnu::always_inline]] inline void btTraceOp(const BtDatabase*, int32_t) {}
[[gnu::always_inline]] inline void btTraceTrn(int32_t) {}
#else
// Message 112 with the database's last operation and status; line names
// the call site.
void btTraceOp(const BtDatabase* db, int32_t line);
// Message 113, 114 or 115 without a record.
void btTraceTrn(int32_t message);
#endif
