// CKtdRecordset: loading the recordset module, opening over a command,
// navigation, fields and accessors.
#include "ktdrecordset.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dbcommon.h"
#include "ktdconnection.h"
#include "ktdenvironment.h"
#include "ktdpropset.h"
#include "os/osmodule.h"

namespace {

// Folds only the letters A to Z, so bytes above 127 must match exactly. The end test comes after
// the inequality test, so two strings match only when both end at the same position: "ID" equals
// "id" but not "id2". Neither pointer may be null.
bool sameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

// A missing setting or a value not starting with Y or y reads as off. The constructors call this
// once per recordset, so an existing object keeps the answer it got.
bool readCheckNumber10() {
  char value[1024] = {};
  return readIniCached("ktreq.ini", "CHECKNUMBER10", value, sizeof value) &&
         (value[0] == 'Y' || value[0] == 'y');
}

bool isLob(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

// Sent as the cache mode only for a client-side cursor of a type above forward-only; makeopen
// leaves the property out otherwise.
constexpr int32_t kCacheScrollable = 6;

}  // namespace

// Leaves the recordset without a command, so setCommand must come before the first open, or
// makeopen throws "Invalid command. ".
CKtdRecordset::CKtdRecordset() : m_checkNumber10(readCheckNumber10()) { acquireTrace(); }

CKtdRecordset::CKtdRecordset(CKtdCommand& command, KTDCursorLocation_t location,
                             KTDCursorType_t type, int32_t pageSize, int32_t maxPages)
    : CKtdBase(&command),
      m_pageSize(pageSize),
      m_maxPages(maxPages),
      m_cursorLocation(location),
      m_cursorType(type),
      m_checkNumber10(readCheckNumber10()) {
  acquireTrace();
}

// Within a destructor the virtual call reaches this class's close, not an override in a derived
// class. Tracing is released last, after the module handle has been closed.
CKtdRecordset::~CKtdRecordset() {
  close();
  releaseTrace();
}

// ---- Errors and options ---------------------------------------------------

void CKtdRecordset::fail(const char* text) const {
  throw XKtdError(XKtdError::srcRecordset, text, GetEnvironment(), false);
}

void CKtdRecordset::refuseWhileOpen() const {
  if (m_opened) fail("Property is read-only while object is opened. ");
}

// The result may be null in both modes, when no connection or command is set; check has its own
// path for that case.
CKtdEnvironment* CKtdRecordset::GetEnvironment() const {
  if (m_tableMode) return m_connection ? m_connection->getEnvironment() : nullptr;
  return m_owner ? m_owner->GetEnvironment() : nullptr;
}

// With an environment, the verdict is left to it. Without one, exactly 2 and 3 pass; other odd
// results become "Plain error. " and other even ones "SQL Errors occured. ". So 1 throws the
// first, and 0 or 256 the second.
void CKtdRecordset::check(int32_t result, XKtdError::Source source) const {
  if (CKtdEnvironment* env = GetEnvironment()) {
    env->check(result, source);
    return;
  }
  if (result == 2 || result == 3) return;
  throw XKtdError(source, (result & 1) ? "Plain error. " : "SQL Errors occured. ",
                  static_cast<const CKtdEnvironment*>(nullptr), (result & 1) == 0);
}

void CKtdRecordset::setCommand(CKtdCommand* command) {
  refuseWhileOpen();
  m_owner = command;
}

void CKtdRecordset::setPageSize(int32_t size) {
  refuseWhileOpen();
  m_pageSize = size;
}

// Table mode ignores the call silently, even while open; otherwise an open recordset throws. The
// new location is passed on to the command at once, so a server cursor that an already open
// command cannot support fails here and not at the next open.
void CKtdRecordset::setCursorLocation(KTDCursorLocation_t location) {
  if (m_tableMode) return;
  refuseWhileOpen();
  m_cursorLocation = location;
  AdjustCommand();
}

void CKtdRecordset::setCursorType(KTDCursorType_t type) {
  if (m_tableMode) return;
  refuseWhileOpen();
  m_cursorType = type;
  AdjustCommand();
}

void CKtdRecordset::setAutoTimestamp(bool on) {
  refuseWhileOpen();
  m_autoTimestamp = on;
}

void CKtdRecordset::setLongOption(int32_t id, int32_t value, bool checked) {
  const int32_t result = m_intf->rs.KTDRSet_SetOption(m_handle, id, KTDLONG, &value);
  if (checked) check(result, XKtdError::srcRecordsetModule);
}

// The value is kept for the next open in either case, and an open recordset also passes it to the
// module immediately.
void CKtdRecordset::setMaxPages(int32_t pages) {
  m_maxPages = pages;
  if (m_opened) setLongOption(KTDRSOPT_MAX_PAGES, pages, true);
}

void CKtdRecordset::setClientEncoding(KTDEncoding_t encoding) {
  m_clientEncoding = encoding;
  if (m_intf && m_handle) setLongOption(KTDPROP_CLIENT_ENCODING, encoding, true);
}

// The command gets the flag too because makeopen reads it back from there: a value set only on the
// recordset would be replaced at the next open. The module's answer to this option is not checked.
void CKtdRecordset::setNullConversion(bool on) {
  if (m_intf && m_handle) setLongOption(KTDPROP_NULL_CONVERSION, on ? 1 : 0, false);
  if (m_owner) m_owner->setNullConversion(on);
  m_nullConversion = on;
}

// Asks the module and not m_nullConversion, so the answer is false while there is no handle,
// whatever was set before.
bool CKtdRecordset::getNullConversion() {
  return m_intf && m_handle && getLongOption(KTDPROP_NULL_CONVERSION, 0) == 1;
}

void CKtdRecordset::setRepairUpdatedCacheFieldsNullData(bool on) {
  if (m_intf && m_handle) setLongOption(KTDPROP_REPAIR_NULL_DATA, on ? 1 : 0, false);
}

bool CKtdRecordset::getRepairUpdatedCacheFieldsNullData() {
  return m_intf && m_handle && getLongOption(KTDPROP_REPAIR_NULL_DATA, 0) == 1;
}

void CKtdRecordset::setBackgroundFetch(bool on) {
  refuseWhileOpen();
  m_backgroundFetch = on;
}

void CKtdRecordset::setAutoRefresh(bool on) {
  m_autoRefresh = on;
  if (m_opened) setLongOption(KTDRSOPT_AUTO_REFRESH, on ? 1 : 0, true);
}

// ---- Opening --------------------------------------------------------------

void* CKtdRecordset::recordsetModule() {
  void* module = CKtdEnvironment::GetRecordsetModule();
  if (!module) {
    module = osModuleLoad("rowcache.dll");
    if (!module) fail("Cannot load library. ");
    CKtdEnvironment::SetRecordsetModule(module);
  }
  return module;
}

// Looks the table up through the module's one exported entry point. A missing export, an unknown
// interface and a record without a table each throw, so callers can use the result without a null
// test.
const void* CKtdRecordset::recordsetTable(const char* interfaceName) {
  void* module = recordsetModule();
  auto entry =
      reinterpret_cast<KTDGetModuleInterface_t>(osModuleSymbol(module, "KTDGetModuleInterface"));
  if (!entry) fail("Cannot find KTDGetModuleInterface in library. ");
  const tagKTDModuleInterface* record = entry(interfaceName, "rowcache");
  if (!record || !record->table) fail("Illegal interface. ");
  return record->table;
}

// The table is shared through CKtdEnvironment like the module itself. m_intf is set on each open
// because close clears it.
void CKtdRecordset::loadModule() {
  recordsetModule();
  auto* table = static_cast<const tagIKTRecordSet*>(CKtdEnvironment::GetRecordsetInterface());
  if (!table) {
    table = static_cast<const tagIKTRecordSet*>(recordsetTable("IKTRecordSet"));
    CKtdEnvironment::SetRecordsetInterface(const_cast<tagIKTRecordSet*>(table));
  }
  m_intf = table;
}

// Reconciles the cursor asked for here with what the command can deliver. It does nothing without
// a command, and makeopen as well as the location and type setters call it, so it must stay
// harmless when repeated.
void CKtdRecordset::AdjustCommand() {
  if (!m_owner) return;
  CKtdCommand& cmd = *m_owner;
  // Only a command that is not open yet can take new encodings and a cursor type. A client cursor
  // needs no more than a forward-only command, since the scrolling is done over the module's
  // cache.
  if (!cmd.IsOpened()) {
    cmd.setClientEncoding(m_clientEncoding);
    cmd.m_serverEncoding = m_serverEncoding;
    if (m_cursorLocation == KTDLOCATION_CLIENT) cmd.m_cursorType = KTDCURSOR_FORWARD_ONLY;
  }
  // Relies on cursor types being ordered by capability. A client location, a forward-only request
  // or a command that already offers at least the wanted type needs no change.
  if (m_cursorLocation == KTDLOCATION_CLIENT || m_cursorType == KTDCURSOR_FORWARD_ONLY ||
      cmd.getCursorType() >= m_cursorType)
    return;
  // Here the command offers less than was asked. A closed one is raised to the wanted type; an
  // open one can't change, so a server cursor throws, and a location that is neither client nor
  // server falls back to the client.
  if (!cmd.IsOpened()) {
    cmd.m_cursorType = m_cursorType;
  } else if (m_cursorLocation == KTDLOCATION_SERVER) {
    fail("Cursor haven't requested capability");
  } else {
    m_cursorLocation = KTDLOCATION_CLIENT;
  }
}

// Opens once; further calls return at once, which lets navigation and addAccessor call it freely.
// It settles the command, collects the creation properties, creates the module's recordset and
// then builds the fields.
void CKtdRecordset::makeopen() {
  if (m_tableMode) {
    makeopenMulti();
    return;
  }
  if (m_opened) return;
  loadModule();
  if (!m_owner) fail("Invalid command. ");
  AdjustCommand();

  CKtdCommand& cmd = *m_owner;
  std::vector<tagKTDPROPERTY> props;
  // Declared outside the block below because the property record holds its address. The same goes
  // for the other locals that follow: they must stay in scope until KTDRSet_Create has run.
  int32_t executed = 1;
  // A keyed cursor does not execute the command; its table and key properties take the place of
  // the statement handle.
  if (m_cursorLocation == KTDLOCATION_CLIENT && m_cursorType == KTDCURSOR_DYNAMIC) {
    addKeyedProperties(props);
  } else {
    if (!cmd.IsOpened()) cmd.execute();
    props.push_back(ktdPointerProp(KTDRSOPT_CMD_INTERFACE, cmd.GetIntf()));
    props.push_back(ktdPointerProp(KTDRSOPT_CMD_HANDLE, cmd.GetHandle()));
    props.push_back({KTDRSOPT_EXECUTED, KTDMODE_OPTIONAL, 0, {}, KTDLONG, &executed});
  }
  int32_t pageSize = m_pageSize;
  int32_t maxPages = m_maxPages;
  int32_t autoRefresh = m_autoRefresh ? 1 : 0;
  int32_t location = m_cursorLocation;
  int32_t autoTimestamp = m_autoTimestamp ? 1 : 0;
  int32_t blobLimit = m_blobLimit;
  // The server encoding is sent only when one side is ANSI and the other OEM. For ANSI on both
  // sides, for instance, 0 goes out instead.
  const bool mixed = (m_serverEncoding == KTDENC_ANSI && m_clientEncoding == KTDENC_OEM) ||
                     (m_serverEncoding == KTDENC_OEM && m_clientEncoding == KTDENC_ANSI);
  int32_t serverEncoding = mixed ? m_serverEncoding : 0;
  int32_t clientEncoding = m_clientEncoding;
  m_nullConversion = cmd.getNullConversion();
  int32_t nullConversion = m_nullConversion ? 1 : 0;
  int32_t cacheMode = kCacheScrollable;

  props.push_back(ktdLongProp(KTDRSOPT_PAGE_SIZE, &pageSize));
  props.push_back(ktdLongProp(KTDRSOPT_MAX_PAGES, &maxPages));
  props.push_back(ktdLongProp(KTDRSOPT_AUTO_REFRESH, &autoRefresh));
  props.push_back(ktdLongProp(KTDPROP_CURSOR_LOCATION, &location));
  props.push_back(ktdLongProp(KTDRSOPT_AUTO_TIMESTAMP, &autoTimestamp));
  // Without a positive limit neither blob property is sent. The same limit makes
  // createDefaultAccessor reserve row space for large values.
  if (m_blobLimit > 0) {
    m_blobCache = 1;
    props.push_back(ktdLongProp(KTDRSOPT_BLOB_LIMIT, &blobLimit));
    props.push_back(ktdLongProp(KTDRSOPT_BLOB_CACHE, &m_blobCache));
  }
  props.push_back(ktdLongProp(KTDPROP_SERVER_ENCODING, &serverEncoding));
  props.push_back(ktdLongProp(KTDPROP_CLIENT_ENCODING, &clientEncoding));
  props.push_back(ktdLongProp(KTDPROP_NULL_CONVERSION, &nullConversion));
  int32_t backgroundFetch = 1;
  if (m_backgroundFetch) props.push_back(ktdLongProp(KTDRSOPT_BACKGROUND_FETCH, &backgroundFetch));
  // The command may have been executed since the first call, so this one judges the cursor type it
  // really has now: a server cursor left with less than was asked throws before anything is
  // created.
  AdjustCommand();
  if (m_cursorLocation == KTDLOCATION_CLIENT && m_cursorType > KTDCURSOR_FORWARD_ONLY)
    props.push_back(ktdLongProp(KTDPROP_CACHE_MODE, &cacheMode));

  CKtdEnvironment* env = GetEnvironment();
  const int32_t result = m_intf->rs.KTDRSet_Create(&m_handle, static_cast<int32_t>(props.size()),
                                                   props.data(), env ? env->getErrSink() : nullptr);
  // Success is any result with one of the two low bits set. On failure the handle is cleared and
  // m_opened stays false, so a later call tries again from the start.
  if ((result & 3) == 0) {
    m_handle = nullptr;
    fail("Error creating recordset. ");
  }
  // Must be set before the fields are built: createDefaultAccessor ends in addAccessor, which
  // calls makeopen, and that call has to return at once instead of creating a second recordset.
  m_opened = true;
  int32_t count = 0;
  check(m_intf->rs.KTDRSet_GetFieldCount(m_handle, &count), XKtdError::srcRecordset);
  // When the module knows no columns yet, the fields are left to the first move, which builds them
  // while m_firstMove is still set.
  if (count != 0) createDefaultAccessor();
}

// ---- Fields and accessors -------------------------------------------------

CKtdField* CKtdRecordset::make_CKtdField(CKtdRecordset* recordset, const char* name,
                                         KTDValType_t type, void* buffer, int32_t length,
                                         int32_t* indicator, int32_t decimalDigits) {
  if (m_checkNumber10 && type == KTDDECIMAL && decimalDigits == 10)
    return new CKtdFieldNumber10(recordset, name, type, buffer, length, indicator);
  return new CKtdField(recordset, name, type, buffer, length, indicator);
}

void CKtdRecordset::deleteFields() {
  for (CKtdField* field : m_fields) delete field;
  m_fields.clear();
}

// Rebuilds fields, row buffer and default accessor from the module's column descriptions. Earlier
// CKtdField pointers and references become invalid. The first pass only computes offsets, because
// the buffer must have its final size before pointers into it are handed out.
void CKtdRecordset::createDefaultAccessor() {
  int32_t n = 0;
  check(m_intf->rs.KTDRSet_GetFieldCount(m_handle, &n), XKtdError::srcRecordset);
  deleteFields();
  m_rowBuffer.clear();
  // The old accessor leaves the list before it is freed, or updateAccessors would later follow a
  // dangling pointer.
  if (m_defaultAccessor) {
    delAccessor(m_defaultAccessor);
    m_defaultAccessor->m_owner = nullptr;
    delete m_defaultAccessor;
    m_defaultAccessor = nullptr;
  }
  auto accessor = std::make_unique<CKtdDynAccessor>(true);
  // Large values get room in the row only when cached, and never in table
  // mode, where the module keeps them.
  const bool lobsCached = m_blobLimit > 0 && !m_tableMode;

  std::vector<tagKTDDESCRIBEITEM> items(n);
  std::vector<size_t> offsets(n);
  size_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    tagKTDDESCRIBEITEM& item = items[i];
    item = {};
    // Columns are numbered from 1 in the module and from 0 in m_fields, hence the i + 1 here and
    // in SetExtraInfo.
    check(m_intf->rs.KTDRSet_DescribeField(m_handle, i + 1, &item), XKtdError::srcRecordset);
    // Every column, and the indicator words after them, start on an 8-byte
    // boundary, so that typed pointers into the row are aligned.
    total = (total + 7) & ~size_t(7);
    // Columns that take 4 and 10 bytes start at 0 and 8; the end, 18, is rounded up to 24, where
    // two 4-byte indicators follow, giving a buffer of 32 bytes.
    offsets[i] = total;
    // An uncached large value adds nothing to the total, so its offset may be the same as that of
    // the column after it.
    if (!isLob(item.valueType)) {
      total += CKtdField::getKtdTypeSize(static_cast<KTDValType_t>(item.valueType), item.size);
    } else if (lobsCached) {
      item.size = m_blobLimit;
      total += m_blobLimit;
    }
  }
  total = (total + 7) & ~size_t(7);
  m_rowBuffer.assign(total + sizeof(int32_t) * n, 0);
  auto* indicators = reinterpret_cast<int32_t*>(m_rowBuffer.data() + total);
  for (int32_t i = 0; i < n; ++i) indicators[i] = KTD_IND_NULL;

