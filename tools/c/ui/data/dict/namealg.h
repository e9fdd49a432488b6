// The algorithm names "namealg" of the tools folder and their pick list
// "L_NMALG".
//
// Record (49 bytes used of a 57-byte buffer): the group (i16), the number
// (i16), the name (41 bytes), the width of the name column and the height
// of the pick list (i16 each; the group's first record gives them).  Key
// 0 is (group, number), unique; the key buffer has 4 bytes.  The file goes
// into the process-wide namealgFile; it is never created here.
//
// namealgOpen (mode) -> the open's status, 0 when it is open already.
// namealgSetFilter (key, group): the key path and a range that holds the
// group's records on key 0.
// namealgGetName (group, number) -> the name, in one process-wide buffer,
// empty when there is none; a closed file is opened read-only for it and
// closed again.
// algDict (group, default, name, x, y) -> the chosen number, else the
// default (also for a group without records or a file that cannot be
// opened, shown with "Алгоритмы"): the pick list at (x, y) (a place off
// the screen becomes column 25, row 6) as wide as the group's first
// record says (a width from 1 to the screen's width less 2; else the
// resource's) and as high; name (41 bytes) gets the chosen name.
#pragma once

#include <cstddef>
#include <cstdint>

struct BtrvFile;

#pragma pack(push, 1)
struct NameAlgRecord {
  int16_t group;
  int16_t number;
  char name[41];
  int16_t width;
  int16_t height;
};
#pragma pack(pop)
static_assert(sizeof(NameAlgRecord) == 49 && offsetof(NameAlgRecord, width) == 45);

inline constexpr uint32_t kNameAlgBuffer = 57;

extern BtrvFile* namealgFile;

int32_t namealgOpen(int32_t mode);
void namealgSetFilter(int32_t key, int32_t group);
const char* namealgGetName(int32_t group, int32_t number);
int32_t algDict(int32_t group, int32_t defaultNumber, char* name, int x, int y);
