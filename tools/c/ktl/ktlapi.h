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

#include <cstddef>
#include <cstdint>

inline constexpr int kKtlApiSlots = 227;
inline constexpr int32_t kKtlApiVersion = 318;
inline constexpr int kKtlApiNameSize = 260;

void* const* ktlApiTable();
void ktlApiSetSlot(int slot, void* function);
// The stub of an empty slot: answers 0, whatever it is given.
intptr_t ktlApiStub();

// Records shared with extension libraries that declare native classes
// (ktlextclass.h): natural 64-bit layouts in the fields' order.
struct ScriptValue;

// A member record; a table of them ends with a record whose name is null.
struct KtlMemberRec {
  const char* name;
  // -1 assigns the id; other values fix it (the special members -3 Init,
  // -7 Destructor, -8 Constructor, -9 Constructor2, -11 finalise, -12
  // second finalise).  In a class with member flags, the layout stores the
  // member's declared flags here.
  int8_t idHint;
  uint8_t kind;  // kMemberMethod, kMemberAccessor, kMemberBase, kMemberData
  // Method: int32_t (*)(void* data, ScriptValue* result); accessor: the
  // getter int32_t (*)(void* data, ScriptValue* out); base: its descriptor.
  void* fn1;
  // Accessor: the setter int32_t (*)(void* data, ScriptValue* value), null
  // for read-only; base in offset mode 2: void* (*)(void* derivedData).
  void* fn2;
  uint8_t valueType;  // data member: its ScriptValType (0 any); base: offset mode
  int32_t offset;     // data member: its value cell's offset in the data
  intptr_t extra;     // reported, never read
  // The id the layout assigns; base: the fixed offset of its data.  In a
  // class with member flags its low byte holds the declared flags until the
  // first layout moves them to idHint.
  int32_t id;
};
static_assert(offsetof(KtlMemberRec, idHint) == 8 && offsetof(KtlMemberRec, kind) == 9 &&
                  offsetof(KtlMemberRec, fn1) == 16 && offsetof(KtlMemberRec, fn2) == 24 &&
                  offsetof(KtlMemberRec, valueType) == 32 && offsetof(KtlMemberRec, offset) == 36 &&
                  offsetof(KtlMemberRec, extra) == 40 && offsetof(KtlMemberRec, id) == 48 &&
                  sizeof(KtlMemberRec) == 56,
              "the member record is shared with extensions");
inline constexpr uint8_t kMemberMethod = 0;
inline constexpr uint8_t kMemberAccessor = 2;
inline constexpr uint8_t kMemberBase = 3;
inline constexpr uint8_t kMemberData = 4;

// The record of object messages 102 to 105 (zeroed by the sender, which
// sets the index or the id).
struct KtlMemberInfo {
  int32_t index;
  int32_t id;
  const char* name;
  uint8_t valueType;
  int32_t offset;
  intptr_t extra;
  uint8_t kind;
  uint8_t flags;
  const char* altName;
};
static_assert(offsetof(KtlMemberInfo, id) == 4 && offsetof(KtlMemberInfo, name) == 8 &&
                  offsetof(KtlMemberInfo, valueType) == 16 &&
                  offsetof(KtlMemberInfo, offset) == 20 && offsetof(KtlMemberInfo, extra) == 24 &&
                  offsetof(KtlMemberInfo, kind) == 32 && offsetof(KtlMemberInfo, flags) == 33 &&
                  offsetof(KtlMemberInfo, altName) == 40 && sizeof(KtlMemberInfo) == 48,
              "the member information is shared with extensions");

// The counts record of object message 100.
struct KtlMemberCounts {
  int32_t dataMembers, accessors, getters, setters, methods, dynamic, methodGroup, dataGroup,
      propertyGroup;
};
static_assert(sizeof(KtlMemberCounts) == 36, "nine words");

// A class's provider of members known only at run time; indexes are
// relative to its range.
struct KtlDynamicMembers {
  int32_t (*count)(void* data);
  int32_t (*find)(void* data, const char* name, int32_t* index);  // 0 method, 1 property, -1
  int32_t (*put)(void* data, int32_t index, ScriptValue* value);
  int32_t (*get)(void* data, int32_t index, ScriptValue* out);
  int32_t (*info)(void* data, int32_t message, KtlMemberInfo* record);
};

// The static descriptor of a native class.
struct KtlClassDesc {
  const char* name;
  int32_t dataSize;
  KtlMemberRec* members;
  uint8_t registration;
  uint8_t flagByte;     // slot 10 of its instances
  uint8_t memberFlags;  // records carry flags; the layout is cached
  uint8_t laidOut;
  const KtlDynamicMembers* dynamic;
  int32_t dynamicCount;
  int32_t dynamicBase;
  // The layout's results.
  int32_t dataMembers, accessors, nextProperty, nextMethod, getters, setters, methods,
      dynamicMembers;
};
static_assert(offsetof(KtlClassDesc, registration) == 24 && offsetof(KtlClassDesc, dynamic) == 32 &&
                  offsetof(KtlClassDesc, dynamicCount) == 40 &&
                  offsetof(KtlClassDesc, dataMembers) == 48 && sizeof(KtlClassDesc) == 80,
              "the class descriptor is shared with extensions");