  for (int32_t i = 0; i < n; ++i) {
    const tagKTDDESCRIBEITEM& item = items[i];
    const auto type = static_cast<KTDValType_t>(item.valueType);
    void* buffer = m_rowBuffer.data() + offsets[i];
    CKtdField* field = make_CKtdField(this, item.name, type, buffer, item.size, &indicators[i],
                                      item.decimalDigits);
    field->SetExtraInfo(const_cast<tagIKTRecordSet*>(m_intf), m_handle, this, i + 1);
    // An uncached large value gets a field but no binding: it has no room of its own in the row,
    // and filling it would overwrite the neighbouring data.
    if (!isLob(type) || lobsCached)
      accessor->AddBinding(item.ordinal, type, buffer, item.size, &indicators[i]);
    m_fields.push_back(field);
  }
  m_firstMove = false;
  sendKeyedOrder();
  // The member takes ownership before the accessor is registered, so if addAccessor throws, close
  // still frees it.
  m_defaultAccessor = accessor.release();
  addAccessor(m_defaultAccessor);
}

// Opens the recordset if needed and registers the accessor's bindings, which end at the first
// record with ordinal 0. The owner is set only after the module has accepted them, and
// updateAccessor refuses an accessor without it.
void CKtdRecordset::addAccessor(CKtdAccessor* accessor) {
  makeopen();
  m_accessors.push_back(accessor);
  tagKTDRSETBINDING* bindings = accessor->getBindings();
  int32_t count = 0;
  while (bindings[count].ordinal != 0) ++count;
  check(m_intf->rs.KTDRSet_AddAccessor(m_handle, count, bindings, accessor->getBase(),
                                       &accessor->m_moduleId),
        XKtdError::srcRecordsetModule);
  accessor->m_owner = this;
}

