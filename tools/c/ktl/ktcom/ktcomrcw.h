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
// ktcomRcwModule makes the internal module "RCW" for the state once
// (answering the existing one after) and registers its built-ins with
// their declared results (OBJECT, BOOL or none).
#pragma once

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

inline constexpr int kMsgKtcomPrepare = 144;
inline constexpr int32_t kErrKtcom = 42;

IRCW* ktcomThreadRcw();
// The KTCOM object of a KTCOM wrapper script object, else null (not
// counted).
IKtObj* ktcomUnwrapObj(void* script);
// 0 for a script object that is no KTCOM wrapper, 2 when the wrapped
// object is itself a script object's KTCOM side (interface 103), else 4.
int32_t ktcomObjKind(void* script);
ScriptModule* ktcomRcwModule(ScriptThreadState* state);
