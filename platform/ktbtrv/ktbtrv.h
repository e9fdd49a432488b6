// The record manager's call interface: the two entry points a requester
// library exports by these names.
//
// BTRCALL serves the default client of the calling process; BTRCALLID the
// client named by the 16 bytes of clientId.  op is the operation (with a
// lock bias of 100 to 400 or a modifier of 500 or 1000 added), pos the
// 128-byte position block of the open file, data and *dataLen the data
// buffer and its length (written back by every operation), key and keyLen
// the key buffer and its length, keyNum the key number or the open mode.
// For open and create the key buffer holds the file name, read up to its
// terminator.  The result is the operation's status, 0 for success.
#pragma once

#include <cstdint>

extern "C" {

int16_t BTRCALL(uint16_t op, void* pos, void* data, uint32_t* dataLen, void* key, uint8_t keyLen,
                int8_t keyNum);
int16_t BTRCALLID(uint16_t op, void* pos, void* data, uint32_t* dataLen, void* key, uint8_t keyLen,
                  int8_t keyNum, const uint8_t clientId[16]);

typedef int16_t (*BtrCallFn)(uint16_t op, void* pos, void* data, uint32_t* dataLen, void* key,
                             uint8_t keyLen, int8_t keyNum);
typedef int16_t (*BtrCallIdFn)(uint16_t op, void* pos, void* data, uint32_t* dataLen, void* key,
                               uint8_t keyLen, int8_t keyNum, const uint8_t clientId[16]);
}
