// The entry functions of "IKTRecordSet" and "IKTMultiRecordSet".  Each holds
// its object in a handle manager, calls one operation inside an inner guard
// that turns every exception into a reported error and its code, and sits
// in an outer guard for what escapes reporting: no exception leaves the
// module.
#include <stdexcept>
#include <type_traits>

#include "ktdhamgr.h"
#include "ktdmessages.h"
#include "ktdrecordset.h"
#include "ktdrvmgr.h"

namespace {

using ktd::haMgr;
using ktd::KTDMultiRecordSet;
using ktd::KTDRecordSet;
using ktd::XKTDrv;

// Success in any form (bit 0 or bit 1) becomes 3; other results pass.
int32_t normalise(int32_t rc) { return (rc & 3) != 0 ? KTD_RC_SUCCESS : rc; }

// Runs one operation for object and turns its outcome into a return code. A void operation that
// returns counts as success, a value goes through normalise, and an exception is handed to
// object's ReportError, whose result becomes the code. object must therefore stay alive until this
// returns, even when the operation fails.
template <class Call>
int32_t innerGuard(KTDRecordSet* object, Call&& call) {
  // A handler's own exception is not caught by the handlers beside it, so if ReportError throws,
  // the exception leaves this function and is turned into a code by outerGuard.
  try {
    // The choice has to be made at compile time: a void call() cannot be an argument of normalise,
    // so that branch must be discarded for such operations.
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      return KTD_RC_SUCCESS;
    } else {
      // A result of 1 or 2 leaves as KTD_RC_SUCCESS, while 0 and 4 have neither low bit set and
      // leave unchanged.
      return normalise(call());
    }
  } catch (const XKTDrv& e) {
    return object->ReportError(e);
  } catch (const std::runtime_error& e) {
    // std::out_of_range derives from std::logic_error, not from std::runtime_error, so it passes
    // this handler and needs the one below to keep its text.
    return object->ReportError(XKTDrv(4, e.what(), nullptr, true));
  } catch (const std::out_of_range& e) {
    // A statement the analyser cannot cut ("invalid string position").
    return object->ReportError(XKTDrv(4, e.what(), nullptr, true));
  } catch (...) {
    // Whatever matches none of the types above ends here, std::bad_alloc for example. There is no
    // text to take from it, so a fixed message is reported along with the object's own handle.
    return object->ReportError(XKTDrv(32, KTDMSG_UNKNOWN_ERROR, 0, 2, 1, object->GetSelf(), true));
  }
}

// An error that escaped its own reporting comes back with bit 0 set.
template <class Body>
int32_t outerGuard(Body&& body) {
  // Covers what innerGuard cannot: an exception from building or ending the handle manager, when
  // there may be no object to report to, and one thrown while an error is being reported.
  try {
    return body();
  } catch (const XKTDrv& e) {
    // A code of 4 comes back as 5. The value must not go through normalise afterwards, because 5 &
    // 3 is not zero and the error would turn into KTD_RC_SUCCESS.
    return e.Code() | 1;
  } catch (...) {
    // 33 is 32 | 1: the 32 that innerGuard uses for an unknown error, with bit 0 set as in the
    // handler above.
    return 33;
  }
}

// Runs call on the object behind an existing handle. own goes straight to the handle manager; the
// two closing entries pass true and the others false. Object must convert to KTDRecordSet, because
// innerGuard reports through that type.
template <class Object = KTDRecordSet, class Call>
int32_t onHandle(KTDHRS__* handle, bool own, Call&& call) {
  return outerGuard([&] {
    // Built inside the outer guard, so that an exception from the manager's constructor also
    // becomes a return code.
    haMgr<Object> held(handle, own);
    Object* object = held.get();
    // The inner lambda passes on call's return type, void included, and that type is what
    // innerGuard uses to choose between plain success and a normalised result.
    int32_t rc = innerGuard(object, [&] { return call(object); });
    // Reached after a reported failure as well as after success, since innerGuard returns a code
    // in both cases. It is skipped when reporting itself throws; then just the manager's
    // destructor runs. Calling it here lets anything it throws reach the outer guard and replace
    // rc, which a destructor, noexcept by default, could not do.
    held.End();
    return rc;
  });
}

