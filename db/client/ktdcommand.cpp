// CKtdCommand: settings, the parameter list, opening, binding, execution
// and the statement texts of table and procedure commands.
#include "ktdcommand.h"

#include <algorithm>
#include <cstring>

#include "ktdconnection.h"
#include "ktdenvironment.h"

namespace {

// Folds only the letters A to Z; other bytes, Cyrillic ones included, must match exactly. The
// length test comes first, so the loop stays inside both strings. b must not be null.
bool sameNameIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The property carries the address of the value, not a copy, so the variable must live until the
// module call that takes the property has returned.
tagKTDPROPERTY longProperty(int32_t id, int32_t* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLONG, value};
}

// Closes the cursor and releases the module's binding sets, keeping any
// large-object files the caller named.
constexpr int32_t kCloseKeepFiles = 1;

}  // namespace

CKtdCommand::CKtdCommand() = default;

CKtdCommand::CKtdCommand(CKtdConnection& connection, const char* text, KTDCursorType_t cursorType,
                         int32_t timeout, bool prepared, int32_t options)
    : CKtdBase(&connection),
      m_text(text ? text : ""),
      m_timeout(timeout),
      m_prepared(prepared),
      m_options(options),
      m_cursorType(cursorType) {}

// Parameters belong to the command and go with it. Freeing them makes no module call, and close
// swallows a failure to free the handle.
CKtdCommand::~CKtdCommand() {
  clearParams();
  close();
}

// ---- Errors ---------------------------------------------------------------

void CKtdCommand::fail(const char* text, bool isSql) const {
  // Always throws; callers rely on that and use an index or pointer right after their test without
  // an else branch.
  throw XKtdError(XKtdError::srcCommand, text, m_owner, isSql);
}

void CKtdCommand::refuseWhileOpen() const {
  if (m_opened) fail("Property is read-only while object is opened. ");
}

CKtdEnvironment* CKtdCommand::GetEnvironment() const {
  return m_owner ? m_owner->getEnvironment() : nullptr;
}

// Without a connection there is no environment to judge the result, so a plain rule applies: 2 and
// 3 pass, other odd values are plain errors and other even values are SQL errors. For example, 1
// throws "Plain error. " and 0 throws the SQL text. KTD_RC_NO_DATA is no exception to this rule,
// so callers that accept it must test for it first.
void CKtdCommand::check(int32_t result, XKtdError::Source source) const {
  if (CKtdEnvironment* env = GetEnvironment()) {
    env->check(result, source);
    return;
  }
  if (result == 2 || result == 3) return;
  const bool odd = (result & 1) != 0;
  throw XKtdError(source, odd ? "Plain error. " : "SQL Errors occured. ",
                  static_cast<const CKtdEnvironment*>(nullptr), !odd);
}

// ---- Settings -------------------------------------------------------------

bool CKtdCommand::setConnection(CKtdConnection* connection) {
  // The test comes first, as the encoding setter used below does not refuse an open command. A
  // null connection leaves the encodings as they were, and makeopen then fails until another is
  // set.
  refuseWhileOpen();
  m_owner = connection;
  if (connection) {
    m_serverEncoding = connection->getServerEncoding();
    setClientEncoding(connection->getClientEncoding());
  }
  return true;
}

// Allowed while open, because execute builds its statement from m_text on every run. A null text
// is stored as an empty one.
bool CKtdCommand::setCmdText(const char* text) {
  m_text = text ? text : "";
  return true;
}

bool CKtdCommand::setCmdType(CmdType_t type) {
  m_type = type;
  return true;
}

bool CKtdCommand::setPrepared(bool prepared) {
  refuseWhileOpen();
  m_prepared = prepared;
  return true;
}

bool CKtdCommand::setTimeout(int32_t timeout) {
  refuseWhileOpen();
  m_timeout = timeout;
  return true;
}

bool CKtdCommand::setCursorType(KTDCursorType_t type) {
  refuseWhileOpen();
  m_cursorType = type;
  return true;
}

bool CKtdCommand::setOptions(int32_t options) {
  refuseWhileOpen();
  m_options = options;
  return true;
}

bool CKtdCommand::setBlockSize(int32_t size) {
  refuseWhileOpen();
  // Zero and negative sizes are all stored as 0, for which makeopen leaves the block size property
  // out.
  m_blockSize = size > 0 ? size : 0;
  return true;
}

