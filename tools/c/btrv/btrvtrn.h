// Transactions of the file layer, per thread and client slot, and the
// operation handlers told about them.
//
// btrvBeginTransaction (mode, slot): a mode of 1000 or more begins a
// concurrent transaction (1019) whose reads add the rest as the thread's
// lock bias, unless DSBLCNTRN turns concurrent transactions off, when the
// rest goes with a plain begin (19 + rest); a mode below 1000 sends 19 +
// mode.  A begin that fails leaves the thread's flag and lock bias as they
// were.  btrvEndTransaction: an end that fails aborts the transaction and
// answers the end's status.  btrvAbortTransaction: an abort that fails
// leaves the flag set.  Each success writes its transaction line to the
// operation log, sets or clears the thread's in-transaction flag and
// notifies the handlers with (19, 20 or 21, slot); each failure writes an
// operation line.  The ...Tran forms are for the default client.
//
// btrvTrnLockBias (file, op): the lock bias an operation on the file adds
// inside the calling thread's transaction: the thread's lock bias for the
// gets and steps (bases 5 to 13 and 33 to 39), get direct (23), step next
// (24) and 44; 0 for every other operation, outside a transaction and for a
// file opened with a non-zero mode byte.
//
// Operation handlers: entries {callback, client filter, user word} in
// registration order; an entry equal to one there (same callback and user
// word, matching client) is not added again; removal takes the first
// matching entry.  btrvNotifyOp calls every entry whose filter matches the
// client: a filter or client of -1 matches all, else the two are compared
// as 16-bit values.  A notification that a handler starts while one runs
// does nothing.  Register at start-up: the list has no lock.
#pragma once

#include <cstdint>

#include "btrv/btrvcall.h"

struct BtrvFile;

int32_t btrvBeginTransaction(int32_t mode, uint16_t slot);
int32_t btrvBeginTran(int32_t mode);
int32_t btrvEndTransaction(uint16_t slot);
int32_t btrvEndTran();
int32_t btrvAbortTransaction(uint16_t slot);
int32_t btrvAbortTran();

int32_t btrvTrnLockBias(const BtrvFile* file, BtrvOp op);

typedef void (*BtrvOpHandler)(int32_t op, int32_t client, intptr_t user);

// 0, or -1 when memory is short.
int32_t btrvAddOpHandler(BtrvOpHandler handler, int32_t client, intptr_t user);
// 0, or -1 when no entry matches.
int32_t btrvDelOpHandler(BtrvOpHandler handler, int32_t client, intptr_t user);
void btrvNotifyOp(int32_t op, int32_t client);