// Makes a new object under the current driver, opens it and commits the handle. The object is held
// by the manager throughout, so an open that fails can still report its error through it.
template <class Object, class Open>
int32_t create(KTDHRS__** out, Open&& open) {
  return outerGuard([&] {
    haMgr<Object> held(out, ktd::ktdCurrentDriver());
    Object* object = held.get();
    // The lambda returns nothing, so a completed open and commit always give KTD_RC_SUCCESS.
    int32_t rc = innerGuard(object, [&] {
      open(object);
      // Must stay after open: an exception from open skips it, so the manager is never told to
      // commit a recordset that failed to open.
      held.Commit();
    });
    held.End();
    return rc;
  });
}

// A recordset with a thread of its own runs each entry under its lock.
template <class Call>
int32_t borrowed(KTDHRS__* handle, Call&& call) {
  // The lock is taken inside the call that innerGuard runs, so an exception from EnterSection is
  // reported like one from the operation itself.
  return onHandle(handle, false, [&](KTDRecordSet* r) {
    struct Section {
      KTDRecordSet* r;
      ~Section() { r->LeaveSection(); }
    };
    // Entered before the Section object exists, so a throwing EnterSection is not followed by a
    // LeaveSection that has no matching entry.
    r->EnterSection();
    Section held{r};
    // The destructor of held leaves the section on a normal return and on an exception alike.
    // Unwinding ends before innerGuard's handler runs, so ReportError is called after this entry
    // has left the section.
    return call(r);
  });
}

}  // namespace

