/*
 * Opens an inner recordset and relays calls to it through the function table obtained in
 * OpenMulti. Client properties are checked against one list and placed in a fixed 24-entry array,
 * while key definitions go into a map from result number to keys. SwitchRecordset looks a number
 * up in that map and resets the inner recordset with the keys found. OpenMulti must succeed before
 * any forwarded call, because table_ and inner_ are null until then.
 */
#include "ktmset.h"

#include <array>

#include "ktdmessages.h"
#include "ktdtrace.h"

namespace {

constexpr uint32_t kLong = KTDLONG, kText = KTDLPSTR, kPointer = KTDBINARY, kAny = 0;

// The creation properties a multi-recordset takes: the value type each
// needs, whether a null value passes, and the inner record it fills (111
// fills two, 112 none).
struct Accepted {
  int32_t id;
  uint32_t type;
  bool nullPasses;
  // Index into kInnerIds and the inner array. The value -1 marks a property without an entry there
  // and must not be used as an index.
  int slot;
};
// Each slot must match the position of its id in kInnerIds: 125 has slot 16, and kInnerIds[16] is
// 125. OpenMulti overwrites the whole entry, id included, so a wrong slot would lose one id and
// repeat another.
constexpr Accepted kAccepted[] = {
    {KTDRSOPT_CMD_INTERFACE, kPointer, false, 3},
    {KTDRSOPT_PAGE_SIZE, kAny, true, 23},
    {KTDRSOPT_MAX_PAGES, kLong, false, 6},
    {KTDRSOPT_CON_HANDLE, kPointer, false, 0},
    {KTDRSOPT_CON_INTERFACE, kPointer, false, 2},
    {KTDRSOPT_TABLE_NAME, kText, false, 1},
    {KTDRSOPT_PRIMARY_KEY, kPointer, false, 4},
    {KTDRSOPT_KEY_DEFS, kPointer, false, -1},
    {KTDRSOPT_BUFFER, kPointer, false, 7},
    {KTDRSOPT_DEP_TABLES, kText, false, 9},
    {KTDRSOPT_TABLE_COLUMNS, kLong, false, 12},
    {KTDRSOPT_JOIN_COND, kText, false, 10},
    {KTDRSOPT_DEP_FIELDS, kText, false, 8},
    {KTDRSOPT_WHERE_COND, kText, false, 11},
    {KTDRSOPT_HINTS, kPointer, false, 13},
    {KTDRSOPT_CUR_RESULT, kLong, false, 15},
    {125, kLong, false, 16},
    {KTDRSOPT_TOOLS_WHERE, kText, false, 17},
    {KTDRSOPT_COLUMN_LIST, kText, false, 18},
    {129, kLong, false, 19},
    {KTDRSOPT_BLOB_LIMIT, kLong, false, 20},
    {KTDRSOPT_BLOB_CACHE, kLong, false, 21},
    {KTDRSOPT_ORDER_BY, kPointer, true, 14},
    {140, kAny, true, 22},
};

// The ids of the inner creation array, in its order.
constexpr int32_t kInnerIds[24] = {107, 110, 109, 100, 113, 106, 103, 114, 118, 115, 117, 119,
                                   116, 121, 138, 124, 125, 127, 128, 129, 130, 131, 140, 102};

// Results 1, 2, 3 and 6 pass, while 4, 8 and 64 do not. The strict check takes only 3 and 2, so 1
// and 6 pass here but raise there.
bool passes(int32_t rc) { return (rc & 3) != 0; }

}  // namespace

extern "C" const tagKTDModuleInterface* KTDGetModuleInterface(const char* interfaceName,
                                                              const char* moduleName);

