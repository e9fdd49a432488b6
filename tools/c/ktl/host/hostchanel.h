// The channel classes of the module "RCW": TKtlChanel, a connection to a
// remote KTCOM host (its 28 properties, Connected, Connect, LoadConfig,
// Init), TRcwSite, whose methods hand texts of KTCOM objects to the host
// (OnMessage 26, OnMsgBox 44, OnErrPrint 101, OnTrace 77, OnPrint the
// run's output; each answers 0), and GetNamedChanel.
//
// Connect fills the channel record from the properties (protocol 1, 2, 4
// or 8, another number stored back as 1; server "." when unset; lana and
// port 0, terminal 1 by default; the client's network details only when
// UseClntNetInfo is non-zero) and asks the environment for a named channel
// (Name given, version above 9) or a new one; a failure raises 42 "Create
// channel" with the code.  Protocol, Port and the texts the runtime
// replaced come back.  LoadConfig refills every property but Name from the
// named configuration.  The record is wiped after each call.  Without
// KTCOM each of them raises 42 "KTCOM not supported".
#pragma once

#include "ktl/ktcom/ktcom.h"

// The channel of a TKtlChanel object, connected first when it has none;
// null for other objects (not counted).
IKtObj* chanOfObject(void* script);
// Puts the classes and GetNamedChanel into the module "RCW".
void hostInstallChannels();
