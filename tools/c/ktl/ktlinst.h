// Interpreter instances: a thread state of its own, the modules loaded
// into it and a chain of message handlers, reached by a host through the
// function tables of ktlGetInstApi.
//
// Every entry takes the instance interface first, makes the instance's
// state current for the call and switches back; a null instance answers
// 0, false or null (slot 23: -1).  Run states: 1 created, 2 started
// (modules may be loaded), 3 initialised (the module bodies have run, the
// run is open).  Initialising (instance slots 3 and 19) begins a run and
// runs the bodies of the modules loaded without finishing it; de-
// initialising (slot 4, a failed initialisation, a stop in run state 3)
// finishes the run with its ordered shutdown and ends it.
//
// Starting an instance: 98 to its handler (nonzero refuses), 183 with
// the trace options, ktlInitState (17, 24, 111, 76, 157, 138, 151, 156,
// then 41 and the start-up modules: "system", 47, 11 with the chain root,
// "autoinc" when one is on the macro path, 71, 104 for the instance's own
// module), then 180 with the setting word and 184 with a byte preset to 1
// that sets the numbers' portable-decimal mode.  A failed start tells 99.
// Stopping: 18, every module released, 156 with flag 0 when the host took
// the subscription, 25.
//
// The instance's own message codes: 8 gets a print routine (through 82)
// when the chain left none, 50 destroys the instance after its handlers,
// 89 and 104 get the instance's name in word 0 first, 126 answers the
// instance interface in word 0 and 1.
#pragma once

#include <cstdint>

#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"

inline constexpr int kMsgInstanceCache = 94;
inline constexpr int kMsgInstanceCreated = 89;
inline constexpr int kMsgInstanceName = 104;
inline constexpr int kMsgInstanceInterface = 126;
inline constexpr int kMsgHandlerRemoved = 93;
inline constexpr int kMsgDefaultPrint = 82;

inline constexpr int32_t kRunCreated = 1;
inline constexpr int32_t kRunStarted = 2;
inline constexpr int32_t kRunInitialised = 3;
inline constexpr int kInstNameMax = 31;

// The interface part of an instance: what hosts hold.
struct tagTKTLInstance {
  const struct KtlInstTable* table;
};
struct tagKTLCache {
  const struct KtlCacheTable* table;
};

// The host record given at creation: callback (message 94 asks it for an
// instance cache) and its data.
struct KtlInstHost {
  int (*callback)(void* data, int code, void* message);
  void* data;
};
// Makes the message handler of a new non-shared instance.
using KtlHandlerFactory = tagTKTLMsgHandler* (*)(void* argument, tagTKTLInstance* instance);

struct KtlInstTable {
  int (*loadModule)(tagTKTLInstance*, const char* name);                                // 0
  int (*keepModule)(tagTKTLInstance*, const char* name, int hidden);                    // 1
  int (*unloadLast)(tagTKTLInstance*);                                                  // 2
  int (*init)(tagTKTLInstance*);                                                        // 3
  int (*done)(tagTKTLInstance*);                                                        // 4
  int32_t (*runState)(tagTKTLInstance*);                                                // 5
  ScriptSymbol* (*findSymbol)(tagTKTLInstance*, const char* module, const char* name);  // 6
  int (*symAccess)(tagTKTLInstance*, ScriptSymbol* symbol, int32_t op, ScriptValue* cells,
                   int32_t count, ScriptValue* cell);                   // 7
  int32_t (*errorCount)(tagTKTLInstance*);                              // 8
  ScriptErrItem* (*errorAt)(tagTKTLInstance*, int32_t index);           // 9
  int (*isLoaded)(tagTKTLInstance*, const char* name);                  // 10
  int (*addHandler)(tagTKTLInstance*, tagTKTLMsgHandler* node);         // 11
  int (*removeHandler)(tagTKTLInstance*, tagTKTLMsgHandler* node);      // 12
  int (*filesCurrent)(tagTKTLInstance*);                                // 13
  int (*sendMessage)(tagTKTLInstance*, int code, void* data);           // 14
  const char* (*name)(tagTKTLInstance*);                                // 15
  ScriptThreadState* (*state)(tagTKTLInstance*);                        // 16
  int (*version)(tagTKTLInstance*, uint16_t* out);                      // 17
  int (*runTo)(tagTKTLInstance*, const char* module);                   // 18
  int (*initOnDemand)(tagTKTLInstance*);                                // 19
  int (*keepOnDemand)(tagTKTLInstance*, const char* name, int hidden);  // 20
  int (*doneModule)(tagTKTLInstance*, const char* name);                // 21
  int (*forgetModule)(tagTKTLInstance*, const char* name);              // 22
  int32_t (*showError)(tagTKTLInstance*);                               // 23
};
static_assert(sizeof(KtlInstTable) == 24 * sizeof(void*));