// Works open or closed: without a handle the value is only remembered, and makeopen calls this
// again once the handle exists. The module's answer is not checked.
bool CKtdCommand::setNullConversion(bool on) {
  m_nullConversion = on;
  if (m_handle) {
    int32_t value = on ? 1 : 0;
    m_intf->KTDCmd_SetAttribute(m_handle, KTDPROP_NULL_CONVERSION, KTDLONG, &value);
  }
  return true;
}

// Hides the setter of CKtdEncBase and, unlike it, accepts a change while open, passing it on to
// the module at once. While closed the value waits for makeopen.
void CKtdCommand::setClientEncoding(KTDEncoding_t encoding) {
  m_clientEncoding = encoding;
  if (m_handle) {
    int32_t value = encoding;
    m_intf->KTDCmd_SetAttribute(m_handle, KTDPROP_CLIENT_ENCODING, KTDLONG, &value);
  }
}

bool CKtdCommand::setParamArraySize(uint32_t rows) {
  m_paramArraySize = rows;
  // The array size takes effect only when parameters are bound, so an open command must bind again
  // before its next run.
  markBindingStale();
  return true;
}

// Only the pointer is kept: the accessor must outlive its use here, and the command does not
// delete it. A null accessor puts the parameter list back in charge of binding.
bool CKtdCommand::setParamAccessor(CKtdParamAccessor* accessor, uint32_t rows) {
  m_paramAccessor = accessor;
  m_paramArraySize = rows;
  markBindingStale();
  return true;
}

// Needs no new binding, since the order entries only shape the text, which is built on every
// execution.
bool CKtdCommand::setOrderAccessor(CKtdNameAccessor* accessor) {
  m_orderAccessor = accessor;
  return true;
}

bool CKtdCommand::setWhereAccessor(CKtdNameAccessor* accessor) {
  m_whereAccessor = accessor;
  return true;
}

// ---- Parameters -----------------------------------------------------------

CKtdParameter* CKtdCommand::findParam(const char* name) const {
  const int32_t index = getParamIndexEx(name);
  return index < 0 ? nullptr : m_params[index];
}

// An existing parameter keeps its name, its object and its place in the list, so pointers the
// caller holds stay good. A new one is owned by m_params until deleteParam or clearParams deletes
// it.
CKtdParameter* CKtdCommand::putParam(CKtdParameter* existing, const char* name, KTDValType_t type,
                                     void* buffer, int32_t* indicator, int32_t length,
                                     KTDBindParamIO_t direction, bool wide) {
  if (existing) {
    existing->reInitParmType(type, buffer, length, indicator, wide);
    existing->setDirection(direction);
    return existing;
  }
  auto* param = new CKtdParameter(this, name, type, buffer, indicator, length, direction, wide);
  m_params.push_back(param);
  return param;
}

CKtdParameter* CKtdCommand::addParam(const char* name, KTDValType_t type, void* buffer,
                                     int32_t* indicator, int32_t length, KTDBindParamIO_t direction,
                                     bool wide) {
  // An empty or null name matches nothing here, so each such call appends another parameter.
  CKtdParameter* existing = name && *name ? findParam(name) : nullptr;
  return putParam(existing, name, type, buffer, indicator, length, direction, wide);
}

CKtdParameter* CKtdCommand::addParam(const char* name, const char* valueName,
                                     KTDBindParamVer_t version, KTDBindParamIO_t direction,
                                     bool wide) {
  CKtdParameter* param = name && *name ? findParam(name) : nullptr;
  if (param) {
    // Whatever the parameter held before is cleared first, as it now gets its value by valueName
    // and starts with no caller buffer.
    param->clear();
    param->reInitParmType(KTDBYTES8192, nullptr, 0, nullptr, wide);
    param->setDirection(direction);
  } else {
    param = new CKtdParameter(this, name, KTDBYTES8192, nullptr, nullptr, 0, direction, wide);
    m_params.push_back(param);
  }
  param->setValName(valueName);
  param->setVersion(version);
  return param;
}

