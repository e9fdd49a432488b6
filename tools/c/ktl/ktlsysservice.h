// The "system" module's service table and the class test.
//
// The table is the module's interface to extensions and the data
// bindings: eighteen entries in a fixed order, the version (7) first and
// the name ("system") second; the registration stores it in the module
// with message 83.  Entry 7 (attaching an object to an external object)
// answers null until external objects exist.
#pragma once

#include <cstdint>

inline constexpr int32_t kSystemServicesVersion = 7;
inline constexpr int kSystemServiceCount = 18;

// The table's entries in their order (extensions see plain function
// pointers).
enum KtlSystemService {
  kSvcVersion = 0,
  kSvcName = 1,
  kSvcPrint = 2,
  kSvcValText = 3,
  kSvcMacroDirs = 4,
  kSvcZero = 5,
  kSvcIsRefVar = 6,
  kSvcAttachExternal = 7,
  kSvcGetParmOuter = 8,
  kSvcIsOutParmOuter = 9,
  kSvcParmCountOuter = 10,
  kSvcSetParmOuter = 11,
  kSvcSetParmValOuter = 12,
  kSvcIsObjOfClass = 13,
  kSvcFindGlobal = 14,
  kSvcRaise = 15,
  kSvcBtrvSlot = 16,
  kSvcSetErrorExtra = 17,
};

void* const* ktlSystemServices();

// TRUE when the object answers message 115 with the name with 0, when its
// class name is the name (any case), or when a global class of that name
// exists and the object is of it or of a class derived from it.
int ktlIsObjOfClass(const char* className, void* object);
