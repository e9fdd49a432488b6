// Procedure stubs (TDispProcImpl, "TDispProc"): the KTCOM objects through
// which KTCOM calls a script procedure (PROCREF) or method (METHODREF),
// as callbacks and clear handlers do.
//
// A stub keeps a copy of the procedure cell, the interpreter state it was
// made in and its RCW (counted; the stub is in the RCW's procedure list,
// slots 19 and 20).  Its IDispObj invoke (any member id) converts the
// block's elements 1 on into argument cells (IRCW slot 22), calls the
// procedure under the stub's state, copies the result and the
// by-reference arguments back (slot 14) and frees the cells (slot 15); a
// runtime error of the call is written into the KTCOM error information
// and answered with 1.  idOfName and metaInfo answer 3.  Once detached
// (the RCW cut the script side off) invoke answers -1 and the interpreter
// is not touched.
#pragma once

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

// A new stub (one reference to its IDispObj), or null for a cell that is
// no PROCREF or METHODREF.
IDispObj* ktcomProcStubNew(IRCW* rcw, ScriptThreadState* state, const ScriptValue* procedure);
// Whether the stub stands for the same procedure (the same symbol, or
// the same object and method).
bool ktcomProcStubIs(IKtObj* stub, const ScriptValue* procedure);
// Cuts the stub off from the script side: the procedure goes (under its
// state), the stub leaves the RCW's list and releases it.
void ktcomProcStubDetach(IKtObj* stub);
