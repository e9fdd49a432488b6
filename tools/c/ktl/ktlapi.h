// The callback table of extension libraries.
//
// ktlApiTable answers the one process-wide table: 227 function pointers
// (slots 0 to 226) followed by a null.  Its slot order is a fixed contract
// with every extension.  Slot functions use plain C types: type codes int,
// names const char*, native procedures void (*)(void), the interpreter's
// records by pointer; an out name is a buffer of kKtlApiNameSize bytes,
// and a name that does not fit answers 0 without writing.  The record-
// access slots (31-78, 110, 139, 189, 190, 192-195) are the functions of
// the record-access API as they are.  Slot 152 answers the interface
// version 318; 15 to 22 take the code page of the state's ANSI-source
// switch (1 when set, else 0).
//
// Slots the host fills (111-138, 140-148, 197-199, 217) and slots whose
// functions are not part of the interpreter yet hold a stub answering 0, so
// an extension never calls through a null.  ktlApiSetSlot puts a function
// in a slot (null puts the slot's first content back); the table keeps its address, so a
// library sees the current contents on every call.
#pragma once

#include <cstdint>

inline constexpr int kKtlApiSlots = 227;
inline constexpr int32_t kKtlApiVersion = 318;
inline constexpr int kKtlApiNameSize = 260;

void* const* ktlApiTable();
void ktlApiSetSlot(int slot, void* function);
// The stub of an empty slot: answers 0, whatever it is given.
intptr_t ktlApiStub();
