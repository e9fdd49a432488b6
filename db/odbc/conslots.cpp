// The "IKTCon" table.
#include "handles.h"
#include "slotguard.h"
#include "slots.h"

namespace {

// The handle is the object's address, cast back without a check, so it must be one that
// KTDCon_Create returned and that has not been freed.
KTDConBase* conOf(KTDHCN__* h) { return reinterpret_cast<KTDConBase*>(h); }

// Common path of the entries that take a connection handle: the operation runs inside ktdGuard
// with the connection's own sink, and returning normally from it means success.
template <class Op>
int32_t onConnection(KTDHCN__* h, Op&& op) {
  KTDConBase* con = conOf(h);
  return ktdGuard(con, con->sink(), [&] {
    op(con);
    return int32_t{KTD_RC_SUCCESS};
  });
}

// Guarded by the environment, as no connection exists yet to report through. *out is written only
// on success, so after a failure the caller must not use it. Connect marks refused entries in
// props.
extern "C" int32_t KTDCon_Create(KTDHEN__* henv, KTDHCN__** out, int32_t count,
                                 tagKTDPROPERTY* props) {
  auto* env = reinterpret_cast<KTDEnvBase*>(henv);
  return ktdGuard(env, env->sink(), [&] {
    KTDConBase* con = env->CreateConnection();
    int32_t rc = ktdSetUpChild(con, [&](KTDConBase* c) { c->Connect(count, props); });
    if (rc == KTD_RC_SUCCESS) *out = reinterpret_cast<KTDHCN__*>(con);
    return rc;
  });
}

extern "C" int32_t KTDCon_Free(KTDHCN__* h) {
  return onConnection(h, [](KTDConBase* c) { c->Free(false); });
}

extern "C" int32_t KTDCon_BeginTrans(KTDHCN__* h) {
  return onConnection(h, [](KTDConBase* c) { c->BeginTrans(); });
}

extern "C" int32_t KTDCon_CommitTrans(KTDHCN__* h) {
  return onConnection(h, [](KTDConBase* c) { c->CommitTrans(); });
}

extern "C" int32_t KTDCon_RollbackTrans(KTDHCN__* h) {
  return onConnection(h, [](KTDConBase* c) { c->RollbackTrans(); });
}

// The unsigned type becomes the signed parameter of the method; KTDConnectionO does not read it.
extern "C" int32_t KTDCon_SetAttribute(KTDHCN__* h, int32_t id, uint32_t type, void* value) {
  return onConnection(h, [&](KTDConBase* c) { c->SetAttribute(id, type, value); });
}

extern "C" int32_t KTDCon_GetAttribute(KTDHCN__* h, int32_t id, uint32_t type, void* out) {
  return onConnection(h, [&](KTDConBase* c) { c->GetAttribute(id, type, out); });
}

extern "C" int32_t KTDCon_TestTable(KTDHCN__* h, const char* table, int32_t* found) {
  return onConnection(h, [&](KTDConBase* c) { c->TestTable(table, found); });
}

// Meant for a thread other than the executing one: KTDConnectionO::Cancel does not wait for
// execLock_.
extern "C" int32_t KTDCon_Cancel(KTDHCN__* h) {
  return onConnection(h, [](KTDConBase* c) { c->Cancel(); });
}

}  // namespace

// Filled by position, so the order must follow the members of tagIKTCon.
const tagIKTCon odbcConTable = {
    KTDCon_Create,       KTDCon_Free,          KTDCon_BeginTrans,
    KTDCon_CommitTrans,  KTDCon_RollbackTrans, KTDCon_SetAttribute,
    KTDCon_GetAttribute, KTDCon_TestTable,     KTDCon_Cancel,
};
