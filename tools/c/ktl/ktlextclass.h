// External classes: script classes implemented in native code.
//
// Native code describes a class with a KtlClassDesc and its member records
// (ktlapi.h).  Registration lays the class out once (under lock 1, the base
// class first, its counters continuing), makes a class object in the
// state's class list and answers instances through one ExtObjTable.
//
// Member ids of an instance: properties 0 .. P-1 (data members and accessor
// properties, then the reserved range of a dynamic member provider), methods
// P .. P+M-1 (a method's assigned id plus P, in every by-id slot and out
// id), the special members by their negative ids, extension-object members
// 2000 and up.  Get and put by id look among the properties, call by id
// among the methods.  Names compare without regard to case; the class's own
// records come before its bases'; a name the class does not know goes to the
// dynamic member provider, then to the extension object.
//
// An instance is one block: its header, then the instance data.  Made with
// an outer object, it lives as a part of it: its reference count is the
// outer object's, and the outer object ends it by releasing its own counter
// (slot 18 kind 1).  Constructor2 answering non-zero skips Constructor;
// Constructor answering non-zero means no instance.  At its end, while
// OBJECT cells release, the finalise member runs once and then the
// Destructor, each under a trap.
#pragma once

#include <cstdint>

#include "ktl/ktlapi.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlvalue.h"

struct ScriptThreadState;
struct ScriptSymbol;
struct ExtClassObj;

// The table of class objects: a size word and nine slots.
struct KtlClassTable {
  uint32_t size;
  int32_t (*addRef)(void* cls);   // 1: 0, class objects are not counted
  int32_t (*release)(void* cls);  // 2: 0
  // 3: 1 property, 0 method, -1 absent (1 with id -1 for a dynamic member)
  int32_t (*memberIdByName)(void* cls, const char* name, int32_t* id);
  int32_t (*propertyCount)(void* cls);              // 4
  int32_t (*methodCount)(void* cls);                // 5
  int32_t (*registration)(void* cls);               // 6
  void* (*createInstance)(void* cls, void* outer);  // 7
  const char* (*className)(void* cls);              // 8
  intptr_t* (*symbolWord)(void* cls);               // 9
};

inline constexpr int32_t kExtIdInit = -3;
inline constexpr int32_t kExtIdDestructor = -7;
inline constexpr int32_t kExtIdConstructor = -8;
inline constexpr int32_t kExtIdConstructor2 = -9;
inline constexpr int32_t kExtIdFinalise = -11;
inline constexpr int32_t kExtIdFinalise2 = -12;
inline constexpr int32_t kExtIdBase = 2000;

// Object messages.
inline constexpr int32_t kObjMsgCounts = 100;
inline constexpr int32_t kObjMsgProperty = 102;
inline constexpr int32_t kObjMsgDataMember = 103;
inline constexpr int32_t kObjMsgMethod = 104;
inline constexpr int32_t kObjMsgMemberById = 105;
inline constexpr int32_t kObjMsgQuery = 107;
inline constexpr int32_t kObjMsgFinalise = 109;
inline constexpr int32_t kObjMsgExtension = 110;
inline constexpr int32_t kObjMsgIsScript = 111;
inline constexpr int32_t kObjMsgAttach = 112;
inline constexpr int32_t kObjMsgDetach = 113;
inline constexpr int32_t kObjMsgFinalise2 = 114;
inline constexpr int32_t kObjMsgNotify = 116;
inline constexpr int32_t kObjMsgWord = 117;

// Registration: lays the class out, stores the registration byte and
// enters a new class object in the state's class list (the class object of
// an already registered descriptor is answered as it is).  Null without a
// state or for a base class that cannot be laid out.
ExtClassObj* extClassRegister(KtlClassDesc* desc, uint8_t registration);
// Lays the class out (kept for the tests: registration does it).
bool extClassLayout(KtlClassDesc* desc);
// The class object of that name (any case), or null.
ExtClassObj* extClassFind(const char* name);
// The class object of a registered class object or descriptor, else null.
ExtClassObj* extClassOf(void* word);
// The n-th class registered in the state, or null.
ExtClassObj* extClassAt(int32_t n);
const KtlClassTable* extClassTable();
KtlClassDesc* extClassDesc(ExtClassObj* cls);