// End of data is a normal answer here and returns false; other failures go through check. An
// accessor loses its owner when the recordset closes, so it must be added again after a reopen.
bool CKtdRecordset::updateAccessor(CKtdAccessor* accessor) {
  if (accessor->m_owner != this)
    throw XKtdError(XKtdError::srcRecordsetModule, "Accessor is not added to this recordset",
                    GetEnvironment(), false);
  const int32_t result = m_intf->rs.KTDRSet_GetData(m_handle, accessor->m_moduleId);
  if (result == KTD_RC_NO_DATA) return false;
  check(result, XKtdError::srcRecordsetModule);
  return true;
}

// Does nothing on a closed recordset. Unlike updateAccessor it gives the no-data result no special
// treatment but hands it to check like the others.
void CKtdRecordset::updateAccessors(bool all) {
  if (!m_opened) return;
  for (CKtdAccessor* accessor : m_accessors)
    if (all || accessor->m_autoFetch)
      check(m_intf->rs.KTDRSet_GetData(m_handle, accessor->m_moduleId),
            XKtdError::srcRecordsetModule);
}

// Only takes the accessor off the refresh list. Freeing it, clearing its owner and dropping the
// module's side are left to the callers, as createDefaultAccessor and moreResults do.
void CKtdRecordset::delAccessor(CKtdAccessor* accessor) {
  m_accessors.erase(std::remove(m_accessors.begin(), m_accessors.end(), accessor),
                    m_accessors.end());
}

