// CKtdRecordset: searching, the primary-key description, bookmarks and
// locks.
#include <algorithm>
#include <cstring>

#include "ktdconnection.h"
#include "ktdrecordset.h"

namespace {

// The driver's catalogue describes of a table: its primary-key columns,
// its best row identifier, its column count.
constexpr int32_t kDescribeBestRowId = 3;
constexpr int32_t kDescribePrimaryKey = 4;
constexpr int32_t kDescribeColumnCount = 11;

// Order columns of the command get this flag in a search record, so that
// the module may search them by the order.
constexpr int32_t kFindOrderColumn = 0x20;

// Turns one catalogue item into a key binding, ascending. The offset comes from the caller, and
// the zeroed struct keeps the name terminated even when it is cut.
tagKTDRSNAMEBINDING nameBinding(const tagKTDDESCRIBEITEM& item, int32_t offset) {
  tagKTDRSNAMEBINDING b{};
  b.ordinal = static_cast<uint32_t>(item.ordinal);
  b.valueType = item.valueType;
  b.length = item.size;
  b.offset = offset;
  b.direction = 1;
  std::strncpy(b.name, item.name, sizeof b.name - 1);
  return b;
}

}  // namespace

// The columns may be unknown until the cursor is first positioned, so the fields are created at
// that point and not at opening.
void CKtdRecordset::firstMoveDone() {
  if (m_firstMove) createDefaultAccessor();
}

bool CKtdRecordset::Find(const char* text) {
  if (m_tableMode || m_cursorLocation != KTDLOCATION_CLIENT || m_cursorType != KTDCURSOR_STATIC)
    fail("Not implemented with current cursor type.");
  makeopen();
  // Running past the end counts as not found, even when the call itself succeeded.
  if ((m_intf->KTDRSet_FindText(m_handle, text ? text : "") & 3) == 0 || getEOF()) return false;
  updateAccessors(false);
  return true;
}

bool CKtdRecordset::Find(CKtdNameAccessor& names, KTDRSetFindCond cond) {
  makeopen();
  // findField below needs the fields, so a recordset that has not moved yet is put on its first
  // row to create them.
  if (m_firstMove) {
    m_intf->rs.KTDRSet_MoveFirst(m_handle);
    createDefaultAccessor();
  }
  const CKtdNameAccessor* order = m_owner ? m_owner->getOrderAccessor() : nullptr;
  std::vector<tagKTDSEARCHREC> records;
  for (const CKtdNameAccessor::Entry& e : names.entries()) {
    const int32_t index = findField(e.name.c_str());
    if (index < 0) fail("Invalid field index");
    int32_t flags = e.flags;
    if (order && std::any_of(order->entries().begin(), order->entries().end(),
                             [&](const CKtdNameAccessor::Entry& o) { return o.name == e.name; }))
      flags |= kFindOrderColumn;
    // The module numbers columns from 1 and findField from 0. An order column with flags 1 goes
    // out as 0x21.
    records.push_back({index + 1, e.type, e.lengthOrIndicator, e.value, flags});
  }
  m_intf->rs.KTDRSet_Find(m_handle, static_cast<int32_t>(records.size()), records.data(), 0, cond);
  // The end-of-data state decides whether a row was found.
  if ((m_intf->rs.KTDRSet_IsEOF(m_handle) & 3) == 3) return false;
  updateAccessors(false);
  return true;
}

// Common ending of PKFind and KeyFind. The lock state becomes lockNone on success and lockFailed
// when the row could not be locked; after any other failure, such as no data, it stays lockMoving.
bool CKtdRecordset::keyFound(int32_t result) {
  // No data is also a completed positioning, so the fields are created although there is no row to
  // show.
  if ((result & 3) != 0 || result == KTD_RC_NO_DATA) firstMoveDone();
  m_lockState = lockMoving;
  if (result == KTD_RC_LOCK_FAILED) {
    m_lockState = lockFailed;
    return false;
  }
  if ((result & 3) == 0) return false;
  m_lockState = lockNone;
  updateAccessors(false);
  return true;
}

bool CKtdRecordset::PKFind(void* key, bool flag) {
  makeopen();
  return keyFound(m_intf->rs.KTDRSet_PKFind(m_handle, key, flag));
}

bool CKtdRecordset::KeyFind(void* key, KTDRSetFindCond cond) {
  makeopen();
  return keyFound(m_intf->rs.KTDRSet_KeyFind(m_handle, cond, key));
}

