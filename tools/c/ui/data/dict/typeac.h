// The type dictionary "typeac" of the tools folder: the subsystems (types)
// of a group, one letter each, with the lists that choose and edit sets
// of them and the subsystem monitor.
//
// Record (82 bytes): the group (i16), the type letter and the name (79
// bytes).  Key 0 is (group, letter), unique; key 1 starts with the group
// and orders a group's types by the first 18 bytes of their names.  The
// file is opened with an 82-byte buffer and a 20-byte key into the
// process-wide typeacFile; it is never created here.
//
// typeacOpen (mode) -> the open's status, 0 when it is open already.
// typeacSetFilter (key, group): the key path, and a range that holds the
// group's records on key 1.  typeacSetLetters (letters, inverse): the
// record filter of a letter set (a zero-terminated text of letters): null
// removes it, an empty set passes nothing; inverse passes the letters not
// in the set instead.
// typeacRead (group, letter, out) -> status: the type by key 0 (the file
// opened when closed), nothing shown; out may be null.  operTypeGet: the
// same, failures but a missing type (4) shown with "Меню типов".
//
// The lists are the browser "L_TYPEAC" of the tools resource library
// (letter and name) over the file restricted to the group on key 1 and the
// letter set; F8 and F9 do nothing.
// operTypeMenu (group, letters, maxLength, x, y, height): the set edited
// in place.  The main list at (x, y) shows the set; Ins opens the
// addition list "Ввод" (5 columns left, 1 row down) of the types not in
// the set, where Enter appends the type's letter while the set is shorter
// than maxLength and beeps once otherwise; Del opens the removal list
// "Удаление" (5 right, 1 down), where Enter takes the letter out.
// operTypePick (group, letters, x, y, height, out) -> browsePickRecord's
// answer: 0 chosen (out gets the record), 1 not; a height outside 1..21
// keeps the resource's.  operTypeView (group, letters, x, y, height): the
// list shown (Esc leaves).
// operSubsystemMonitor (group, letters, x, y, height, out) -> 0 with the
// chosen type in out (read again by key 0), -1 otherwise: at most 32
// types of the group in the array list "L_MON2"; height -1 takes the
// count limited to 2..20; no type to show tells "Для Вас не задано
// доступных модулей".  Enter chooses, Esc leaves.
#pragma once

#include <cstddef>
#include <cstdint>

struct BtrvFile;

#pragma pack(push, 1)
struct TypeRecord {
  int16_t group;
  char letter;
  char name[79];
};
#pragma pack(pop)
static_assert(sizeof(TypeRecord) == 82 && offsetof(TypeRecord, name) == 3);

inline constexpr uint32_t kTypeacKeyLen = 20;
inline constexpr int kTypeacMonitorMax = 32;

extern BtrvFile* typeacFile;

int32_t typeacOpen(int32_t mode);
void typeacSetFilter(int32_t key, int32_t group);
void typeacSetLetters(const char* letters, bool inverse);

int32_t typeacRead(int32_t group, char letter, TypeRecord* out);
int32_t operTypeGet(int32_t group, char letter, TypeRecord* out);
void operTypeMenu(int32_t group, char* letters, int maxLength, int x, int y, int height);
int operTypePick(int32_t group, const char* letters, int x, int y, int height, TypeRecord* out);
void operTypeView(int32_t group, const char* letters, int x, int y, int height);
int operSubsystemMonitor(int32_t group, const char* letters, int x, int y, int height,
                         TypeRecord* out);