void CKtdRecordset::PutData(int32_t column) {
  if (!m_opened || !m_defaultAccessor) return;
  // The module reads the column list up to the closing 0, so column must be a number counted from
  // 1.
  const int32_t columns[2] = {column, 0};
  m_intf->rs.KTDRSet_SetData(m_handle, m_defaultAccessor->m_moduleId, columns);
}

// Returns a 0-based index or -1. With duplicate column names the first one wins, and a null name
// is looked up as an empty one.
int32_t CKtdRecordset::findField(const char* name) const {
  if (!name) name = "";
  for (size_t i = 0; i < m_fields.size(); ++i)
    if (sameNameIgnoringCase(m_fields[i]->getName(), name)) return static_cast<int32_t>(i);
  return -1;
}

// The look-up is traced before the check, so that a failed one also appears in the trace; the
// field is therefore read only when the index is valid.
CKtdField& CKtdRecordset::getFld(int32_t index) {
  const bool valid = index >= 0 && index < getFldCount();
  traceField(index, nullptr, valid ? m_fields[index] : nullptr);
  if (!valid) fail("Invalid field index. ");
  return *m_fields[index];
}

CKtdField& CKtdRecordset::getFld(const char* name) {
  const int32_t index = findField(name);
  traceField(index, name ? name : "", index >= 0 ? m_fields[index] : nullptr);
  if (index < 0) fail("Invalid field name. ");
  return *m_fields[index];
}

