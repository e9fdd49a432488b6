// Owner names: a file's password.  Never kept in clear: meta "owner" holds
// the access mode (one byte), 16 random bytes of salt and the 32 bytes of
// PBKDF2-HMAC-SHA256 over the name with 10,000 iterations; names are
// compared in constant time.  Access mode 0 asks the owner for every open,
// 1 lets an open without it read; 2 and 3 (encryption) cannot be given to
// files the sqlite3 shell reads.
#pragma once

#include <cstdint>
#include <string>

// The owner name in a buffer: up to its NUL, at most 8 characters; false
// for a longer or empty one.
bool btrOwnerName(const uint8_t* buffer, uint32_t length, std::string& name);
// The meta record of an owner name and access mode.
std::string btrOwnerRecord(const std::string& name, uint8_t mode);
// Whether a name is the one of a record, and the record's access mode.
bool btrOwnerMatches(const std::string& record, const std::string& name);
uint8_t btrOwnerMode(const std::string& record);
// Wipes a name that is no longer needed.
void btrForget(std::string& name);
