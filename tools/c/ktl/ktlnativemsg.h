// Type information of native classes computed from a static member table:
// the answers to object messages 100 (counts), 102 (property by index),
// 104 (method, then getter and setter entries, by index) and 105 (member
// by id).  P is the number of property rows, M of method rows; a method's
// id seen from outside is its row's id plus P (negative ids stay as they
// are).
#pragma once

#include <cstdint>

struct NativeMemberRow {
  const char* name;
  int32_t id;
  uint8_t valueType;
  uint8_t flags;  // bit 0: read-only (a property without setter)
  uint8_t offset;
  intptr_t extra;
};

struct NativeMemberGroup {
  int32_t rows;
  const NativeMemberRow* row;
};

struct NativeMemberTable {
  int32_t propertyGroups;
  const NativeMemberGroup* properties;
  int32_t methodGroups;
  const NativeMemberGroup* methods;
};

// 0 when answered, -1 otherwise; record is KtlMemberCounts for 100 and
// KtlMemberInfo (index or id set by the sender) for the others.
int32_t ktlNativeClassMsg(const NativeMemberTable* table, int32_t message, void* record);
// Kind 1 (property): the index; kind 0 (method): P + index; else -1.
int32_t ktlNativeMemberId(const NativeMemberTable* table, int32_t index, int32_t kind);
// 2 for a negative id, 1 for a property id, 0 for a method id (index
// without P), -1 otherwise.
int32_t ktlNativeMemberKind(const NativeMemberTable* table, int32_t id, int32_t* index);
