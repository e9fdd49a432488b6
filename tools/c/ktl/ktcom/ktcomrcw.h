// The script side's gateway to KTCOM and the built-in module "RCW".
//
// ktcomThreadRcw answers the calling thread's RCW.  The host is asked for
// its KTCOM environment (message 144, then 121 with a zeroed two-word
// record: the environment, the host's RCW host object); a null
// environment means no KTCOM, and the answer is null.  Without an RCW
// every built-in of "RCW" raises runtime error 42 "KTCOM not supported",
// PrintObject, GetObjProps and GetObjMethods before they look at their
// arguments.
//
// With an environment the RCW (class "TKtlWrpHost", interfaces 1 and 102;
// slot 5 wraps, slot 6 unwraps, 9 and 10 add and remove a wrapper in its
// list, 11 and 12 build a block from the current call and copy its
// by-reference elements back, 13 is 22, 23 its deleting destructor) is
// made once per thread, registers its
// clear callback from version 13 on, and ends with the module "RCW"
// (remote stubs cleared).  A KTCOM object becomes one wrapper script
// object per RCW, named "RCW\" + its class (its class test takes the
// script class of that name and its bases); its members are reached by
// name (idOfName, "_callHost" is -10) or id, each access between the
// application lock's enter and leave: put (flags 4, the value as element
// 0), get (3) and call (1; -11 asks interface 21), the current call's
// parameters from index 1 as elements 1 on, by-reference parameters
// (flags 0x2400, 16-bit with 0x4000) copied back.  A failure records its
// code (ktcomSetError) and answers -1.  CreateObject asks environment slot
// 19 (kind 6, extra -6; remote when its where parameter is FALSE and host
// message 45 reports a terminal, else local) and raises 56 with the class
// name ("KTCOM class" for none); the host's class "TRcwHost" gets element
// 0: in process the host's handler record (message 87) as a host object,
// remotely the word of flags 1 (message 76), 2 (48) and 4 (138); PrintObject, GetObjProps and GetObjMethods read the
// object's metadata (mask 4095) and raise 42 with their names for an
// object that is no wrapper.  ReadByte and WriteByte move one byte
// through a wrapped IKtStream; CreateMarkObj writes its parameters in the
// typed stream form into a new "$KTMK" object (kind 26) and ReadMarkObj
// reads them back from its interface 26 into its parameters from 1 on.
// Values cross by their KtArgType; a PROCREF or METHODREF goes as its
// procedure stub (ktcomproc.h, one per procedure while it lives).
// AddClearHandler keeps a procedure's stub, called with the word of the
// environment's clear notice (one-shot handlers once); RemClearHandler
// drops it.  When the RCW ends every stub is cut off from the script side.
// An array goes as a nested block and comes back as a new TArray.  A
// script class instance or native class instance goes as its wrapper stub
// (ktcomwrap.h, one per object while it lives) and comes back as itself.
// ShowKTCOMError shows a TKtComErr (ktcomerr.h); channels are the host's.
//
// The module also registers the script classes TStream (ktlstream.h) and
// TKtComErr.
//
// The module's provider table (message 84 finds it by the tag "rcw"):
// the version 3, the tag, ktcomSetError, ktcomRaise with error 42, the
// interpreter's runtime error moved into the KTCOM error information (its
// code), a TKtComErr from an outside error object, the making of an event
// sink for the calling thread's state (sinkCreate: null without an
// environment) and its ending (sinkDelete), and whether a script object
// is a KTCOM wrapper (1 or 0).
//
// ktcomRcwModule makes the internal module "RCW" for the state once
// (answering the existing one after) and registers its built-ins with
// their declared results (OBJECT, BOOL or none).
#pragma once

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

inline constexpr int kMsgKtcomPrepare = 144;
inline constexpr int32_t kErrKtcom = 42;

struct KtlRcwHostTable {
  int32_t (*version)();
  const char* (*tag)(const char* name);
  void (*setError)(int32_t code);
  int32_t (*raise)(const char* text, int32_t code);
  int32_t (*transferError)();
  void* (*errorObject)(IKtObj* error);
  void* (*sinkCreate)(void* handler, const char* name);
  void (*sinkDelete)(void* sink);
  int32_t (*isWrapper)(void* script);
};

IRCW* ktcomThreadRcw();
// The KTCOM object of a KTCOM wrapper script object, else null (not
// counted).
IKtObj* ktcomUnwrapObj(void* script);
// 0 for a script object that is no KTCOM wrapper, 2 when the wrapped
// object is itself a script object's KTCOM side (interface 103), else 4.
int32_t ktcomObjKind(void* script);
ScriptModule* ktcomRcwModule(ScriptThreadState* state);

// The parts of "RCW" kept by the host: ktcomRcwExtras registers its
// classes while the module is made (nothing by default), GetNamedChanel
// calls ktcomNamedChanel ("KTCOM not supported" by default), and
// ktcomChannelOf gives the channel of a channel object, connecting it
// first, and tells whether the object is one (null and false by default).
// CreateObject makes its object over the channel of a channel object given
// as its where-parameter.
extern void (*ktcomRcwExtras)();
extern void (*ktcomNamedChanel)();
extern IKtObj* (*ktcomChannelOf)(void* script, bool* isChannel);
