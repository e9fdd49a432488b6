// The binding to the outside transaction manager ("kttrnmgr.dll") and the
// record layer's resource managers registered with it.
//
// trnMgrLoad: when there is no binding, makes one and loads the library by
// name; a missing library or entry GetTrnMgr, or a null answer, leaves the
// binding without an interface.  trnMgrAttach: true at once when bound;
// else binds only to a library another module of the process has loaded
// already, taking a reference of its own by the library's full path, and
// leaves no binding when that fails.  trnMgrAvailable: true when the
// binding has an interface, taking one from a library loaded meanwhile.
// trnMgrBegin (mode) -> 0 or 37 ("Транзакция уже начата"), trnMgrCommit and
// trnMgrAbort -> 0 or 36: the manager's calls; without a binding, an
// interface or when the call fails they answer the non-zero status.
//
// trnMgrBound, trnMgrInterface (null without one) and trnMgrRelease (frees
// the library's reference and the binding) serve the registration below.
//
// Resource managers: the main one (client 0, a static object) and one per
// client registered, under "BtrieveRscMgr" ("SqlRscMgr" in SQL mode), with
// "_<client>" for a client.  Each begins, commits and aborts on its client
// with the client current, answering 1 for a non-zero status; start and
// stop are the runtime's KTRTLInit and KTRTLDone.
// resMgrRegisterMain: false without a binding, or when the manager knows
// the main name already (nothing added); else lists the main manager and
// answers whether the manager took it (false without an interface).
// resMgrRegister (client): the same for a new manager of the client.
// resMgrUnregister (client): drops the first listed manager of the client.
// resMgrUnregisterAll: drops every listed manager, then the library and the
// binding.  Start and end steps only: none of this is locked.
#pragma once

#include <cstdint>

class TrnMgrInterface;

void trnMgrLoad();
bool trnMgrAttach();
bool trnMgrAvailable();
int32_t trnMgrBegin(int32_t mode);
int32_t trnMgrCommit();
int32_t trnMgrAbort();
bool trnMgrBound();
TrnMgrInterface* trnMgrInterface();
void trnMgrRelease();

bool resMgrRegisterMain();
bool resMgrRegister(uint16_t client);
void resMgrUnregister(uint16_t client);
void resMgrUnregisterAll();