struct KtlCacheTable {
  int (*setEnabled)(tagKTLCache*, int on);                    // 0
  int (*enabled)(tagKTLCache*);                               // 1
  void (*giveAll)(tagKTLCache*);                              // 2
  tagTKTLInstance* (*take)(tagKTLCache*, const char* name);   // 3
  int (*put)(tagKTLCache*, tagTKTLInstance* instance);        // 4
  void (*giveBack)(tagKTLCache*, tagTKTLInstance* instance);  // 5
  void (*drop)(tagKTLCache*, tagTKTLInstance* instance);      // 6
  int (*version)(tagKTLCache*, uint16_t* out);                // 7
  tagTKTLInstance* (*find)(tagKTLCache*, const char* name);   // 8
};
static_assert(sizeof(KtlCacheTable) == 9 * sizeof(void*));

// Value operations, each in the instance's state.
struct KtlValueOps {
  void (*undefine)(tagTKTLInstance*, ScriptValue*);                                 // 0
  void (*clear)(tagTKTLInstance*, ScriptValue*);                                    // 1
  void (*copy)(tagTKTLInstance*, const ScriptValue* from, ScriptValue* to);         // 2
  int (*equal)(tagTKTLInstance*, const ScriptValue* a, const ScriptValue* b);       // 3
  void (*move)(tagTKTLInstance*, ScriptValue* from, ScriptValue* to);               // 4
  void (*set)(tagTKTLInstance*, ScriptValue*, int type, const void* native);        // 5
  int (*version)(uint16_t* out);                                                    // 6
  int (*get)(tagTKTLInstance*, const ScriptValue*, int type, void* native);         // 7
  int (*cast)(tagTKTLInstance*, ScriptValue*, int type);                            // 8
  int (*setAs)(tagTKTLInstance*, ScriptValue*, int target, int type, const void*);  // 9
};
static_assert(sizeof(KtlValueOps) == 10 * sizeof(void*));

struct KtlObjectOps {
  int32_t (*addRef)(void* object);                                        // 0
  int32_t (*release)(void* object);                                       // 1
  int32_t (*memberId)(tagTKTLInstance*, void* object, const char* name);  // 2
  int32_t (*callMember)(tagTKTLInstance*, void* object, int32_t id);      // 3
  int (*version)(uint16_t* out);                                          // 4
};
static_assert(sizeof(KtlObjectOps) == 5 * sizeof(void*));

struct KtlInstApi {
  tagTKTLInstance* (*create)(const char* name, KtlInstHost* host, KtlHandlerFactory factory,
                             void* argument);     // 0
  int32_t (*destroy)(tagTKTLInstance*);           // 1
  tagKTLCache* (*createCache)(int32_t capacity);  // 2
  void (*destroyCache)(tagKTLCache*);             // 3
  const KtlValueOps* values;                      // 4
  const KtlObjectOps* objects;                    // 5
  tagTKTLInstance* (*createShared)(const char* name, KtlInstHost* host,
                                   tagTKTLMsgHandler* handler);  // 6
  int32_t (*destroy2)(tagTKTLInstance*);                         // 7
};
static_assert(sizeof(KtlInstApi) == 8 * sizeof(void*));

const KtlInstApi* ktlGetInstApi();
// The host record of the instance that owns the state, or null.
KtlInstHost* ktlInstanceHost(ScriptThreadState* state);

// Starts and stops the interpreter in the current thread state.
bool ktlInitState(ScriptHostProc hostCallback);
void ktlStopState();
// Begins a run and runs the bodies of the modules loaded, without
// finishing it (the run-completed byte set): false after a failure.
bool ktlRunAllGuarded(ScriptThreadState* state);
// Whether a file has not been modified after the recorded time (seconds);
// a module without a file counts as current.
bool ktlModuleFileCurrent(const char* fileName, int64_t loadTime);
// Sets the standalone flag: 15 when it was set before, else 0.
int ktlSetStandalone(ScriptThreadState* state, uint8_t on);
