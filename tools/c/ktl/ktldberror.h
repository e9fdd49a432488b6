// TDbError: the native class describing the last database error, with the
// read-only properties Stat, Oper, Table, Message and ExtMessage and the
// method toString ("TDbError: " and the message).
#pragma once

#include <cstdint>

// Registers "TDbError" with the current state (the script databases'
// registration calls it).
void ktlRegisterDbError();
// Makes a new TDbError the Err value of the state's error object; nothing
// when the class is not registered.  Null texts read as empty.
void ktlRecordDbError(int32_t status, int32_t operation, const char* table, const char* message,
                      const char* extMessage);
