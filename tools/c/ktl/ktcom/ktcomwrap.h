// Script objects as KTCOM objects: the wrapper stub TKtlWraperImpl
// ("TKtlWraper", interfaces 103 IKtlWraper, 6 and 17 IDispObjEx, 18
// IGetBind, besides the stub ones) and its metadata TMetaInfoKTLImpl
// ("TMetaInfoKTL", interface 13).
//
// The wrapper stub is a dispatch stub (ktcomdisp.h) that does its own
// dispatch; its class information names "TDispStub" as its base.
//
// A wrapper stub keeps its script object, the state it belongs to, its RCW
// and the host's RCW host object counted, and is in the RCW's list (IRCW
// slots 7 and 8) while attached.  Invoke runs under that state and the
// application lock, the error information cleared first: mode 2 with id
// -7 calls "GetJavaClassName"; another non-zero mode goes to the object's
// message 110 when it has a handler; id -10 ("_callHost") calls the global
// procedure named by element 1 (4 when it is no text, 1 with "KTL symbol
// %s not found" when there is none); every other id is the member by its
// kind: a property is read for flags 1 or 2 and written for 4 or 8, a
// method called (a write passes the value as one more argument), anything
// else read or called; other flags answer 4.  A script error is moved into
// the error information and its code answered.  idOfName answers 4 with
// id -1 for a name the object lacks.  A detached stub answers -1.
//
// The metadata counts and lists the members the object reports through
// messages 100, 102, 103 and 104, masks 0x11 properties, 0x100 the
// message-103 members, 0x82 methods and events.
#pragma once

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlstate.h"

// A new wrapper stub over the script object (its IDispObj with one
// reference), or null.
IDispObj* ktcomScriptStubNew(IRCW* rcw, ScriptThreadState* state, void* script, IKtObj* host);
// The script object of a wrapper stub (not counted), null for another
// object or a detached stub.
void* ktcomScriptStubObject(IKtObj* stub);
ScriptThreadState* ktcomScriptStubState(IKtObj* stub);
void ktcomScriptStubDetach(IKtObj* stub);
// A script object's member by its id as KTCOM calls it, over the RCW's
// cells (ktcomwrap's member rule above): 4 for an unknown member or flags
// that neither read nor write, -1 without object or RCW, a script error's
// code moved into the error information, else the block's write-back.
int32_t ktcomInvokeMember(int32_t id, int32_t flags, IKtArgs* args, int32_t mode, IRCW* rcw,
                          void* script);
// The interpreter's current runtime error into the KTCOM error information
// (its line as the text); its code.
int32_t ktcomTransferError(KtComEnv* env);
