// The "IKTCmd" table.
#include "handles.h"
#include "slotguard.h"
#include "slots.h"

namespace {

// A handle is the address of the KTDCmdBase itself under another type, and it is never read as a
// KTDHCM__. KTDCmd_Create makes the opposite cast from a KTDCmdBase*, so both ends have to keep to
// that base type; casting from a derived pointer there could give a different address.
KTDCmdBase* cmdOf(KTDHCM__* h) { return reinterpret_cast<KTDCmdBase*>(h); }

// A slot whose operation answers 3 when it returns.
template <class Op>
int32_t onCommand(KTDHCM__* h, Op&& op) {
  // The handle must name a live command: sink() is called on it while the guard's arguments are
  // evaluated, before the guard itself is entered.
  KTDCmdBase* cmd = cmdOf(h);
  return ktdGuard(cmd, cmd->sink(), [&] {
    op(cmd);
    // The braces make the lambda return int32_t whatever type the constant has, so the void
    // operation still gives the guard an answer to pass on.
    return int32_t{KTD_RC_SUCCESS};
  });
}

// A slot that returns what its operation answers.
template <class Op>
int32_t answerOf(KTDHCM__* h, Op&& op) {
  // Used where success alone says too little: Execute, Fetch and GetData can also answer that
  // there is no data, and that code has to reach the caller unchanged.
  KTDCmdBase* cmd = cmdOf(h);
  return ktdGuard(cmd, cmd->sink(), [&] { return op(cmd); });
}

extern "C" int32_t KTDCmd_Create(KTDHCN__* hcon, KTDHCM__** out, int32_t count,
                                 tagKTDPROPERTY* props) {
  auto* con = reinterpret_cast<KTDConBase*>(hcon);
  // No command exists yet, so the connection and its sink stand behind the guard.
  return ktdGuard(con, con->sink(), [&] {
    KTDCmdBase* cmd = con->CreateCommand();
    int32_t rc = ktdSetUpChild(cmd, [&](KTDCmdBase* c) { c->Init(count, props); });
    // The handle is handed out only once Init has gone through; on another answer *out keeps what
    // the caller had in it.
    if (rc == KTD_RC_SUCCESS) *out = reinterpret_cast<KTDHCM__*>(cmd);
    return rc;
  });
}

extern "C" int32_t KTDCmd_Free(KTDHCM__* h) {
  return onCommand(h, [](KTDCmdBase* c) { c->Free(false); });
}

extern "C" int32_t KTDCmd_Bind(KTDHCM__* h, int32_t count, tagKTDBINDING* b, int32_t* id) {
  return onCommand(h, [&](KTDCmdBase* c) { c->Bind(count, b, id); });
}

extern "C" int32_t KTDCmd_Cancel(KTDHCM__* h) {
  return onCommand(h, [](KTDCmdBase* c) { c->Cancel(); });
}

extern "C" int32_t KTDCmd_Execute(KTDHCM__* h, int32_t count, tagKTDPROPERTY* props, int32_t id) {
  return answerOf(h, [&](KTDCmdBase* c) { return c->Execute(count, props, id); });
}

extern "C" int32_t KTDCmd_Fetch(KTDHCM__* h, int32_t id, int32_t orientation, int32_t offset,
                                int32_t* rows) {
  return answerOf(h, [&](KTDCmdBase* c) { return c->Fetch(id, orientation, offset, rows); });
}

extern "C" int32_t KTDCmd_UpdateRow(KTDHCM__* h, int32_t id) {
  return onCommand(h, [&](KTDCmdBase* c) { c->UpdateRow(id); });
}

extern "C" int32_t KTDCmd_AddRow(KTDHCM__* h, int32_t id) {
  return onCommand(h, [&](KTDCmdBase* c) { c->AddRow(id); });
}

extern "C" int32_t KTDCmd_DeleteRow(KTDHCM__* h, int32_t unused) {
  return onCommand(h, [&](KTDCmdBase* c) { c->DeleteRow(unused); });
}

extern "C" int32_t KTDCmd_Describe(KTDHCM__* h, int32_t kind, int32_t* count,
                                   tagKTDDESCRIBEITEM* items) {
  return onCommand(h, [&](KTDCmdBase* c) { c->Describe(kind, count, items); });
}

// No buffer size is passed, so out must be large enough for the attribute asked. For the statement
// text that means asking for KTDPROP_SQL_TEXT_SIZE first.
extern "C" int32_t KTDCmd_GetAttribute(KTDHCM__* h, int32_t id, uint32_t type, void* out) {
  return onCommand(h, [&](KTDCmdBase* c) { c->GetAttribute(id, type, out); });
}

extern "C" int32_t KTDCmd_CloseCursor(KTDHCM__* h, int32_t mode) {
  return onCommand(h, [&](KTDCmdBase* c) { c->CloseCursor(mode); });
}

extern "C" int32_t KTDCmd_GetData(KTDHCM__* h, int32_t column, void* buffer, int32_t* length) {
  return answerOf(h, [&](KTDCmdBase* c) { return c->GetData(column, buffer, length); });
}

extern "C" int32_t KTDCmd_WriteBlob(KTDHCM__* h, int32_t column, const void* data,
                                    int32_t* length) {
  return onCommand(h, [&](KTDCmdBase* c) { c->WriteBlob(column, data, length); });
}

extern "C" int32_t KTDCmd_SetBlobFilename(KTDHCM__* h, int32_t column, const char* name) {
  return onCommand(h, [&](KTDCmdBase* c) { c->SetBlobFilename(column, name); });
}

// The caller's buffer must hold KTD_BLOB_NAME_SIZE bytes: that size is assumed here, since the
// slot has no parameter for it.
extern "C" int32_t KTDCmd_GetBlobFilename(KTDHCM__* h, int32_t column, char* buffer) {
  return onCommand(h,
                   [&](KTDCmdBase* c) { c->GetBlobFilename(column, buffer, KTD_BLOB_NAME_SIZE); });
}

extern "C" int32_t KTDCmd_MoreResults(KTDHCM__* h) {
  return answerOf(h, [](KTDCmdBase* c) { return c->MoreResults(); });
}

extern "C" int32_t KTDCmd_SetAttribute(KTDHCM__* h, int32_t id, uint32_t type, void* value) {
  return onCommand(h, [&](KTDCmdBase* c) { c->SetAttribute(id, type, value); });
}

}  // namespace

// The entries are matched to the members of tagIKTCmd by position alone. Several slots share a
// signature, such as UpdateRow, AddRow and DeleteRow, so two of them swapped would still compile
// and run the wrong operation.
const tagIKTCmd odbcCmdTable = {
    KTDCmd_Create,          KTDCmd_Free,         KTDCmd_Bind,
    KTDCmd_Cancel,          KTDCmd_Execute,      KTDCmd_Fetch,
    KTDCmd_UpdateRow,       KTDCmd_AddRow,       KTDCmd_DeleteRow,
    KTDCmd_Describe,        KTDCmd_GetAttribute, KTDCmd_CloseCursor,
    KTDCmd_GetData,         KTDCmd_WriteBlob,    KTDCmd_SetBlobFilename,
    KTDCmd_GetBlobFilename, KTDCmd_MoreResults,  KTDCmd_SetAttribute,
};