// A new instance (reference count 1, or living as a part of outer), or null
// when the class refuses it or memory is short.
void* extInstanceCreate(ExtClassObj* cls, void* outer);
// The instance's data address, or null for an object that is no instance.
void* extInstanceData(void* object);
// Attaches an extension object to an instance (null detaches).
void extObjAttach(void* object, void* extension);

// The self-description of native classes: "$KtlSelfInfo" and a decimal n
// gives the n-th class registered, any other name the class of that name
// (its descriptor, whose first word is the class name), else null.
void* extClassSelfInfo(const char* name);
// The interpreter's provider of native classes: it creates instances by
// class name and answers the self-description.
struct ScriptProvider;
ScriptProvider* extClassAddProvider();

// Registers a native class with the current module and makes it known as
// an extension class (kind 11) of its name; the value is attached to the
// descriptor.  Null, nothing kept, without a current module.
ExtClassObj* ktlCreateObject(KtlClassDesc* desc, uint8_t registration, intptr_t value);
// A new instance of an extension class symbol: through its class object,
// else through the provider that declared it.
void* modSelfInfoEntry(ScriptSymbol* extClass, void* outer);
// The native descriptor of a class symbol: an extension class's, or the
// native base's of a script class; null otherwise.
KtlClassDesc* ktlClassDescriptor(ScriptSymbol* classSymbol);
// Whether an extension class symbol's native class has a member (a static
// one or, with a dynamic member provider, any name).
bool extClassHasMember(ScriptSymbol* extClass, const char* name);
// A module freed: the instances of the classes it registered end (without
// their destructors) and its class objects go, before its library does.
// While such instances live the module counts them as objects in use.
struct ScriptModule;
void extClassesForget(ScriptModule* module);
// Destroys the instances left and frees the class objects of the state.
void extClassesFree(ScriptThreadState* state);

// Helpers on any object, through its ExtObjTable.
int32_t extObjFindId(void* object, const char* name);
int32_t extObjMemberInfo(void* object, int32_t id, int32_t* out);
int32_t extObjLookup(void* object, const char* name, int32_t* out);
// Runs a member in a call frame over the argument cells (the array holds the
// last argument first; argument 0 is the object), under a trap.  Operations
// 1 and 5 get by id into result (cleared first), 2 and 6 put by id from
// result, 3 and 7 get and, when that answers -1, call (answering 2), 0, 4
// and the others up to 7 call with the return value copied into result;
// above 7 nothing (0).  A runtime error answers -1; an exit or the run's
// end keeps the answer.  With byRef (a byte a cell, bit 0) the cells take
// the frame's argument values back.
int32_t extObjInvoke(void* object, int32_t member, int32_t op, int32_t argc, ScriptValue* args,
                     ScriptValue* result, const uint8_t* byRef);
int32_t extObjCall(void* object, int32_t member, int32_t op, int32_t argc, ScriptValue* args,
                   ScriptValue* result);
// A class object's new instance and its data address (null for others).
void* extObjMember(void* cls, int32_t index, void** data);
// The instance behind the object when a class of that name is in its
// chain, with that class part's data address; null otherwise.
void* extObjStrucField(const char* className, void* object, void** data);
// The same by the class's descriptor: that class part's data, else null.
void* extObjClassData(const KtlClassDesc* desc, void* object);
// The object's native structure (slot 18 kind 1), else the object.
void* extObjNative(void* object);
// Slot 18 kind 0 of the object, or null.
void* extObjNativeClass(void* object);
// Runs the Init member (-3) of an instance with a pointer to the word.
int32_t extObjInit(void* object, void* word);