void KTDMultiRecordSetImpl::check(int32_t rc) {
  if (rc != KTD_RC_SUCCESS && rc != 2) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

void KTDMultiRecordSetImpl::checkPassed(int32_t rc) {
  if (!passes(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

// A number registered once keeps its first keys.
void KTDMultiRecordSetImpl::registerKeys(int32_t result, tagKTDRSNAMEBINDING* keys) {
  // The map holds only the pointer, so the key array must stay alive as long as SwitchRecordset
  // may use it.
  resultSets_.emplace(result, keys);
}

void KTDMultiRecordSetImpl::OpenMulti(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) {
  SetErrorSink(sink);
  std::array<tagKTDPROPERTY, 24> inner{};
  // Ids the client did not give stay out of the inner creation.
  for (size_t i = 0; i < inner.size(); ++i)
    inner[i] = {kInnerIds[i], KTDMODE_DEFAULT, 1, {}, KTDPROPTYPE_NONE, nullptr};
  // The error is reported but not thrown, so a refused property is skipped and opening goes on
  // with the others.
  auto refuse = [this] {
    ktdTraceException(__FILE__, __LINE__, 64, KTDMSG_INVALID_PARAMS);
    ReportError(ktd::XKTDrv(64, KTDMSG_INVALID_PARAMS, 1, 1, 0, this, true));
  };
  for (int32_t i = 0; i < count; ++i) {
    tagKTDPROPERTY& p = props[i];
    p.failed = 1;
    const Accepted* a = nullptr;
    for (const Accepted& candidate : kAccepted)
      if (candidate.id == p.id) a = &candidate;
    if (a == nullptr) {
      p.failed = 2;
      refuse();
      continue;
    }
    // The type must match exactly unless the list says kAny, and null is refused unless the list
    // allows it. KTDRSOPT_ORDER_BY may be null, yet its type must still be KTDBINARY.
    if ((a->type != kAny && p.valueType != a->type) || (!a->nullPasses && p.value == nullptr)) {
      refuse();
      continue;
    }
    // Keeps the client's mode, type and value pointer but takes the id as an argument, so one
    // property can fill entries under other ids.
    auto carried = [&p](int32_t id) {
      return tagKTDPROPERTY{id, p.mode, 1, {}, p.valueType, p.value};
    };
    if (p.id == KTDRSOPT_PRIMARY_KEY) {
      // One client key list serves under both inner ids. These entries point at the client's
      // array, not at ownKeys_.
      inner[4] = carried(KTDRSOPT_PK_COLUMNS);
      inner[5] = carried(KTDRSOPT_ORDER_BINDINGS);
      // The first copy stays: result set -1 keeps pointing at it.
      if (ownKeys_.empty()) {
        const auto* keys = static_cast<const tagKTDRSNAMEBINDING*>(p.value);
        // Ordinal 0 ends the list. Ordinals 2, 5, 0 give a count of 2; both keys are copied, and
        // the empty entry pushed after them restores the end mark.
        size_t n = 0;
        while (keys[n].ordinal != 0) ++n;
        ownKeys_.assign(keys, keys + n);
        ownKeys_.push_back({});
        // Registered only after push_back, which may move the vector's storage and leave an
        // earlier pointer dangling.
        registerKeys(-1, ownKeys_.data());
      }
    } else if (p.id == KTDRSOPT_KEY_DEFS) {
      // The value is an array of key lists ended by a null pointer, and the position is the result
      // number: two lists register as 0 and 1.
      auto** sets = static_cast<tagKTDRSNAMEBINDING**>(p.value);
      for (int32_t j = 0; sets[j] != nullptr; ++j) registerKeys(j, sets[j]);
    } else {
      // The property with slot -1 was taken by the branch above, so the index is valid here. An id
      // given twice keeps its later value.
      inner[size_t(a->slot)] = carried(p.id);
    }
  }
  const tagKTDModuleInterface* record = KTDGetModuleInterface("IKTRecordSet", "rowcache");
  if (record == nullptr || record->table == nullptr)
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // Only the table's address is kept, because the static record is rewritten by later requests for
  // the same interface.
  table_ = static_cast<const tagIKTRecordSet*>(record->table);
  checkPassed(table_->rs.KTDRSet_Create(&inner_, int32_t(inner.size()), inner.data(), sink));
}

// Number -1 selects the keys from KTDRSOPT_PRIMARY_KEY, and 0 upwards those from
// KTDRSOPT_KEY_DEFS. An unregistered number raises before the inner recordset is touched.
void KTDMultiRecordSetImpl::SwitchRecordset(int32_t result) {
  auto it = resultSets_.find(result);
  if (it == resultSets_.end()) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  checkPassed(table_->rs.KTDRSet_Reset(inner_, it->second, result));
}

void KTDMultiRecordSetImpl::CloseMulti() {
  ownKeys_.clear();
  KTDHRS__* inner = inner_;
  // Cleared before the call, since checkPassed can throw and the old handle must not stay behind.
  inner_ = nullptr;
  checkPassed(table_->rs.KTDRSet_Close(inner));
}

// Forwarded as they stand.
void KTDMultiRecordSetImpl::Reset(tagKTDRSNAMEBINDING* order, int32_t count) {
  strict(&tagKTDRSetSlots::KTDRSet_Reset, order, count);
}
void KTDMultiRecordSetImpl::AddAccessor(int32_t count, tagKTDRSETBINDING* bindings, void* base,
                                        int32_t* accessorId) {
  strict(&tagKTDRSetSlots::KTDRSet_AddAccessor, count, bindings, base, accessorId);
}
// Accessor ids pass through untranslated, so they mean something to the inner recordset alone.
int32_t KTDMultiRecordSetImpl::GetData(int32_t accessorId) {
  return passed(&tagKTDRSetSlots::KTDRSet_GetData, accessorId);
}
void KTDMultiRecordSetImpl::GetFieldCount(int32_t* count) {
  strict(&tagKTDRSetSlots::KTDRSet_GetFieldCount, count);
}
void KTDMultiRecordSetImpl::GetFieldValue(int32_t column, uint32_t valueType, void* buffer,
                                          int32_t bufferLength, int32_t* lengthOrIndicator) {
  strict(&tagKTDRSetSlots::KTDRSet_GetFieldValue, column, valueType, buffer, bufferLength,
         lengthOrIndicator);
}
void KTDMultiRecordSetImpl::DescribeField(int32_t column, tagKTDDESCRIBEITEM* item) {
  strict(&tagKTDRSetSlots::KTDRSet_DescribeField, column, item);
}
// The moves and the end tests return the inner result unchecked. This layer raises nothing for
// them, so the caller must inspect the result.
int32_t KTDMultiRecordSetImpl::MoveFirst() { return passed(&tagKTDRSetSlots::KTDRSet_MoveFirst); }
int32_t KTDMultiRecordSetImpl::MoveLast() { return passed(&tagKTDRSetSlots::KTDRSet_MoveLast); }
int32_t KTDMultiRecordSetImpl::MoveNext() { return passed(&tagKTDRSetSlots::KTDRSet_MoveNext); }
int32_t KTDMultiRecordSetImpl::MovePrev() { return passed(&tagKTDRSetSlots::KTDRSet_MovePrev); }
int32_t KTDMultiRecordSetImpl::IsEOF() { return passed(&tagKTDRSetSlots::KTDRSet_IsEOF); }
int32_t KTDMultiRecordSetImpl::IsBOF() { return passed(&tagKTDRSetSlots::KTDRSet_IsBOF); }
void KTDMultiRecordSetImpl::GetBookmark(void** bookmark) {
  strict(&tagKTDRSetSlots::KTDRSet_GetBookmark, bookmark);
}
void KTDMultiRecordSetImpl::AddRefBookmark(void* bookmark) {
  strict(&tagKTDRSetSlots::KTDRSet_AddRefBookmark, bookmark);
}
void KTDMultiRecordSetImpl::ReleaseBookmark(void* bookmark) {
  strict(&tagKTDRSetSlots::KTDRSet_ReleaseBookmark, bookmark);
}
int32_t KTDMultiRecordSetImpl::MoveToBookmark(void* bookmark) {
  return passed(&tagKTDRSetSlots::KTDRSet_MoveToBookmark, bookmark);
}
int32_t KTDMultiRecordSetImpl::Move(intptr_t count, int32_t origin) {
  return passed(&tagKTDRSetSlots::KTDRSet_Move, count, origin);
}
void KTDMultiRecordSetImpl::GetRecCount(int32_t* count) {
  strict(&tagKTDRSetSlots::KTDRSet_GetRecCount, count);
}
void KTDMultiRecordSetImpl::Edit(int32_t accessorId) {
  strict(&tagKTDRSetSlots::KTDRSet_Edit, accessorId);
}
void KTDMultiRecordSetImpl::CancelEdit(int32_t accessorId) {
  strict(&tagKTDRSetSlots::KTDRSet_CancelEdit, accessorId);
}
int32_t KTDMultiRecordSetImpl::Update(int32_t accessorId, const int32_t* columns) {
  return passed(&tagKTDRSetSlots::KTDRSet_Update, accessorId, columns);
}
void KTDMultiRecordSetImpl::AddNew(int32_t accessorId) {
  strict(&tagKTDRSetSlots::KTDRSet_AddNew, accessorId);
}
int32_t KTDMultiRecordSetImpl::Delete() { return passed(&tagKTDRSetSlots::KTDRSet_Delete); }
int32_t KTDMultiRecordSetImpl::ReadBlob(int32_t column, void* buffer, int32_t* length) {
  return passed(&tagKTDRSetSlots::KTDRSet_ReadBlob, column, buffer, length);
}
void KTDMultiRecordSetImpl::WriteBlob(int32_t column, const void* data, int32_t* length) {
  strict(&tagKTDRSetSlots::KTDRSet_WriteBlob, column, data, length);
}
void KTDMultiRecordSetImpl::SetBlobFilename(int32_t column, const char* fileName) {
  strict(&tagKTDRSetSlots::KTDRSet_SetBlobFilename, column, fileName);
}
void KTDMultiRecordSetImpl::GetBlobFilename(int32_t column, char* buffer) {
  strict(&tagKTDRSetSlots::KTDRSet_GetBlobFilename, column, buffer);
}
int32_t KTDMultiRecordSetImpl::Find(int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
                                    int32_t cond) {
  return passed(&tagKTDRSetSlots::KTDRSet_Find, count, records, reserved, cond);
}
int32_t KTDMultiRecordSetImpl::PKFind(const void* keyValues, bool flag) {
  return passed(&tagKTDRSetSlots::KTDRSet_PKFind, keyValues, flag);
}
int32_t KTDMultiRecordSetImpl::KeyFind(int32_t cond, const void* keyValues) {
  return passed(&tagKTDRSetSlots::KTDRSet_KeyFind, cond, keyValues);
}
int32_t KTDMultiRecordSetImpl::Lock(int32_t flags) {
  return passed(&tagKTDRSetSlots::KTDRSet_Lock, flags);
}
void KTDMultiRecordSetImpl::GetOption(int32_t id, uint32_t valueType, void* out) {
  strict(&tagKTDRSetSlots::KTDRSet_GetOption, id, valueType, out);
}
void KTDMultiRecordSetImpl::SetOption(int32_t id, uint32_t valueType, void* value) {
  strict(&tagKTDRSetSlots::KTDRSet_SetOption, id, valueType, value);
}
// Only relays the answer. It does not change keys; that takes a separate call to SwitchRecordset.
int32_t KTDMultiRecordSetImpl::MoreResults() {
  return passed(&tagKTDRSetSlots::KTDRSet_MoreResults);
}
void KTDMultiRecordSetImpl::DeleteAccessor(int32_t accessorId) {
  strict(&tagKTDRSetSlots::KTDRSet_DeleteAccessor, accessorId);
}
void KTDMultiRecordSetImpl::SetData(int32_t accessorId, const int32_t* columns) {
  strict(&tagKTDRSetSlots::KTDRSet_SetData, accessorId, columns);
}
void KTDMultiRecordSetImpl::AddField(const tagKTDRSETBINDING* column, const char* name,
                                     int32_t position) {
  // This entry sits in the table itself, not in its rs part, so strict, which takes members of
  // tagKTDRSetSlots, cannot name it.
  check(table_->KTDRSet_AddField(inner_, column, name, position));
}