// Unlike findField it never returns -1 but throws, and unlike getFld it leaves no trace.
int32_t CKtdRecordset::getFldIndex(const char* name) {
  const int32_t index = findField(name);
  if (index < 0) fail("Invalid field name. ");
  return index;
}

// ---- Navigation -----------------------------------------------------------

void CKtdRecordset::requireScrollable() const {
  if (m_cursorLocation == KTDLOCATION_SERVER &&
      (!m_owner || m_owner->getCursorType() == KTDCURSOR_FORWARD_ONLY))
    fail("Can't move forward-only cursor");
}

void CKtdRecordset::afterMove() {
  // Fields must exist before the accessors are refreshed, because a rebuild replaces the default
  // accessor and the buffer it fills.
  if (m_firstMove) createDefaultAccessor();
  updateAccessors(false);
}

// The common ending of the locking moves: success refreshes the accessors,
// 256 and 512 answer false, anything else has already reached the error
// list and throws.
bool CKtdRecordset::lockingMove(int32_t result, bool buildOnNoData) {
  // The two low bits mark success; 256 and 512 have neither, so they fall through to the tests
  // below.
  if ((result & 3) != 0) {
    m_lockState = lockNone;
    afterMove();
    return true;
  }
  if (result == KTD_RC_NO_DATA) {
    // Lets an empty result still show its columns after the first moveNext; movePrev passes false
    // and builds nothing here.
    if (buildOnNoData && m_firstMove) createDefaultAccessor();
    return false;
  }
  if (result == KTD_RC_LOCK_FAILED) {
    m_lockState = lockFailed;
    return false;
  }
  throw XKtdError(XKtdError::srcRecordset, "SQL Errors occured. ", GetEnvironment(), false);
}