extern "C" {

// Goes through create, not borrowed: there is no handle to lock yet, and Open runs without
// EnterSection.
int32_t KTDRSet_Create(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props,
                       tagKTDErrorSink* sink) {
  return create<KTDRecordSet>(out, [&](KTDRecordSet* r) { r->Open(count, props, sink); });
}
int32_t KTDRSet_Reset(KTDHRS__* h, tagKTDRSNAMEBINDING* order, int32_t count) {
  return borrowed(h, [&](KTDRecordSet* r) { r->Reset(order, count); });
}
// Calls onHandle directly with own set, so no section surrounds Close and no LeaveSection follows
// it on the closed object.
int32_t KTDRSet_Close(KTDHRS__* h) {
  return onHandle(h, true, [&](KTDRecordSet* r) { r->Close(); });
}
int32_t KTDRSet_AddAccessor(KTDHRS__* h, int32_t count, tagKTDRSETBINDING* bindings, void* base,
                            int32_t* accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { r->AddAccessor(count, bindings, base, accessorId); });
}
// Hands back the operation's own result after normalise. Entries whose lambda has no return, such
// as KTDRSet_AddAccessor, can report just success or an error code.
int32_t KTDRSet_GetData(KTDHRS__* h, int32_t accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->GetData(accessorId); });
}
// The count travels through the pointer; the return value is the status alone.
int32_t KTDRSet_GetFieldCount(KTDHRS__* h, int32_t* count) {
  return borrowed(h, [&](KTDRecordSet* r) { r->GetFieldCount(count); });
}
int32_t KTDRSet_GetFieldValue(KTDHRS__* h, int32_t column, uint32_t valueType, void* buffer,
                              int32_t bufferLength, int32_t* lengthOrIndicator) {
  return borrowed(h, [&](KTDRecordSet* r) {
    r->GetFieldValue(column, valueType, buffer, bufferLength, lengthOrIndicator);
  });
}
int32_t KTDRSet_DescribeField(KTDHRS__* h, int32_t column, tagKTDDESCRIBEITEM* item) {
  return borrowed(h, [&](KTDRecordSet* r) { r->DescribeField(column, item); });
}
int32_t KTDRSet_MoveFirst(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MoveFirst(); });
}
int32_t KTDRSet_MoveLast(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MoveLast(); });
}
int32_t KTDRSet_MoveNext(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MoveNext(); });
}
int32_t KTDRSet_MovePrev(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MovePrev(); });
}
// The answer passes through normalise, so a result of 1 reaches the caller as 3 and 0 stays 0.
// Compare with zero, not with 1, and allow for an error code in the same return value.
int32_t KTDRSet_IsEOF(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->IsEOF(); });
}
int32_t KTDRSet_IsBOF(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->IsBOF(); });
}
int32_t KTDRSet_GetBookmark(KTDHRS__* h, void** bookmark) {
  return borrowed(h, [&](KTDRecordSet* r) { r->GetBookmark(bookmark); });
}
int32_t KTDRSet_AddRefBookmark(KTDHRS__* h, void* bookmark) {
  return borrowed(h, [&](KTDRecordSet* r) { r->AddRefBookmark(bookmark); });
}
int32_t KTDRSet_ReleaseBookmark(KTDHRS__* h, void* bookmark) {
  return borrowed(h, [&](KTDRecordSet* r) { r->ReleaseBookmark(bookmark); });
}
int32_t KTDRSet_MoveToBookmark(KTDHRS__* h, void* bookmark) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MoveToBookmark(bookmark); });
}
int32_t KTDRSet_Move(KTDHRS__* h, intptr_t count, int32_t origin) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->Move(count, origin); });
}
int32_t KTDRSet_GetRecCount(KTDHRS__* h, int32_t* count) {
  return borrowed(h, [&](KTDRecordSet* r) { r->GetRecCount(count); });
}
int32_t KTDRSet_Edit(KTDHRS__* h, int32_t accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { r->Edit(accessorId); });
}
int32_t KTDRSet_CancelEdit(KTDHRS__* h, int32_t accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { r->CancelEdit(accessorId); });
}
int32_t KTDRSet_Update(KTDHRS__* h, int32_t accessorId, const int32_t* columns) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->Update(accessorId, columns); });
}
int32_t KTDRSet_AddNew(KTDHRS__* h, int32_t accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { r->AddNew(accessorId); });
}
int32_t KTDRSet_Delete(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->Delete(); });
}
// Unlike KTDRSet_WriteBlob, this returns the operation's result, so a code other than success can
// come back without an exception.
int32_t KTDRSet_ReadBlob(KTDHRS__* h, int32_t column, void* buffer, int32_t* length) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->ReadBlob(column, buffer, length); });
}
int32_t KTDRSet_WriteBlob(KTDHRS__* h, int32_t column, const void* data, int32_t* length) {
  return borrowed(h, [&](KTDRecordSet* r) { r->WriteBlob(column, data, length); });
}
int32_t KTDRSet_SetBlobFilename(KTDHRS__* h, int32_t column, const char* fileName) {
  return borrowed(h, [&](KTDRecordSet* r) { r->SetBlobFilename(column, fileName); });
}
int32_t KTDRSet_GetBlobFilename(KTDHRS__* h, int32_t column, char* buffer) {
  return borrowed(h, [&](KTDRecordSet* r) { r->GetBlobFilename(column, buffer); });
}
// reserved is passed on unchanged; nothing is checked at this level.
int32_t KTDRSet_Find(KTDHRS__* h, int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
                     int32_t cond) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->Find(count, records, reserved, cond); });
}
int32_t KTDRSet_PKFind(KTDHRS__* h, const void* keyValues, bool flag) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->PKFind(keyValues, flag); });
}
int32_t KTDRSet_KeyFind(KTDHRS__* h, int32_t cond, const void* keyValues) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->KeyFind(cond, keyValues); });
}
int32_t KTDRSet_Lock(KTDHRS__* h, int32_t flags) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->Lock(flags); });
}
int32_t KTDRSet_GetOption(KTDHRS__* h, int32_t id, uint32_t valueType, void* out) {
  return borrowed(h, [&](KTDRecordSet* r) { r->GetOption(id, valueType, out); });
}
int32_t KTDRSet_SetOption(KTDHRS__* h, int32_t id, uint32_t valueType, void* value) {
  return borrowed(h, [&](KTDRecordSet* r) { r->SetOption(id, valueType, value); });
}
int32_t KTDRSet_MoreResults(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->MoreResults(); });
}
int32_t KTDRSet_DeleteAccessor(KTDHRS__* h, int32_t accessorId) {
  return borrowed(h, [&](KTDRecordSet* r) { r->DeleteAccessor(accessorId); });
}
int32_t KTDRSet_SetData(KTDHRS__* h, int32_t accessorId, const int32_t* columns) {
  return borrowed(h, [&](KTDRecordSet* r) { r->SetData(accessorId, columns); });
}
// Not part of kSharedSlots: both interface tables list it separately after the shared block, at
// different places.
int32_t KTDRSet_AddField(KTDHRS__* h, const tagKTDRSETBINDING* column, const char* name,
                         int32_t position) {
  return borrowed(h, [&](KTDRecordSet* r) { r->AddField(column, name, position); });
}
int32_t KTDRSet_SetUserCmd(KTDHRS__* h, int32_t kind, tagKTDBINDING* bindings, KTDHCM__* cmd) {
  return borrowed(h, [&](KTDRecordSet* r) { r->SetUserCmd(kind, bindings, cmd); });
}
int32_t KTDRSet_RefreshRecord(KTDHRS__* h) {
  return borrowed(h, [&](KTDRecordSet* r) { r->RefreshRecord(); });
}
int32_t KTDRSet_FindText(KTDHRS__* h, const char* text) {
  return borrowed(h, [&](KTDRecordSet* r) { return r->FindText(text); });
}

