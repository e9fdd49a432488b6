// CKtdRecordset: the creation properties of a keyed cursor, which names its
// table by the command's text and lets the module page through it by key
// over the command's connection, and the order it pages in.
#include <cstring>

#include "ktdconnection.h"
#include "ktdpropset.h"
#include "ktdrecordset.h"

namespace {

// The module takes order columns by name; their ordinal says so.
constexpr uint32_t kOrderByName = 1000;

// Stops at the entry with ordinal 0 and leaves it out, so several lists can be joined before the
// caller adds one terminator. A null list adds nothing.
void appendUntilZero(std::vector<tagKTDRSNAMEBINDING>& list, const tagKTDRSNAMEBINDING* from) {
  for (; from && from->ordinal != 0; ++from) list.push_back(*from);
}

}  // namespace

// The property entries point into members such as m_keyedOrder and m_maxPages, not into locals, so
// the pointers outlive this call. Neither list may grow once its data() has been taken.
void CKtdRecordset::addKeyedProperties(std::vector<tagKTDPROPERTY>& props) {
  std::vector<tagKTDRSNAMEBINDING> primaryKey, keys;
  // Must come first: besides the key it fills m_tableColumns, which is sent below.
  GetPKInfo(primaryKey, keys);
  CKtdCommand& cmd = *m_owner;
  cmd.makeopen();
  CKtdConnection& con = *cmd.getConnection();

  m_keyedOrder.clear();
  if (const CKtdNameAccessor* order = cmd.getOrderAccessor()) {
    for (const CKtdNameAccessor::Entry& e : order->entries()) {
      tagKTDRSNAMEBINDING b{};
      b.ordinal = kOrderByName;
      // Flag 2 gives direction 2, which means descending; any other flag gives 1.
      b.direction = e.flags == 2 ? 2 : 1;
      std::strncpy(b.name, e.name.c_str(), sizeof b.name - 1);
      m_keyedOrder.push_back(b);
    }
  }
  // The terminator goes in even without an order, so the module gets a list that ends at once.
  m_keyedOrder.push_back({});

  m_keyedKey.clear();
  appendUntilZero(m_keyedKey, primaryKey.data());
  appendUntilZero(m_keyedKey, m_primaryKey);
  // An empty key stays without a terminator, because emptiness decides below whether
  // KTDRSOPT_PK_COLUMNS is sent at all.
  if (!m_keyedKey.empty()) m_keyedKey.push_back({});

  // The module keeps one page of a keyed cursor, whatever was asked.
  m_maxPages = 1;
  props.push_back(ktdPointerProp(KTDRSOPT_CMD_INTERFACE, cmd.GetIntf()));
  props.push_back(ktdPointerProp(KTDRSOPT_CON_HANDLE, con.GetHandle()));
  props.push_back(ktdPointerProp(KTDRSOPT_CON_INTERFACE, con.GetIntf()));
  props.push_back(ktdTextProp(KTDRSOPT_TABLE_NAME, cmd.getCmdText()));
  props.push_back(ktdLongProp(KTDRSOPT_TABLE_COLUMNS, &m_tableColumns));
  props.push_back(ktdPointerProp(KTDRSOPT_ORDER_BINDINGS, m_keyedOrder.data()));
  if (!m_keyedKey.empty()) props.push_back(ktdPointerProp(KTDRSOPT_PK_COLUMNS, m_keyedKey.data()));
  props.push_back(ktdLongProp(KTDRSOPT_MAX_PAGES, &m_maxPages));
  props.push_back(ktdTextProp(KTDRSOPT_DEP_FIELDS, m_depFields.c_str()));
  props.push_back(ktdTextProp(KTDRSOPT_DEP_TABLES, m_depTables.c_str()));
  props.push_back(ktdTextProp(KTDRSOPT_JOIN_COND, m_joinCond.c_str()));
  props.push_back(ktdTextProp(KTDRSOPT_WHERE_COND, m_whereCond.c_str()));
}

void CKtdRecordset::sendKeyedOrder() {
  const CKtdNameAccessor* order = m_owner ? m_owner->getOrderAccessor() : nullptr;
  if (m_cursorLocation != KTDLOCATION_CLIENT || m_cursorType != KTDCURSOR_DYNAMIC || !order) return;
  // Taken before the reset, so that the cursor can return to the same row under the new order.
  void* bookmark = nullptr;
  if (m_opened) m_intf->rs.KTDRSet_GetBookmark(m_handle, &bookmark);
  std::vector<tagKTDRSNAMEBINDING> list;
  int32_t offset = 0;
  for (const CKtdNameAccessor::Entry& e : order->entries()) {
    CKtdField& field = getFld(e.name.c_str());
    tagKTDRSNAMEBINDING b{};
    // The fields are known here, so the column goes by its real ordinal and not by kOrderByName.
    b.ordinal = static_cast<uint32_t>(field.getOrdinal());
    b.valueType = field.getType();
    b.length = field.getBufferLen();
    // The values are packed without gaps: lengths 4 and 20 get offsets 0 and 4, and a third column
    // would start at 24.
    b.offset = offset;
    b.direction = e.flags == 2 ? 2 : 1;
    std::strncpy(b.name, e.name.c_str(), sizeof b.name - 1);
    offset += b.length;
    list.push_back(b);
  }
  list.push_back({});
  m_intf->rs.KTDRSet_Reset(m_handle, list.data(), 0);
  if (bookmark) moveToBookmark(bookmark);
}