// Differs from lockingMove in that no failure throws: every result without a low bit answers
// false, and only a failed lock changes the lock state.
bool CKtdRecordset::endMove(int32_t result) {
  if ((result & 3) == 0) {
    if (result == KTD_RC_LOCK_FAILED) m_lockState = lockFailed;
    return false;
  }
  m_lockState = lockNone;
  afterMove();
  return true;
}

// Needs no scrollable cursor, as stepping forward suits a forward-only one. Table mode has no
// branch of its own here, since makeopen turns to makeopenMulti and the call then goes through the
// same slots.
bool CKtdRecordset::moveNext() {
  makeopen();
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MoveNext(m_handle);
  traceMove("MoveNext", result);
  return lockingMove(result, true);
}

bool CKtdRecordset::movePrev() {
  if (m_tableMode) return movePrevMulti();
  makeopen();
  // Comes after makeopen because opening can still change the cursor location and the command's
  // type, which this test reads.
  requireScrollable();
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MovePrev(m_handle);
  traceMove("MovePrev", result);
  return lockingMove(result, false);
}

bool CKtdRecordset::moveFirst() {
  if (m_tableMode) return moveFirstMulti();
  makeopen();
  requireScrollable();
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MoveFirst(m_handle);
  traceMove("MoveFirst", result);
  return endMove(result);
}

