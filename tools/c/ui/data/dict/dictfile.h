// What the selection dictionaries share: their files in the tools folder,
// and the list keys they leave out.
//
// dictOpenFile (file, name, mode, bufLen, keyLen) -> the open's status: 0
// at once when *file is open; else the name in the tools folder (".dbt"
// added when it has no dot) opened on key 0; a name that does not fit a
// path answers 11.
// dictDropsKey (key): F8 and F9, which no dictionary list passes on.
#pragma once

#include <cstdint>

struct BtrvFile;

inline constexpr int kDictKeyF8 = 322;
inline constexpr int kDictKeyF9 = 323;
inline constexpr int kDictChosen = -13;

int32_t dictOpenFile(BtrvFile** file, const char* name, int32_t mode, uint32_t bufLen,
                     uint32_t keyLen);
inline bool dictDropsKey(int key) { return key == kDictKeyF8 || key == kDictKeyF9; }
