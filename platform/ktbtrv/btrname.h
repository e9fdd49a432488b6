// File names as open and create receive them in the key buffer.
//
// The name is read to its NUL; enclosing double quotes and a "btrv:" prefix
// (in any case) are dropped and '\' is taken as '/'.  An existing file is
// found by its exact name first, then by a name in the same directory that
// differs only in case; a path is never lower-cased.
#pragma once

#include <cstdint>
#include <string>

// The name in a key buffer; "" when there is none (no buffer, no NUL
// within the longest path, nothing left after the prefix).
std::string btrNameOf(const uint8_t* key);
// The file a name stands for: itself when it exists, else a name of the
// same directory equal to it but for case, else the name unchanged.
std::string btrFindFile(const std::string& name);
// A name as the client means it: a relative name under the client's base
// folder when it has one, else the name itself.
std::string btrInBase(const std::string& base, const std::string& name);