CKtdParameter* CKtdCommand::insertParam(int32_t index, const char* name, KTDValType_t type,
                                        void* buffer, int32_t* indicator, int32_t length,
                                        KTDBindParamIO_t direction, bool wide) {
  // An index equal to the count appends. Inserting moves later parameters up by one, and with them
  // their ordinals at the next binding. Names are not compared, so a duplicate is possible and a
  // search by name finds the first.
  if (index < 0 || index > getParamCount()) fail("Invalid parameter index. ");
  auto* param = new CKtdParameter(this, name, type, buffer, indicator, length, direction, wide);
  m_params.insert(m_params.begin() + index, param);
  return param;
}

// Returns the first match or -1. A null name is searched for as an empty one.
int32_t CKtdCommand::getParamIndexEx(const char* name) const {
  if (!name) name = "";
  for (size_t i = 0; i < m_params.size(); ++i)
    if (sameNameIgnoringCase(m_params[i]->m_name, name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t CKtdCommand::getParamIndex(const char* name) const {
  const int32_t index = getParamIndexEx(name);
  if (index < 0) fail("Invalid parameter name. ");
  return index;
}

// The reference stays valid until that parameter is deleted; adding others moves only the pointers
// in the list.
CKtdParameter& CKtdCommand::getParam(int32_t index) const {
  if (index < 0 || index >= getParamCount()) fail("Invalid parameter index. ");
  return *m_params[index];
}

CKtdParameter& CKtdCommand::getParam(const char* name) const {
  return *m_params[getParamIndex(name)];
}

void CKtdCommand::deleteParam(int32_t index) {
  // Called only for its range check, which throws before anything is deleted.
  getParam(index);
  delete m_params[index];
  m_params.erase(m_params.begin() + index);
  markBindingStale();
}

void CKtdCommand::deleteParam(const char* name) { deleteParam(getParamIndex(name)); }

void CKtdCommand::clearParams() {
  for (CKtdParameter* param : m_params) delete param;
  m_params.clear();
  // The module may still be bound to the deleted parameters' buffers; the mark makes execute bind
  // anew before it runs.
  markBindingStale();
}

// Replaces the parameter list with the one the module describes for the procedure. The command is
// opened for every type, but the list of other types is left alone.
void CKtdCommand::refreshParams() {
  makeopen();
  if (m_type != KTDCMD_STORED_PROC) return;
  tagKTDPROPERTY props[2] = {
      {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, m_text.data()},
      {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDBINARY, nullptr},
  };
  check(m_intf->KTDCmd_Execute(m_handle, 2, props, m_bindingId), XKtdError::srcCommand);
  // Cleared only after the module has accepted the procedure name, so a failure up to there keeps
  // the caller's list. From here on the caller's own buffers are no longer used.
  clearParams();
  // The module reports how many parameters there are even when the array is
  // too small for them: describe again with room for all.
  std::vector<tagKTDDESCRIBEITEM> items(32);
  int32_t count = static_cast<int32_t>(items.size());
  check(m_intf->KTDCmd_Describe(m_handle, 2, &count, items.data()), XKtdError::srcCommand);
  // With 40 parameters the first call sets count to 40, above the 32 items; the array grows to 40
  // and the second call fills them all.
  if (count > static_cast<int32_t>(items.size())) {
    items.resize(count);
    check(m_intf->KTDCmd_Describe(m_handle, 2, &count, items.data()), XKtdError::srcCommand);
  }
  // The second answer may differ from the first; the limit keeps the loop within the array.
  if (count > static_cast<int32_t>(items.size())) count = static_cast<int32_t>(items.size());
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDDESCRIBEITEM& item = items[i];
    // A national text parameter is a wide-text parameter of the plain type.
    const bool national = (item.valueType & KTDBIND_NATIONAL) != 0;
    const auto type = static_cast<KTDValType_t>(item.valueType & ~uint32_t(KTDBIND_NATIONAL));
    addParam(item.name, type, nullptr, nullptr, item.size, static_cast<KTDBindParamIO_t>(item.kind),
             national);
  }
}

// ---- Opening and binding --------------------------------------------------

void CKtdCommand::makeopen() {
  // Returning at once lets execute and refreshParams call this freely. Otherwise the connection
  // must be open first, since the driver interface and the parent handle come through it.
  if (m_opened) return;
  if (!m_owner) fail("Invalid connection. ");
  m_owner->open();
  m_intf = static_cast<const tagIKTCmd*>(GetEnvironment()->GetDriverInterface("IKTCmd"));

  int32_t cursorType = m_cursorType;
  // The server encoding is sent only when one side is ANSI and the other OEM. An OEM server with
  // an ANSI client sends KTDENC_OEM; OEM on both sides sends 0.
  const bool mixed = (m_serverEncoding == KTDENC_ANSI && m_clientEncoding == KTDENC_OEM) ||
                     (m_serverEncoding == KTDENC_OEM && m_clientEncoding == KTDENC_ANSI);
  int32_t serverEncoding = mixed ? m_serverEncoding : 0;
  int32_t clientEncoding = m_clientEncoding;
  int32_t blockSize = m_blockSize;
  // Room for the most that can be added: three fixed properties, the block size and the text. They
  // point at the locals above, which live through KTDCmd_Create.
  tagKTDPROPERTY props[5];
  int32_t count = 0;
  props[count++] = longProperty(KTDPROP_CURSOR_TYPE, &cursorType);
  props[count++] = longProperty(KTDPROP_SERVER_ENCODING, &serverEncoding);
  props[count++] = longProperty(KTDPROP_CLIENT_ENCODING, &clientEncoding);
  if (blockSize >= 1) props[count++] = longProperty(KTDPROP_BLOCK_SIZE, &blockSize);
  if (!m_textAtExecute)
    props[count++] = {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, m_text.data()};
  check(m_intf->KTDCmd_Create(m_owner->GetHandle(), &m_handle, count, props),
        XKtdError::srcCommand);
  // Must follow the creation, because the setting reaches the module only through a handle.
  setNullConversion(m_nullConversion);
  // Set before binding, so a binding that fails leaves an open command, which close can still
  // free.
  m_opened = true;
  if (m_textAtExecute) {
    if (m_paramAccessor)
      bindAccessor();
    else
      createBinding();
  }
}

// Unlike the public setters that ignore the module's answer, a refusal here throws.
void CKtdCommand::setAttribute(int32_t id, int32_t value) {
  check(m_intf->KTDCmd_SetAttribute(m_handle, id, KTDLONG, &value), XKtdError::srcCommand);
}

// The module keeps the array size it was last given: it hears of every
// change, also one back to a single row, and of an array's layout.
void CKtdCommand::announceArraySize(bool columnWise) {
  // From an announced size of 1, setting 1 sends nothing and 10 sends the size and layout. Binding
  // again at 10 sends both again, as the layout may have changed; going back to 1 sends the size
  // alone.
  if (m_paramArraySize == m_announcedArraySize && m_paramArraySize <= 1) return;
  setAttribute(KTDPROP_PARAM_ARRAY_SIZE, static_cast<int32_t>(m_paramArraySize));
  if (m_paramArraySize > 1) setAttribute(KTDPROP_COLUMN_WISE, columnWise ? 1 : 0);
  // Recorded after the module has accepted the values, so a failed announcement is repeated at the
  // next binding.
  m_announcedArraySize = m_paramArraySize;
}

void CKtdCommand::createBinding() {
  // The module reads as many rows of every buffer as the array size says: a
  // parameter's own buffer or indicator words must have them (a caller's
  // memory is the caller's to size).
  for (const CKtdParameter* p : m_params) {
    // Any one of the three is enough: a caller's buffer with the embedded indicator still counts,
    // and with one row it is refused for an array size of 10. This runs before the module is told
    // anything.
    const bool ownMemory =
        p->m_ownsBuffer || p->m_ownsIndicator || p->m_indicator == &p->m_embeddedIndicator;
    if (ownMemory && p->m_rows < m_paramArraySize)
      fail("Parameter buffers hold fewer rows than the parameter array size. ");
  }
  std::vector<tagKTDBINDING> records;
  records.reserve(m_params.size());
  for (size_t i = 0; i < m_params.size(); ++i) {
    CKtdParameter& p = *m_params[i];
    tagKTDBINDING b{};
    // Ordinals follow list order and start at 1, so the order of m_params must match the markers
    // in the text.
    b.ordinal = static_cast<uint32_t>(i + 1);
    b.direction = p.getDirection();
    // Puts back the national bit that refreshParams strips from a described type.
    b.valueType = p.getType() | (p.isUnicodeField() ? uint32_t(KTDBIND_NATIONAL) : 0);
    b.data = p.getValPtr();
    b.indicator = p.getIndLenPtr();
    b.bufferLength = p.getBufferLen();
    records.push_back(b);
  }
  // Each parameter has a separate buffer for all its rows, hence column-wise.
  announceArraySize(true);
  check(m_intf->KTDCmd_Bind(m_handle, static_cast<int32_t>(records.size()),
                            records.empty() ? nullptr : records.data(), &m_bindingId),
        XKtdError::srcCommand);
  // The accessor's records are dropped only when the module has taken the new set.
  m_rowBindings.clear();
  m_bindingStale = false;
}

// Lays the accessor's bindings out once per row, row after row. With 3 bindings, 4 rows and a row
// size of 100 there are 12 records, and record 7, counted from 0, is binding 1 of row 2 with its
// data 200 bytes further on.
void CKtdCommand::bindAccessor() {
  announceArraySize(false);
  // The list ends at ordinal 0, and a null list counts as having no bindings.
  const tagKTDBINDING* row0 = m_paramAccessor->getBindings();
  size_t n = 0;
  while (row0 && row0[n].ordinal != 0) ++n;
  const intptr_t rowSize = m_paramAccessor->getRowSize();
  std::vector<tagKTDBINDING> records;
  records.reserve(n * m_paramArraySize);
  for (uint32_t r = 0; r < m_paramArraySize; ++r) {
    for (size_t i = 0; i < n; ++i) {
      tagKTDBINDING b = row0[i];
      b.data = static_cast<char*>(b.data) + r * rowSize;
      records.push_back(b);
    }
  }
  // The swap leaves the previous records in the local vector, so they stay allocated until
  // KTDCmd_Bind has returned.
  m_rowBindings.swap(records);
  // The count is that of one row, though the array holds n records for every row; the row count
  // went out with the array size.
  check(m_intf->KTDCmd_Bind(m_handle, static_cast<int32_t>(n),
                            m_rowBindings.empty() ? nullptr : m_rowBindings.data(), &m_bindingId),
        XKtdError::srcCommand);
  m_bindingStale = false;
}

// Keeps the handle, so the command stays open and can run again. A closed command is left alone.
void CKtdCommand::reset() {
  if (m_opened) m_intf->KTDCmd_CloseCursor(m_handle, kCloseKeepFiles);
}

void CKtdCommand::rebind() {
  if (!m_opened) return;
  reset();
  createBinding();
}

void CKtdCommand::close() {
  // A failed creation can leave the interface set without a handle; there is nothing to free then.
  if (!m_intf || !m_handle) return;
  // The destructor runs this, so no exception may escape. The handle is forgotten even when the
  // module fails to free it.
  try {
    check(m_intf->KTDCmd_Free(m_handle), XKtdError::srcCommand);
  } catch (...) {
  }
  m_rowBindings.clear();
  m_handle = nullptr;
  m_intf = nullptr;
  m_opened = false;
  // The next module command has heard of no array yet, so a larger size must be announced again
  // after reopening.
  m_announcedArraySize = 1;
}

void CKtdCommand::cancel() { fail("la-la-la", true); }

// ---- Execution ------------------------------------------------------------

std::string CKtdCommand::tableText() const {
  // Names go into the text as given, so any quoting or schema prefix must already be in them.
  std::string text = "SELECT * FROM " + m_text;
  if (m_whereAccessor && !m_whereAccessor->entries().empty()) {
    text += " WHERE ";
    bool first = true;
    for (const CKtdNameAccessor::Entry& e : m_whereAccessor->entries()) {
      std::string comparison;
      // The bits are tested in an order that spells SQL operators: flags 5 on ID gives "ID >= ?",
      // 3 gives "<=" and 6 gives "<>".
      if (e.flags & 2) comparison += "<";
      if (e.flags & 4) comparison += ">";
      if (e.flags & 1) comparison += "=";
      text += (first ? "" : " AND ") + e.name + " " + comparison + " ?";
      first = false;
    }
  }
  if (m_orderAccessor && !m_orderAccessor->entries().empty()) {
    text += " ORDER BY ";
    bool first = true;
    for (const CKtdNameAccessor::Entry& e : m_orderAccessor->entries()) {
      // Here flags is a plain value, not a set of bits: 2 sorts upward and anything else downward.
      text += (first ? "" : ", ") + e.name + (e.flags == 2 ? " ASC" : " DESC");
      first = false;
    }
  }
  return text;
}

// Only the first parameter can be the return value, whose marker stands before the call. With it
// and two more the text is "{? = call P (?,?)}"; with no parameters it is "{call P ()}".
std::string CKtdCommand::procedureText() const {
  size_t first = 0;
  std::string text;
  if (!m_params.empty() && m_params[0]->getDirection() == KTDPARAM_RETURN_VALUE) {
    text = "{? = call " + m_text + " (";
    first = 1;
  } else {
    text = "{call " + m_text + " (";
  }
  for (size_t i = first; i < m_params.size(); ++i) text += i == first ? "?" : ",?";
  return text + ")}";
}

std::string CKtdCommand::statementText() const {
  switch (m_type) {
    case KTDCMD_TEXT:
      return m_text;
    case KTDCMD_TABLE:
      return tableText();
    case KTDCMD_STORED_PROC:
      return procedureText();
  }
  // Reached only by a type outside the three cases, which yields an empty statement.
  return std::string();
}

// Each WHERE entry has a parameter of its name, made on the first execution
// and re-initialised on the next.  A name that comes twice (a range on one
// column) takes the next parameter of that name, so that every marker of
// the text has its own.
void CKtdCommand::addWhereParams() {
  // For entries D >= and D <= the first run makes two parameters called D. On the next run the
  // first entry takes the first of them, and the second entry skips it as taken and gets the
  // other.
  std::vector<const CKtdParameter*> taken;
  for (CKtdNameAccessor::Entry& e : m_whereAccessor->entries()) {
    CKtdParameter* existing = nullptr;
    for (CKtdParameter* p : m_params) {
      if (!sameNameIgnoringCase(p->m_name, e.name.c_str())) continue;
      if (std::find(taken.begin(), taken.end(), p) != taken.end()) continue;
      existing = p;
      break;
    }
    // The parameter points into the entry itself for value and length, so the accessor's entries
    // must stay in place until the statement has run.
    taken.push_back(putParam(existing, e.name.c_str(), e.type, e.value, &e.lengthOrIndicator,
                             e.lengthOrIndicator, KTDPARAM_INPUT, false));
  }
}

int32_t CKtdCommand::execute() {
  // Comes before makeopen, which may bind the parameter list straight away and must find these in
  // it.
  if (m_whereAccessor) addWhereParams();
  makeopen();
  // A binding just made by makeopen is not stale and is not repeated. Otherwise reset closes the
  // previous cursor and releases the old binding set before the new one is made.
  if (m_textAtExecute && m_bindingStale) {
    reset();
    if (m_paramAccessor)
      bindAccessor();
    else
      createBinding();
  }
  // Kept in a local because the property below points into it until KTDCmd_Execute returns.
  std::string text = statementText();
  // A prepared command asks the module to prepare its text, which the
  // module then does again only when the text changes.
  int32_t mode = KTDEXEC_PREPARE_EXECUTE;
  tagKTDPROPERTY props[4] = {
      {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()},
      {KTDPROP_ROWS_AFFECTED, KTDMODE_REQUIRED, 0, {}, KTDBINARY, &m_recsAffected},
      {KTDPROP_RESERVED25, KTDMODE_REQUIRED, 0, {}, KTDPROPTYPE_NONE, nullptr},
      {KTDPROP_EXEC_MODE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &mode},
  };
  // The execution mode is last in the array, so passing 3 instead of 4 leaves it out for an
  // unprepared command.
  const int32_t result = m_intf->KTDCmd_Execute(m_handle, m_prepared ? 4 : 3, props, m_bindingId);
  // KTD_RC_NO_DATA is handed to the caller as a result and not thrown.
  if (result != KTD_RC_NO_DATA) check(result, XKtdError::srcCommand);
  // The module may report another cursor type than was asked for. The member is written directly
  // because setCursorType refuses an open command, and it starts from the old value in case the
  // module writes none.
  int32_t cursorType = m_cursorType;
  m_intf->KTDCmd_GetAttribute(m_handle, KTDPROP_CURSOR_TYPE, KTDLONG, &cursorType);
  m_cursorType = static_cast<KTDCursorType_t>(cursorType);
  return result;
}