// Names KTDMultiRecordSet explicitly so that the manager makes that type, and opens it with
// OpenMulti instead of Open.
int32_t KTDMRSet_Create(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props,
                        tagKTDErrorSink* sink) {
  return create<KTDMultiRecordSet>(out,
                                   [&](KTDMultiRecordSet* m) { m->OpenMulti(count, props, sink); });
}
// Uses onHandle and not borrowed, so the switch runs without EnterSection and LeaveSection around
// it.
int32_t KTDMRSet_SwitchRecordset(KTDHRS__* h, int32_t result) {
  return onHandle<KTDMultiRecordSet>(h, false,
                                     [&](KTDMultiRecordSet* m) { m->SwitchRecordset(result); });
}
// Passes own as true, like KTDRSet_Close, and likewise takes no section.
int32_t KTDMRSet_CloseMulti(KTDHRS__* h) {
  return onHandle<KTDMultiRecordSet>(h, true, [&](KTDMultiRecordSet* m) { m->CloseMulti(); });
}

}  // extern "C"

namespace ktd {

// The block both interface tables begin with. It is filled by position, so its order must match
// tagKTDRSetSlots. Neighbours such as KTDRSet_MoveFirst and KTDRSet_MoveLast have the same
// signature, so swapping them would still compile and would silently send callers to the wrong
// operation.
constexpr tagKTDRSetSlots kSharedSlots = {KTDRSet_Create,
                                          KTDRSet_Reset,
                                          KTDRSet_Close,
                                          KTDRSet_AddAccessor,
                                          KTDRSet_GetData,
                                          KTDRSet_GetFieldCount,
                                          KTDRSet_GetFieldValue,
                                          KTDRSet_DescribeField,
                                          KTDRSet_MoveFirst,
                                          KTDRSet_MoveLast,
                                          KTDRSet_MoveNext,
                                          KTDRSet_MovePrev,
                                          KTDRSet_IsEOF,
                                          KTDRSet_IsBOF,
                                          KTDRSet_GetBookmark,
                                          KTDRSet_AddRefBookmark,
                                          KTDRSet_ReleaseBookmark,
                                          KTDRSet_MoveToBookmark,
                                          KTDRSet_Move,
                                          KTDRSet_GetRecCount,
                                          KTDRSet_Edit,
                                          KTDRSet_CancelEdit,
                                          KTDRSet_Update,
                                          KTDRSet_AddNew,
                                          KTDRSet_Delete,
                                          KTDRSet_ReadBlob,
                                          KTDRSet_WriteBlob,
                                          KTDRSet_SetBlobFilename,
                                          KTDRSet_GetBlobFilename,
                                          KTDRSet_Find,
                                          KTDRSet_PKFind,
                                          KTDRSet_KeyFind,
                                          KTDRSet_Lock,
                                          KTDRSet_GetOption,
                                          KTDRSet_SetOption,
                                          KTDRSet_MoreResults,
                                          KTDRSet_DeleteAccessor,
                                          KTDRSet_SetData};

// The shared block comes first here and in the other table, so the common slots are laid out alike
// in both. The entries after it differ and cannot be used interchangeably.
const tagIKTRecordSet ktdRecordSetTable = {kSharedSlots, KTDRSet_AddField, KTDRSet_SetUserCmd,
                                           KTDRSet_RefreshRecord, KTDRSet_FindText};

// Holds two create functions: KTDRSet_Create inside the shared block and KTDMRSet_Create after it.
// KTDRSet_SetUserCmd, KTDRSet_RefreshRecord and KTDRSet_FindText are not offered through this
// table.
const tagIKTMultiRecordSet ktdMultiRecordSetTable = {
    kSharedSlots, KTDMRSet_Create, KTDMRSet_SwitchRecordset, KTDMRSet_CloseMulti, KTDRSet_AddField};

}  // namespace ktd
