// Record structures from outside a dictionary: from the host's structure
// libraries (".lbr") and from script arrays that describe fields.  The
// structures belong to the thread's structure database (the bindings'
// database without a dictionary) and join its structure list.
//
// lbrOpen (name, out status): the name ('\' as '/') along the thread's
// library path with ".lbr"; when it is not there, host message 127 asks
// for the host's library path (word 7 set) and the search is repeated
// there.  The full path keeps its case; a library opened under exactly that
// name gives its handle, otherwise host message 66 {name, handle, status
// -1} opens it: a handle adds it to the thread's list, without one the
// status is the record's.  lbrHandle (name or null): the structure
// database first, then lbrOpen, or without a name the default library
// (the state's structure-library setting, else the process-wide default
// of lbrSetDefault), opened once and kept; no library raises runtime error
// 51 with the name and the status ("" and 0 when there is no database or
// no name).  lbrCloseAll sends 67 {name, handle} per library and empties
// the list; lbrReset also forgets the default library.
//
// strucFromLibrary (library, name): a structure of that name in the
// structure database gains a reference; otherwise host message 166
// {name, library, status -1, field list} is asked (a nonzero answer: the
// list's entries carry decimals), else 68 with the same record; a nonzero
// status gives null.  The structure is one allocation (fields, names,
// views), found by name, and remembers its library; 167 (after 166) or 69
// tells the host to free its list.
//
// strucInstanceInfo (cell, out): for a record variable (a structure
// reference) its structure, record length, buffer (bound first), library
// and structure name; false for any other cell.  A structure that cannot
// be had raises as the variable's own use does.
//
// strucFromArray (array, name, reuse): five elements per field (name;
// value type, INTEGER by default; length; decimals, 4 by default; -1 for
// a blank field or a display width), field types and lengths as the
// table in the source says, offsets running.  With reuse a structure of
// that name is taken when there is one, and the new one is found by name;
// without it every call makes a new structure no name finds.
#pragma once

#include <cstdint>
#include <string>

#include "lists/ringlist.h"

struct BtStruct;

inline constexpr int32_t kMsgLbrOpen = 66;
inline constexpr int32_t kMsgLbrClose = 67;
inline constexpr int32_t kMsgLbrStruct = 68;
inline constexpr int32_t kMsgLbrFreeList = 69;
inline constexpr int32_t kMsgLbrPath = 127;
inline constexpr int32_t kMsgLbrStructDec = 166;
inline constexpr int32_t kMsgLbrFreeListDec = 167;
inline constexpr size_t kLbrFieldNameMax = 63;

struct LbrOpenReq {
  const char* name;
  intptr_t handle;
  int32_t status;
};

struct LbrCloseReq {
  const char* name;
  intptr_t handle;
};

// The record of 127: the seven host settings, the ask word and the path.
struct LbrPathReq {
  const char* settings[7];
  intptr_t ask;
  const char* path;
};

// A field of the host's list: after 68 without decimals, after 166 with.
struct LbrField {
  RingLink link;
  int32_t type;
  int32_t length;
  int32_t offset;
  char name[kLbrFieldNameMax + 1];
};
struct LbrFieldDec {
  RingLink link;
  int32_t type;
  int32_t length;
  int32_t offset;
  int16_t decimals;
  char name[kLbrFieldNameMax + 1];
};

struct LbrStructReq {
  const char* name;
  intptr_t library;
  int32_t status;
  RingList fields;
};

intptr_t lbrOpen(const char* name, int32_t* status);
intptr_t lbrHandle(const char* name);
void lbrCloseAll();
void lbrReset();
std::string lbrSetDefault(const char* name);

BtStruct* strucFromLibrary(intptr_t library, const char* name);
BtStruct* strucFromArray(void* array, const char* name, bool reuse);

struct ScriptValue;
struct StrucInstanceInfo {
  BtStruct* structure;
  int32_t length;
  void* buffer;
  intptr_t library;
  const char* name;
};
bool strucInstanceInfo(const ScriptValue* cell, StrucInstanceInfo* out);

void* strucGetUiLink(const BtStruct* s);
void strucSetUiLink(BtStruct* s, void* object);
void strucFreeMem(void* block);
