// Script class instances: objects of classes declared with CLASS.
//
// A class is laid out once (symbol flag 0x400), its base chain from the
// root: properties take the next index after the base's, a method the slot
// of the base method it overrides (same name) or the next slot; an
// override runs before the method it overrides and reaches it by calling
// the member again (ktlExtObjCallMember).  A class
// derived from an external class starts with that class's property and
// method counts and keeps it as its native base: its instances carry a
// native base object (made with the instance as outer object), reachable
// as "_extObj" (id -10), which gets every member the script class does not
// declare.
//
// Member ids of an instance: the native base's property ids first (0 ..
// native count - 1), then the own properties (.. total - 1); a method's id
// is its slot plus the total, in every by-id slot and out id; the native
// base's own ids seen from outside are shifted by 4000.
//
// A property declared as an object of a class takes only objects of that
// class (error 42 "Bad class type used"), others convert to the declared
// type (error 38); the old value stays on either error.  DESTRUCTOR runs
// once when the last reference goes while a run is active; the state's
// end destroys the instances left without it.
#pragma once

#include <cstdint>

#include "ktl/ktlcall.h"
#include "ktl/ktlobject.h"

struct ScriptModule;
struct ScriptSymbol;
struct ScriptThreadState;

inline constexpr uint32_t kSymLaidOut = 0x400;
inline constexpr int32_t kClassIdNative = -10;
inline constexpr int32_t kClassIdShift = 4000;

// Lays the class out: false for a symbol that is no script class.
bool ktlClassLayout(ScriptSymbol* cls);
// A new instance with one reference, or null (a class that is none, or a
// native base that cannot be made: nothing is left behind).
void* selfInfoCreate(ScriptSymbol* cls);
// The class symbol of a script class instance, else null.
ScriptSymbol* ktlClassOfInstance(void* object);
const ExtObjTable* ktlClassInstanceTable();
// The member of that name in the class or its bases: exact compares with
// the upper-cased name, else without regard to case; private members
// (flag 0x100) only when allowed.
// While the trace options ask for it, a found property is reported with
// host message 178 (option 0x40), a method with 177 (0x20).
inline constexpr int kMsgTraceMethod = 177;
inline constexpr int kMsgTraceProperty = 178;
inline constexpr uint32_t kTraceMethods = 0x20;
inline constexpr uint32_t kTraceProperties = 0x40;
ScriptSymbol* classFindMember(ScriptSymbol* cls, const char* name, bool allowPrivate,
                              bool exactCase);
// The same without the report.
ScriptSymbol* classFindMemberQuiet(ScriptSymbol* cls, const char* name, bool allowPrivate,
                                   bool exactCase);
// Whether the object's class chain holds the class (a script class or an
// external class of a native base).
bool ktlInstanceOfClass(void* object, const ScriptSymbol* cls);

// Calls member slot of a script class instance with the current call
// frame's arguments (argument 0 the object).  A slot runs its chain first:
// the handlers bound to it (table slot 14, the latest first; a handler is a
// procedure and gets the object as its first parameter), then the methods
// of derived classes that override the slot's method, the most derived
// first.  Calling the same member of the object again while an element
// runs (an inherited call) runs the next element and at last the slot's
// method; the chain starts at its head again once the element returns or
// fails.  A slot without method goes to the native base's method of that
// slot.  Raises error 41 when there is none.
void ktlExtObjCallMember(int32_t slot, void* object, ScriptThreadState* state);
// The method a member call sel of the object runs at once when the object
// is a script class instance whose slot of that name holds a method and no
// chain element is due: ktlRunMember runs it as ktlExtObjCallMember would.
// Null for every other call (also while the trace options are on).  The
// slot found is kept in sel for instances of the same class layout.
ScriptSymbol* ktlDirectMethod(void* object, ScriptSelector* sel, ScriptThreadState* state);
// Calls a method of the current method's object with the call's
// arguments: its result on top.
void ktlCallThisMember(ScriptCallDesc* call, ScriptThreadState* state);
// The current method's (or constructor's) object, else null.
void* ktlMethodObject(ScriptThreadState* state);
// Reads or writes property symbol of the current method's object.
void ktlThisPropertyGet(ScriptSymbol* property, ScriptValue* out, ScriptThreadState* state);
void ktlThisPropertyPut(ScriptSymbol* property, ScriptValue* value, ScriptThreadState* state);

// An object of an external class made by a script (creating) or its
// inherited constructor run on the current object: the object's slot 8
// with -3 (creating) or -2, its result on top; a class that cannot be made
// raises error 42 "Class not creatable".
void ktlNewExtObject(ScriptCallDesc* call, bool creating, ScriptThreadState* state);
// A new object of a class (script or external) without arguments into cell.
void ktlNewObjectOf(ScriptSymbol* cls, ScriptValue* cell, ScriptThreadState* state);

// Globals of native modules.  An object global: declared OBJECT, its name
// kept in its case, with the initial value (type, native value as
// ktlValSet takes it) when a type is given; flags replace its flags (plus
// 0x2 with a value).  A class global: of the class named (a script or
// extension class) or the class symbol, made by its converter when the
// module's globals start (by default a new object of the class, error 56
// when there is none).
using KtlGlobalConverter = void (*)(ScriptSymbol* global);
ScriptSymbol* ktlAddObjectGlobal(const char* name, int type, uint32_t flags, const void* value);
ScriptSymbol* ktlAddClassGlobal(const char* name, int type, uint32_t flags, const char* className,
                                ScriptSymbol* classSymbol, KtlGlobalConverter converter);
// The converter of a class global, else null.
KtlGlobalConverter ktlGlobalConverterOf(ScriptSymbol* global);

// An instance counts among its class's module's objects in use, so that
// the module is kept (a zombie) while it lives; a module freed all the
// same is forgotten by its instances first.
void ktlClassInstancesForget(ScriptModule* module);
// Destroys the script class instances left, without finalising.
void ktlClassInstancesFree(ScriptThreadState* state);

// Marks: message 116 stores the code as the instance's mark word and
// passes it on to the OBJECT property cells, last first, then to the
// native base object, unless the word already held it; the previous word.
int32_t ktlInstanceMark(void* object, uint16_t code);
uint16_t ktlInstanceMarkWord(void* object);
int32_t ktlInstanceRefs(void* object);
// The own property cells (the native base's members are not among them)
// and the symbol of cell i.
int32_t ktlInstancePropCount(void* object);
ScriptValue* ktlInstanceProp(void* object, int32_t i, ScriptSymbol** symbol);
// The live script class instances of the current state (null past the
// last).
void* ktlInstanceFirstLive();
void* ktlInstanceNextLive(void* object);
// Their number.
int32_t ktlInstanceLiveCount();