void CKtdRecordset::GetPKInfo(std::vector<tagKTDRSNAMEBINDING>& primaryKey,
                              std::vector<tagKTDRSNAMEBINDING>& keys) {
  if (m_tableMode) return;
  // The driver is asked once and the answer is kept. If it reports no key, both caches stay empty,
  // the outputs are left untouched and the next call asks again.
  if (m_pkCache.empty() && m_keyCache.empty()) {
    if (!m_owner || !m_owner->getConnection()) fail("Invalid command. ");
    // A separate command on the same connection, so that the describes do not disturb the
    // statement of m_owner.
    CKtdCommand temp(*m_owner->getConnection(), nullptr);
    m_owner->makeopen();
    temp.makeopen();
    char name[1024];
    getTableName(name);
    // Without a name from the module, the command text serves as the table name.
    std::string table = name[0] ? name : m_owner->getCmdText();
    // The driver keeps the name as the statement text without running it,
    // so that its catalogue describes know the table.
    tagKTDPROPERTY props[2] = {
        {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, table.data()},
        {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDBINARY, nullptr},
    };
    const tagIKTCmd* t = temp.GetIntf();
    t->KTDCmd_Execute(temp.GetHandle(), 2, props, temp.getBindingId());
    int32_t kind = kDescribePrimaryKey;
    int32_t count = 0;
    // A driver that cannot describe leaves the count at 0; what it
    // reported stays in the error list for the caller to read or drop.
    t->KTDCmd_Describe(temp.GetHandle(), kind, &count, nullptr);
    // A table without a reported primary key falls back to its best row identifier.
    if (count <= 0) {
      kind = kDescribeBestRowId;
      count = 0;
      t->KTDCmd_Describe(temp.GetHandle(), kind, &count, nullptr);
    }
    if (count <= 0) return;
    // The first describe gave only the count; the second fills the items.
    std::vector<tagKTDDESCRIBEITEM> items(count);
    t->KTDCmd_Describe(temp.GetHandle(), kind, &count, items.data());
    // The second call may report another count. With room for 2 items and a count of 3, the loop
    // still stops at 2.
    count = std::min<int32_t>(count, static_cast<int32_t>(items.size()));
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
      const tagKTDDESCRIBEITEM& item = items[i];
      // Only row identifier items with a nonzero nullability go to m_keyCache; all primary-key
      // items go to m_pkCache.
      const bool pseudo = kind == kDescribeBestRowId && item.nullability != 0;
      (pseudo ? m_keyCache : m_pkCache).push_back(nameBinding(item, offset));
      // The offset runs on across both lists: items of 4 and 8 bytes get offsets 0 and 4 even when
      // they land in different caches.
      offset += item.size;
    }
    // An empty list gets no terminator, since the caches are tested for emptiness above.
    if (!m_pkCache.empty()) m_pkCache.push_back({});
    if (!m_keyCache.empty()) m_keyCache.push_back({});
    int32_t columns = 0;
    t->KTDCmd_Describe(temp.GetHandle(), kDescribeColumnCount, &columns, nullptr);
    m_tableColumns = columns;
  }
  primaryKey = m_pkCache;
  keys = m_keyCache;
}

// ---- Bookmarks ------------------------------------------------------------

void* CKtdRecordset::getBookmark() {
  // Does not open the recordset, unlike the other bookmark methods; a closed one has no row to
  // mark.
  if (!m_opened) return nullptr;
  void* bookmark = nullptr;
  m_intf->rs.KTDRSet_GetBookmark(m_handle, &bookmark);
  return bookmark;
}

bool CKtdRecordset::AddRefBookmark(void* bookmark) {
  makeopen();
  return (m_intf->rs.KTDRSet_AddRefBookmark(m_handle, bookmark) & 3) != 0;
}

bool CKtdRecordset::ReleaseBookmark(void* bookmark) {
  makeopen();
  return (m_intf->rs.KTDRSet_ReleaseBookmark(m_handle, bookmark) & 3) != 0;
}

bool CKtdRecordset::moveToBookmark(void* bookmark) {
  makeopen();
  requireScrollable();
  // On failure the accessors are left alone, as afterMove runs only once the cursor has moved.
  if ((m_intf->rs.KTDRSet_MoveToBookmark(m_handle, bookmark) & 3) == 0) return false;
  afterMove();
  return true;
}

// ---- Locks ----------------------------------------------------------------

void CKtdRecordset::Lock(int32_t flags) {
  requireOpen();
  m_lockFlags = -1;
  check(m_intf->rs.KTDRSet_Lock(m_handle, flags), XKtdError::srcRecordsetModule);
}

void CKtdRecordset::setLockType(int32_t type) {
  // The type is remembered even when the recordset is closed and requireOpen fails.
  m_lockType = type;
  requireOpen();
  setLongOption(KTDRSOPT_LOCK_TYPE, type, true);
}
