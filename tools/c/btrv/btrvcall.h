// The one gate to the record manager, and the pool of client slots.
//
// Every record-manager operation ends in btrvCall or btrvCallEx.  The gate
// binds the requester library on first use, makes the names of files to be
// opened or created full paths, attaches the identifier of a client slot,
// lets a pre-call hook answer instead of the record manager, calls the
// requester and tells a post-call hook the outcome.
//
// Requester: "libktbtrv.so", found like every module loaded by name;
// KT_BTRV_REQUESTER names another (a path when it holds '/').  Its two entry
// points BTRCALL and BTRCALLID are looked up together; when the library or
// either entry is missing the call answers 20 and the next call tries
// again.  A stop (25) before the first binding answers 0 and loads nothing.
// Once bound the requester stays for the life of the process.
//
// Open (0) and create (14): a name that does not begin with "btrv:" (any
// case) goes as its full path, in double quotes when it holds a blank, with
// its terminator; the key length is the name's length with quotes and
// terminator, at most 255 (the requester reads these names up to their
// terminator).  A full path that does not fit PATH_MAX answers 11 without a
// call.  Every other key length goes as it is, at most 255.
//
// Slots: 0 is the default client (no identifier); 1 to 1024 an allocated
// slot, whose BtrvClientId goes with the call; btrvCallEx alone takes
// 0xFFFE for an identifier record of the caller's own.  Any other slot, and
// one that is not allocated, answers -14 before either hook runs.  The slot
// map is read and written under the call lock (btrvcalllock.h), which must
// hold a reference; no lock is held while the requester runs, except while
// btrvFreeClient and btrvStopAllClients stop their clients.
//
// Hooks see the key buffer and length the requester would see, the
// caller's data-length pointer and the identifier (null for the default
// client).  A pre-call answer of -8 means the hook did the operation: the
// gate answers 0; any other non-zero answer is the status, and neither the
// requester nor the post-call hook is called.  The pseudo-operation -2 (the
// file layer's note of a new position block) reaches the pre-call hook only
// and answers 0.  The caller's data length takes what the requester wrote
// whatever the status.  Hooks are replaced at any time from any thread.
// isamgate (KT_ISAMGATE) has no hooks: every call goes straight to the
// requester.
#pragma once

#include <cstdint>

typedef int32_t BtrvOp;

// The record manager's operation codes this layer sends by name.
inline constexpr BtrvOp kBtrvOpOpen = 0;
inline constexpr BtrvOp kBtrvOpClose = 1;
inline constexpr BtrvOp kBtrvOpInsert = 2;
inline constexpr BtrvOp kBtrvOpUpdate = 3;
inline constexpr BtrvOp kBtrvOpDelete = 4;
inline constexpr BtrvOp kBtrvOpCreate = 14;
inline constexpr BtrvOp kBtrvOpStat = 15;
inline constexpr BtrvOp kBtrvOpBegin = 19;
inline constexpr BtrvOp kBtrvOpEnd = 20;
inline constexpr BtrvOp kBtrvOpAbort = 21;
inline constexpr BtrvOp kBtrvOpGetPosition = 22;
inline constexpr BtrvOp kBtrvOpGetDirect = 23;
inline constexpr BtrvOp kBtrvOpStop = 25;
inline constexpr BtrvOp kBtrvOpUnlock = 27;
inline constexpr BtrvOp kBtrvOpSetOwner = 29;
inline constexpr BtrvOp kBtrvOpUpdateChunk = 53;
inline constexpr BtrvOp kBtrvOpConcurrentBegin = 1019;
inline constexpr BtrvOp kBtrvOpNotePosition = -2;

inline constexpr uint16_t kBtrvDefaultClient = 0;
inline constexpr uint16_t kBtrvMaxClients = 1024;
inline constexpr uint16_t kBtrvOwnClientId = 0xFFFE;
inline constexpr uint16_t kBtrvNoClient = 0xFFFF;

// The identifier of a client slot: twelve zero bytes, "bb", and the slot
// number minus 1, little-endian.
struct BtrvClientId {
  uint8_t zero[12];
  uint8_t marker[2];
  uint8_t number[2];
};
static_assert(sizeof(BtrvClientId) == 16);

typedef int32_t (*BtrvPreHook)(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key,
                               int32_t keyLen, int32_t keyNum, const BtrvClientId* id);
typedef int32_t (*BtrvPostHook)(int32_t status, BtrvOp op, void* pos, void* data, uint32_t* dataLen,
                                void* key, int32_t keyLen, int32_t keyNum, const BtrvClientId* id);

int32_t btrvCall(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key, int32_t keyLen,
                 int32_t keyNum, uint16_t slot);
// As btrvCall; binds under the call lock; id is read only for slot 0xFFFE
// (null then answers -15).
int32_t btrvCallEx(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key, int32_t keyLen,
                   int32_t keyNum, uint16_t slot, const BtrvClientId* id);

#ifndef KT_ISAMGATE
// Install a hook (null removes it); answer the one before.
BtrvPreHook btrvSetPreHook(BtrvPreHook hook);
BtrvPostHook btrvSetPostHook(BtrvPostHook hook);
#endif

// Fills the slot's identifier (all zero for slot 0): 0, or -14 for a slot
// that is not allocated, -15 for a null record.
int32_t btrvMakeClientId(BtrvClientId* id, uint16_t slot);
// 0 for slot 0, 0x62620000 + slot - 1 for an allocated slot, else -2.
int32_t btrvClientIdOf(uint16_t slot);
// The lowest free slot, code 0; 0xFFFF and code -16 when all are taken.  A
// null name answers slot 0 with code 0 and takes nothing.  code may be null.
uint16_t btrvAllocClient(const char* name, int32_t* code);
// Stops the client (slot 0: the default client) and frees its slot;
// answers the stop's status, or -14 for a slot that is not allocated.
int32_t btrvFreeClient(uint16_t slot);
// Stops and frees every allocated slot from 1024 down, then stops the
// default client; statuses are not looked at.
void btrvStopAllClients();