bool CKtdRecordset::moveLast() {
  if (m_tableMode) return moveLastMulti();
  makeopen();
  requireScrollable();
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MoveLast(m_handle);
  traceMove("MoveLast", result);
  return endMove(result);
}

// Leaves the lock state alone, and any failure, end of data included, is just false. In table mode
// it always answers false.
bool CKtdRecordset::move(intptr_t count, KTDOrientation_t origin) {
  if (m_tableMode) return moveMulti();
  makeopen();
  requireScrollable();
  if ((m_intf->rs.KTDRSet_Move(m_handle, count, origin) & 3) == 0) return false;
  afterMove();
  return true;
}

// Only a result with both low bits set means yes, so plain success, 2, reads as no. Asking opens
// the recordset, which may execute the command.
bool CKtdRecordset::getBOF() {
  makeopen();
  return (m_intf->rs.KTDRSet_IsBOF(m_handle) & 3) == 3;
}

bool CKtdRecordset::getEOF() {
  makeopen();
  return (m_intf->rs.KTDRSet_IsEOF(m_handle) & 3) == 3;
}

uint32_t CKtdRecordset::getRecCount() {
  makeopen();
  if (!m_intf) return 0;
  int32_t count = 0;
  m_intf->rs.KTDRSet_GetRecCount(m_handle, &count);
  return static_cast<uint32_t>(count);
}

// False means there is no further result. After true the columns may differ, so field references
// taken earlier must not be used again.
bool CKtdRecordset::moreResults() {
  makeopen();
  const int32_t result = m_intf->rs.KTDRSet_MoreResults(m_handle);
  if (result == KTD_RC_NO_DATA) return false;
  if ((result & 3) == 0)
    throw XKtdError(XKtdError::srcRecordset, "SQL Errors occured. ", GetEnvironment(), false);
  // The module's accessor is dropped first, while its id is still at hand: createDefaultAccessor
  // frees only the client's object.
  if (m_defaultAccessor) m_intf->rs.KTDRSet_DeleteAccessor(m_handle, m_defaultAccessor->m_moduleId);
  createDefaultAccessor();
  return true;
}

void CKtdRecordset::reset() {
  makeopen();
  check(m_intf->rs.KTDRSet_Reset(m_handle, nullptr, 0), XKtdError::srcRecordsetModule);
}

// Runs the command again but leaves the recordset closed; the next move or other call that goes
// through makeopen opens it over the new result.
void CKtdRecordset::refresh() {
  if (m_tableMode) return;
  close();
  if (m_owner) m_owner->execute();
}

// May be called repeatedly, also on a recordset that was never opened. Errors from user commands
// and from the module are swallowed so that the remaining cleanup still runs, which the destructor
// depends on.
void CKtdRecordset::close() {
  if (m_tableMode) {
    closeMulti();
    return;
  }
  for (CKtdCommand*& command : m_userCmds) {
    if (!command) continue;
    try {
      command->close();
    } catch (...) {
    }
    // The loop variable is a reference, so this clears the slot itself and a second close does not
    // touch the caller's command again.
    command = nullptr;
  }
  if (m_intf && m_handle) {
    try {
      m_intf->rs.KTDRSet_Close(m_handle);
    } catch (...) {
    }
  }
  m_handle = nullptr;
  m_intf = nullptr;
  m_opened = false;
  m_pkCache.clear();
  m_keyCache.clear();
  deleteFields();
  // Writes to every registered accessor, so those of the caller must still exist at this point.
  // The default accessor is on the same list and is therefore deleted only afterwards.
  for (CKtdAccessor* accessor : m_accessors) accessor->m_owner = nullptr;
  m_accessors.clear();
  delete m_defaultAccessor;
  m_defaultAccessor = nullptr;
  m_rowBuffer.clear();
}
