// The recordset's creation, options, reset, close and end tests.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

// Sets up a recordset from a property array, changes and answers its options while it is open, and
// resets and closes it. Open applies the properties first and only then picks the mode: without a
// client command it pages through a named table by key, otherwise it reads the command's result
// into a client cache or a small forward buffer. Most methods branch on tableMode_ and
// clientCache_, which Open settles. Positions are one-based, window bounds are zero-based cache
// indexes, and -1 in the bounds means an empty window. Close stops the prefetch thread before it
// frees any statement.
constexpr uint32_t kLong = KTDLONG, kText = KTDLPSTR, kPointer = KTDBINARY;

// The largest answers of GetOption 110 and 133, with their terminators.
constexpr size_t kTableNameSize = 1024, kStatementSize = 10240;

// The page limit of a table-mode window given none.
constexpr int32_t kDefaultPageLimit = 100;

// Leaves v untouched on a wrong type or a null value, so callers must test the result before they
// use it. The copy by memcpy asks no alignment of the caller's pointer.
bool readLong(const tagKTDPROPERTY& p, int32_t* v) {
  if (p.valueType != kLong || p.value == nullptr) return false;
  std::memcpy(v, p.value, sizeof *v);
  return true;
}

bool readLong(uint32_t type, const void* value, int32_t* v) {
  if (type != kLong || value == nullptr) return false;
  std::memcpy(v, value, sizeof *v);
  return true;
}

// A null answer covers both a wrong type and a null value. The text is not copied here and still
// belongs to the caller.
const char* readText(uint32_t type, const void* value) {
  return type == kText ? static_cast<const char*>(value) : nullptr;
}

template <class Record>
void appendList(std::vector<Record>& to, const Record* list) {
  // An ordinal of 0 ends the list and is not copied itself. The list must not be null, and records
  // already in the target stay, so a repeated property adds to the earlier one.
  for (; list->ordinal != 0; ++list) to.push_back(*list);
}

}  // namespace

KTDRecordSetImpl::KTDRecordSetImpl(ktd::KTDBaseDrv* parent) : KTDRecordSet(parent, 2) {}

// The thread has to be joined first: it works on the members that are about to go, and destroying
// a joinable std::thread terminates the process. The trace count is given back only if Open took
// it.
KTDRecordSetImpl::~KTDRecordSetImpl() {
  stopPrefetch();
  closeBookmarks();
  if (counted_) ktdTraceRelease();
}

void KTDRecordSetImpl::notBuilt() { KTD_RAISE(4, KTDMSG_NOT_IMPLEMENTED, 2, 1, 2, this); }

// Callers are written to go on after this report, unlike after KTD_RAISE: Open, for one, turns to
// its next property.
void KTDRecordSetImpl::reportRefused() {
  ktdTraceException(__FILE__, __LINE__, 64, KTDMSG_INVALID_PARAMS);
  ReportError(ktd::XKTDrv(64, KTDMSG_INVALID_PARAMS, 1, 1, 0, this, true));
}

// Properties are applied in array order, so a later one overrides an earlier one of the same
// single-valued option. The checks on what is required come after the loop, which lets the
// command, connection and table name arrive in any order.
void KTDRecordSetImpl::Open(int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) {
  ktdTraceAcquire();
  // Set straight after the acquire, so that the destructor releases the trace even when Open
  // raises further down.
  counted_ = true;
  SetErrorSink(sink);
  allFetched_ = false;
  clientCache_ = false;
  position_ = 0;

  for (int32_t i = 0; i < count; ++i) {
    tagKTDPROPERTY& p = props[i];
    // Preset for every record, including those skipped as defaults. applyCreationProperty clears
    // it only for some of the options it accepts, so a 1 left here does not by itself mean a
    // refusal.
    p.failed = 1;
    // Every record that asks for the module's default is left out.
    if (p.mode == KTDMODE_DEFAULT) continue;
    if (!applyCreationProperty(p)) reportRefused();
  }

  // Both modes need the command interface, since every statement is run and freed through it.
  if (cmd_ == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 1, 0, 1, this);
  // Kept in every mode: the page statements of a named table are built from it.
  BuildNavigationOrder();
  // No client command means table mode, which must then have a connection, its interface and a
  // table name.
  if (clientCmd_ == nullptr) {
    if (connection_ == nullptr || conTable_ == nullptr || tableName_.empty())
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 1, 0, 1, this);
    // Table mode always works on the client cache, whatever cache mode or cursor location the
    // properties asked for.
    tableMode_ = clientCache_ = true;
    cursorLocation_ = KTDLOCATION_CLIENT;
    cache_.SetIndexMode(true);
    // No page limit (the client's -1) would leave the window without rows.
    if (cache_.PageLimit() < 1) cache_.SetPageLimit(kDefaultPageLimit);
    windowStart_ = windowEnd_ = -1;
    // A full-range first page starts from these before any reset.
    BuildKeyRangeBounds();
    openBookmarks();
  } else {
    // The clientCache_ tested here comes from the cache mode property; it is false when none was
    // given.
    if (clientCache_) {
      cache_.SetIndexMode(true);
      // Every fetched row stays: the cache grows as far as the result goes.
      cache_.SetPageLimit(-1);
    }
    // The command is asked for its own connection and interface even when the properties supplied
    // them.
    cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CON_HANDLE, KTDPROPTYPE_HANDLE, &connection_);
    cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CON_INTERFACE, KTDPROPTYPE_HANDLE, &conTable_);
  }

  char dbms[1024] = {};
  if (conTable_ != nullptr && connection_ != nullptr)
    conTable_->KTDCon_GetAttribute(connection_, KTDPROP_DBMS_NAME, KTDLPSTR, dbms);
  // Guarantees an end for the comparisons below, even if the answer filled the whole buffer.
  dbms[sizeof dbms - 1] = 0;
  // The names must match exactly, case included, so at most one flag is set. Without a connection
  // the name stays empty and all of them are false.
  dbms_.oracle = std::strcmp(dbms, "Oracle") == 0;
  dbms_.sqlServer = std::strcmp(dbms, "Microsoft SQL Server") == 0;
  dbms_.pervasive = std::strcmp(dbms, "Pervasive.SQL") == 0;
  dbms_.sqlite = std::strcmp(dbms, "SQLite") == 0;
  dbms_.postgres = std::strcmp(dbms, "PostgreSQL") == 0;
  opened_ = true;
  // Table mode has no client command to describe; its columns come with the first page.
  if (tableMode_) return;

  if (!clientCache_) {
    // A forward cursor replaces any page size and page limit set by the properties.
    cache_.SetPageLimit(1);
    if (!cache_.SetPageSize(2)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  GetMetaInfo(clientCmd_);
}

// Applies one creation property; false when it is refused.
bool KTDRecordSetImpl::applyCreationProperty(tagKTDPROPERTY& p) {
  int32_t v = 0;
  // Null for a wrong type as well as for a null value, so one test in a text case covers both.
  const char* text = readText(p.valueType, p.value);
  // Null also for a wrong type. The cases that accept a null pointer must therefore test
  // p.valueType on their own.
  void* ptr = p.valueType == kPointer ? p.value : nullptr;
  // Accepts the property and clears its failed mark. Cases that return plain true accept it too,
  // but leave the 1 that Open has set.
  auto taken = [&p] {
    p.failed = 0;
    return true;
  };
  switch (p.id) {
    case KTDPROP_CACHE_MODE:
      if (!readLong(p, &v)) return false;
      // A value other than these two is accepted and changes nothing.
      if (v == KTDCACHE_SCROLLABLE) clientCache_ = true;
      if (v == KTDCACHE_FORWARD) clientCache_ = false;
      return true;
    case KTDPROP_CURSOR_LOCATION:
      if (!readLong(p, &v)) return false;
      cursorLocation_ = v;
      return true;
    case KTDPROP_SERVER_ENCODING:
      if (!readLong(p, &v) || v < 0) return false;
      serverEncoding_ = v;
      return true;
    case KTDPROP_NULL_CONVERSION:
      if (!readLong(p, &v)) return false;
      nullConversion_ = v != 0;
      return true;
    case KTDPROP_CLIENT_ENCODING:
      if (!readLong(p, &v) || v < 0) return false;
      clientEncoding_ = v;
      return true;
    case KTDPROP_AUTOINC_FIELD:
      if (!readLong(p, &v)) return false;
      autoIncColumn_ = v;
      return true;
    case KTDPROP_SEQUENCE_NAME:
      if (text == nullptr) return false;
      sequenceName_ = text;
      return true;
    case KTDRSOPT_CMD_INTERFACE:
      // The command interface, the command handle and the hints are taken only from a record
      // marked as required.
      if (p.mode != KTDMODE_REQUIRED || ptr == nullptr) return false;
      cmd_ = static_cast<const tagIKTCmd*>(ptr);
      return taken();
    case KTDRSOPT_CMD_HANDLE:
      if (p.mode != KTDMODE_REQUIRED || ptr == nullptr) return false;
      clientCmd_ = static_cast<KTDHCM__*>(ptr);
      return taken();
    case KTDRSOPT_PAGE_SIZE:
      if (!readLong(p, &v) || v < 1) return false;
      if (!cache_.SetPageSize(v)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
      return true;
    case KTDRSOPT_MAX_PAGES:
      if (!readLong(p, &v)) return false;
      // Zero selects the two-page mode with a limit of 2; other values become the limit as they
      // are, and -1 means no limit.
      twoPageMode_ = v == 0;
      cache_.SetPageLimit(v == 0 ? 2 : v);
      return true;
    case KTDRSOPT_EXECUTED:
      if (!readLong(p, &v) || v < 1) return false;
      return taken();
    case KTDRSOPT_AUTO_TIMESTAMP:
      if (!readLong(p, &v)) return false;
      autoTimestamp_ = v != 0;
      return true;
    case KTDRSOPT_ORDER_BINDINGS:
      if (ptr == nullptr) return false;
      appendList(orderBindings_, static_cast<const tagKTDRSNAMEBINDING*>(ptr));
      return taken();
    case KTDRSOPT_CON_HANDLE:
      if (ptr == nullptr) return false;
      connection_ = static_cast<KTDHCN__*>(ptr);
      return taken();
    case KTDRSOPT_CON_INTERFACE:
      if (ptr == nullptr) return false;
      conTable_ = static_cast<const tagIKTCon*>(ptr);
      return taken();
    case KTDRSOPT_TABLE_NAME:
      if (text == nullptr) return false;
      tableName_ = text;
      return taken();
    case KTDRSOPT_PK_COLUMNS:
      if (ptr == nullptr) return false;
      keyLength_ = 0;
      for (auto* k = static_cast<const tagKTDRSNAMEBINDING*>(ptr); k->ordinal != 0; ++k) {
        keyDefs_.push_back(*k);
        // The name may fill its array without a terminator, hence strnlen. This list runs parallel
        // to keyDefs_: RefreshRecord pairs the two by index when it writes its WHERE clause.
        keyColumnNames_.emplace_back(k->name, strnlen(k->name, sizeof k->name));
        // Sums the key's buffer lengths: columns of 4 and 20 bytes give 24.
        keyLength_ += k->length;
      }
      return taken();
    case KTDRSOPT_BUFFER:
      if (ptr == nullptr) return false;
      option114_ = ptr;
      return true;
    case KTDRSOPT_DEP_TABLES:
    case KTDRSOPT_DEP_FIELDS:
    case KTDRSOPT_JOIN_COND:
    case KTDRSOPT_WHERE_COND: {
      if (text == nullptr) return false;
      // The four texts share one array, in slots 4 to 7.
      int slot = p.id == KTDRSOPT_DEP_TABLES   ? 4
                 : p.id == KTDRSOPT_DEP_FIELDS ? 5
                 : p.id == KTDRSOPT_JOIN_COND  ? 6
                                               : 7;
      textFragments_[size_t(slot)] = text;
      return taken();
    }
    case KTDRSOPT_TABLE_COLUMNS:
      if (!readLong(p, &v) || v < 0) return false;
      tableColumnCount_ = v;
      return true;
    case KTDRSOPT_HINTS:
      if (p.mode != KTDMODE_REQUIRED || ptr == nullptr) return false;
      advHints_ = ptr;
      return taken();
    case KTDRSOPT_CUR_RESULT:
      if (!readLong(p, &v)) return false;
      resultSet_ = v;
      return true;
    case 125:
      if (!readLong(p, &v)) return false;
      allWrittenChanged_ = v != 0;
      return true;
    case KTDRSOPT_TOOLS_WHERE:
      if (text == nullptr) return false;
      toolsCondition_ = NormaliseToolsWhere(text);
      return taken();
    case KTDRSOPT_COLUMN_LIST:
      if (text == nullptr) return false;
      selectList_ = text;
      return true;
    case 129:
      if (!readLong(p, &v)) return false;
      formatColumn_ = v != 0;
      return true;
    case KTDRSOPT_BLOB_LIMIT:
      if (!readLong(p, &v)) return false;
      blobLimit_ = v;
      blobCaching_ = v > 0;
      return true;
    case KTDRSOPT_BLOB_CACHE:
      if (!readLong(p, &v)) return false;
      blobCache_ = v != 0;
      // This option can only switch caching on: a 0 here keeps the caching that a positive blob
      // limit has already enabled.
      blobCaching_ = blobCaching_ || blobCache_;
      return true;
    case KTDRSOPT_LOCK_TYPE:
      if (!readLong(p, &v)) return false;
      lockType_ = v;
      return true;
    case KTDRSOPT_FULL_SHIFT_MODE:
      if (!readLong(p, &v)) return false;
      fullShiftMode_ = v != 0;
      return true;
    case KTDRSOPT_PASSIVE_CONTROL:
      if (!readLong(p, &v)) return false;
      passiveControl_ = v != 0;
      return true;
    case KTDRSOPT_ORDER_BY:
      if (p.valueType != kPointer) return false;
      // A null pointer of the right type is a valid empty order, while a wrong type is refused.
      if (ptr == nullptr) return true;
      appendList(requestedOrder_, static_cast<const tagKTDRSNAMEBINDING*>(ptr));
      return taken();
    case KTDRSOPT_ADDITIONAL_PARAMS:
      if (p.valueType != kPointer) return false;
      // Takes a single record, not a list. The copy is shallow, so the buffers it points to stay
      // the caller's.
      if (ptr != nullptr) additionalParams_.push_back(*static_cast<const tagKTDBINDING*>(ptr));
      return true;
    case 140:
      if (!readLong(p, &v)) return false;
      restoreOnCancel_ = v != 0;
      return true;
    case KTDRSOPT_BACKGROUND_FETCH:
      if (!readLong(p, &v)) return false;
      // SetOption has no case for this, so it stays fixed after Open. EnterSection and
      // LeaveSection each test it and must see the same value, or the lock and unlock would not
      // pair up.
      backgroundFetch_ = v != 0;
      return true;
    case KTDRSOPT_AUTO_REFRESH:
      if (!readLong(p, &v) || v < 0) return false;
      // Only 1 switches it on: 0, 2 and higher are accepted but mean off.
      autoRefresh_ = v == 1;
      return true;
    // Options of an open recordset: known, but refused at creation.
    case KTDPROP_REPAIR_NULL_DATA:
    case KTDRSOPT_CACHING_FIND:
    case KTDRSOPT_CUR_POS:
    case KTDRSOPT_EMPTY_QUERY:
    case KTDRSOPT_ALL_RECORDS_SQL:
    case KTDRSOPT_SWITCH_RESULT:
    case KTDRSOPT_BATCH:
    case KTDRSOPT_ADDITIONAL_PARAM_COUNT:
    case KTDRSOPT_RESET_ADDITIONAL_PARAMS:
    case 144:
    case KTDRSOPT_FILTER:
    case KTDRSOPT_SORT:
    case KTDRSOPT_SPEC_FIELD:
      return false;
    default:
      // Marks an unknown id apart from a known but refused option, which keeps the 1.
      p.failed = 2;
      return false;
  }
}

void KTDRecordSetImpl::GetOption(int32_t id, uint32_t valueType, void* out) {
  // Flags are widened to four bytes, so out needs room for an int32_t even where the option is a
  // bool.
  auto put = [out](int32_t v) { std::memcpy(out, &v, sizeof v); };
  switch (id) {
    case KTDPROP_NULL_CONVERSION:
      if (valueType != kLong) reportRefused();
      return put(nullConversion_);
    case KTDPROP_REPAIR_NULL_DATA:
      if (valueType != kLong) break;
      return put(repairNullData_);
    case KTDRSOPT_MAX_PAGES:
      if (valueType != kLong) break;
      return put(cache_.PageLimit());
    case KTDRSOPT_CACHING_FIND:
      if (valueType != kLong) break;
      return put(cachingFind_);
    case KTDRSOPT_CUR_POS:
      if (valueType != kLong) break;
      return put(position_);
    case KTDRSOPT_ADDITIONAL_PARAMS: {
      if (valueType != kPointer) break;
      // Points into the vector itself: the next added or reset parameter can invalidate it. The
      // length must be asked for separately with the count option.
      const tagKTDBINDING* first = additionalParams_.empty() ? nullptr : additionalParams_.data();
      std::memcpy(out, &first, sizeof first);
      return;
    }
    case KTDRSOPT_ADDITIONAL_PARAM_COUNT:
      if (valueType != kLong) break;
      return put(int32_t(additionalParams_.size()));
    case KTDRSOPT_SPEC_FIELD:
      if (valueType != kLong) break;
      return put(cache_.GetMarkColumn());
    case KTDRSOPT_TABLE_NAME:
      if (valueType != kText) break;
      // The limit includes the terminator: 1023 characters fit, while 1024 make putText raise.
      return putText(StatementTable(), out, kTableNameSize);
    case KTDRSOPT_ALL_RECORDS_SQL: {
      if (valueType != kText) break;
      // Over a client's statement the tail reads the statement's table,
      // which the tail gives the alias t in place of its own.
      if (tableName_.empty()) {
        const std::string& table = StatementTable();
        // Cuts an alias off at the first blank: "orders o" becomes "orders", and a name without a
        // blank is kept whole. It has to be set before the tail is built.
        statementTableName_ = table.substr(0, table.find(' '));
      }
      std::string tail;
      BuildAllRecordsTail(tail);
      return putText(tail, out, kStatementSize);
    }
    default:
      break;
  }
  KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 1, 0, 1, this);
}

// Failures end in two ways. Cases that call refused report and return normally; those that break,
// like an unknown id, reach the raise at the end.
void KTDRecordSetImpl::SetOption(int32_t id, uint32_t valueType, void* value) {
  int32_t v = 0;
  bool isLong = readLong(valueType, value, &v);
  const char* text = readText(valueType, value);
  // For these a wrong value type is reported and the option left as it is.
  auto refused = [this] { reportRefused(); };
  switch (id) {
    case KTDPROP_NULL_CONVERSION:
      return isLong ? void(nullConversion_ = v != 0) : refused();
    case KTDPROP_CLIENT_ENCODING:
      if (!isLong) break;
      clientEncoding_ = v;
      return;
    case KTDPROP_AUTOINC_FIELD:
      return isLong ? void(autoIncColumn_ = v) : refused();
    case KTDPROP_SEQUENCE_NAME:
      return text != nullptr ? void(sequenceName_ = text) : refused();
    case KTDPROP_REPAIR_NULL_DATA:
      return isLong ? void(repairNullData_ = v) : refused();
    case KTDRSOPT_MAX_PAGES:
      if (!isLong) break;
      // Growing a limited cache moves no rows, so it is done at once. With a limit of 100, 150 is
      // set here, while 50 in table mode goes through changeWindowPages. An unlimited cache (-1)
      // skips this test and, over a command, is kept unlimited below.
      if (v > cache_.PageLimit() && cache_.PageLimit() >= 0) return cache_.SetPageLimit(v);
      if (v < 1) break;
      if (tableMode_) return changeWindowPages(v);
      // Without a keyed window the position simply stays on its row.
      cache_.SetPageLimit(clientCache_ ? -1 : v);
      return;
    case KTDRSOPT_CACHING_FIND:
      if (!isLong) break;
      cachingFind_ = v != 0;
      return;
    case KTDRSOPT_EMPTY_QUERY:
      if (!isLong) break;
      // Only the low byte counts: 256 switches the option off, 257 on.
      emptyQuery_ = (v & 0xFF) != 0;
      return;
    case KTDRSOPT_TOOLS_WHERE:
      if (text == nullptr) break;
      toolsCondition_ = NormaliseToolsWhere(text);
      return;
    case KTDRSOPT_LOCK_TYPE:
      return isLong ? void(lockType_ = v) : refused();
    case KTDRSOPT_FULL_SHIFT_MODE:
      return isLong ? void(fullShiftMode_ = v != 0) : refused();
    case KTDRSOPT_PASSIVE_CONTROL:
      return isLong ? void(passiveControl_ = v != 0) : refused();
    case KTDRSOPT_SWITCH_RESULT:
      return isLong ? void(orderWithoutKeys_ = v != 0) : refused();
    case KTDRSOPT_BATCH:
      return isLong ? void(batch_ = v != 0) : refused();
    case KTDRSOPT_ADDITIONAL_PARAMS:
      if (valueType != kPointer || value == nullptr) return refused();
      additionalParams_.push_back(*static_cast<const tagKTDBINDING*>(value));
      return;
    case 140:
      return isLong ? void(restoreOnCancel_ = v != 0) : refused();
    case KTDRSOPT_RESET_ADDITIONAL_PARAMS:
      // Neither the type nor the value is looked at, so both may be empty.
      additionalParams_.clear();
      return;
    case 144:
      return isLong ? void(option144_ = v != 0) : refused();
    // A forward cursor keeps no rows to filter or sort: it ignores both.
    case KTDRSOPT_FILTER:
      // One id serves two filters: a long is a status mask, a text is a condition.
      if (isLong) return SetFilterMask(v);
      if (text == nullptr) return refused();
      return SetFilterText(text);
    case KTDRSOPT_SORT:
      if (text == nullptr) return refused();
      return SetSortText(text);
    case KTDRSOPT_SPEC_FIELD:
      if (!isLong) return refused();
      cache_.SetMarkColumn(v);
      return;
    case KTDRSOPT_AUTO_REFRESH:
      return isLong ? void(autoRefresh_ = v == 1) : refused();
    default:
      break;
  }
  KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 1, 0, 1, this);
}

void KTDRecordSetImpl::SetFilterMask(int32_t mode) {
  if (!clientCache_) return;
  // The row must be noted before the filter changes, because positions count visible rows and the
  // same number may name another row afterwards.
  const int32_t row = rememberedRow();
  if (!cache_.SetStatusFilter(mode)) return;
  returnToRow(row);
}

// Works in three ways. A table without a new order keeps its current row and waits for the next
// move; a command without one empties the cache and describes its columns again; a new order also
// drops the statements and bounds made for the old one.
void KTDRecordSetImpl::Reset(tagKTDRSNAMEBINDING* order, int32_t resultSet) {
  DeleteBlobFiles();
  resetPending_ = false;
  if (order == nullptr && tableMode_) {
    // The current row stays as the only row of the window.
    resetPending_ = true;
    // The bounds are zero-based and the position one-based: position 12 leaves a window of 11 to
    // 11. Without a valid current row the window is emptied instead.
    if (windowStart_ != -1 && windowEnd_ != -1 && windowHolds(position_))
      windowStart_ = windowEnd_ = position_ - 1;
    else
      windowStart_ = windowEnd_ = position_ = -1;
    return;
  }
  allFetched_ = false;
  cache_.Clear();
  // With both flags set, IsEOF and IsBOF each answer yes, and RunRowCommand does nothing until a
  // row is current again.
  endFlag_ = startFlag_ = true;
  position_ = -1;
  rebind_ = true;
  if (order == nullptr) return void(GetMetaInfo(clientCmd_));

  // Another result set: new order columns, no rows, no cached texts.
  for (auto& [id, binding] : accessors_) binding.conversion = nullptr;
  orderBindings_.clear();
  CloseStatementCursors();
  currentRowCmd_ = nullptr;
  Statement& keySearch = statements_[kKeySearch];
  closeCursor(keySearch);
  // An emptied text cannot be run again with the old order columns; the two page statements below
  // are emptied for the same reason.
  keySearch.text.clear();
  appendList(orderBindings_, order);
  resultSet_ = resultSet;
  // Needs the new order columns already in place. As in Open, the key range bounds follow only
  // after the navigation order is built.
  BuildNavigationOrder();
  statements_[kNextPage].text.clear();
  statements_[kPrevPage].text.clear();
  windowStart_ = windowEnd_ = -1;
  continueFromFound_ = false;
  BuildKeyRangeBounds();
  // A command's columns are described again at once; a table's by its
  // first page.
  if (!tableMode_) GetMetaInfo(clientCmd_);
}

// The free function of each statement the recordset made; the client
// command and the user commands are the client's: forgotten, never freed.
void KTDRecordSetImpl::Close() {
  // Comes first, since the thread may be inside MoveNext on the very statements freed below. The
  // caller must not hold section_ here: the thread needs that lock to notice the stop, and the
  // join would wait forever.
  stopPrefetch();
  DeleteBlobFiles();
  if (lobStatement_ != nullptr) cmd_->KTDCmd_Free(lobStatement_);
  lobStatement_ = nullptr;
  CloseStatementCursors();
  for (Statement& s : statements_) {
    if (s.handle != nullptr) cmd_->KTDCmd_Free(s.handle);
    // Clearing each handle lets Close run twice without freeing it twice.
    s.handle = nullptr;
  }
  currentRowCmd_ = nullptr;
  userCmds_.fill(nullptr);
}

// A table-mode window keeps its current row when the page limit changes:
// the position moves in proportion, the window is clamped to the new
// capacity, and its rows stay where the new positions name them.
void KTDRecordSetImpl::changeWindowPages(int32_t pages) {
  const int32_t m = cache_.PageLimit();
  // Without a current row inside the window there is nothing to keep, so the window is emptied and
  // only the limit changes.
  if (windowStart_ == -1 || windowEnd_ == -1 || windowStart_ > windowEnd_ ||
      !windowHolds(position_)) {
    windowStart_ = windowEnd_ = position_ = -1;
    return cache_.SetPageLimit(pages);
  }
  const int32_t n = cache_.PageSize() * pages;
  const float scaled = std::ceil(float(position_) * float(n) / float(m));
  const int32_t t = int32_t(scaled);
  // The position is one-based, so n, the new capacity in rows, is itself the last valid one.
  const int32_t q = t > n ? n : t;
  // Index, bounds and position all move by the same d, which keeps the position on its row. With n
  // 20, a window of 10 to 29, position 25 and q 20, d is 5: the window becomes 5 to 19, and
  // position 20 is index 19, the old 24.
  const int32_t d = position_ - q;
  cache_.RotateIndex(d);
  windowStart_ = std::max(windowStart_ - d, 0);
  windowEnd_ = std::min(windowEnd_ - d, n - 1);
  position_ = q;
  if (pages >= m) return cache_.SetPageLimit(pages);
  // Freed pages take their rows with them: the window's rows go back in at
  // their positions once the cache has its new size.
  std::vector<std::vector<unsigned char>> rows;
  for (int32_t i = windowStart_; i <= windowEnd_; ++i) {
    const unsigned char* row = cache_.RowAt(i);
    // The bytes are copied because the cache's own memory for the row may go with the freed pages.
    rows.emplace_back(row, row + cache_.RowSize());
  }
  cache_.SetPageLimit(pages);
  // The slots of the window must exist again before PutRow can fill them.
  ensureWindowRows();
  for (int32_t i = windowStart_; i <= windowEnd_; ++i)
    cache_.PutRow(i, rows[size_t(i - windowStart_)].data());
}

// KTD_RC_SUCCESS means yes, at the end, and KTD_RC_FALSE means no; IsBOF answers in the same way.
int32_t KTDRecordSetImpl::IsEOF() { return endTest(endFlag_); }
int32_t KTDRecordSetImpl::IsBOF() { return endTest(startFlag_); }

int32_t KTDRecordSetImpl::endTest(bool flag) const {
  if (flag) return KTD_RC_SUCCESS;
  // Over a command the flag alone decides, and so it does in table mode while a found row is held
  // apart from the window.
  if (!tableMode_ || (cachingFind_ && heldApart_)) return KTD_RC_FALSE;
  // An empty window is both at its start and at its end. Otherwise a position outside the window
  // counts as past the end for either test.
  if (windowEnd_ == -1) return KTD_RC_SUCCESS;
  return windowHolds(position_) ? KTD_RC_FALSE : KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::GetRecCount(int32_t* count) {
  // Over a command this counts the rows the cache shows now, so the number can still grow until
  // the whole result is fetched.
  const int32_t rows = cache_.VisibleRowCount();
  // A table is not counted: a window with rows says "unknown".
  *count = tableMode_ ? (rows != 0 ? -1 : 0) : rows;
}
int32_t KTDRecordSetImpl::Lock(int32_t flags) {
  // The flags are kept even when the lock below fails. Without the table flag nothing is locked
  // here, and the call succeeds.
  lockFlags_ = flags;
  if ((flags & KTDLOCK_TABLE) != 0 && !LockRow(0)) return KTD_RC_LOCK_FAILED;
  return KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::AddField(const tagKTDRSETBINDING* column, const char* name,
                                int32_t position) {
  // A forward cursor ignores added fields without an error.
  if (!clientCache_) return;
  // Once the row layout is fixed a new column has no room in the rows, so fields must be added
  // before that.
  if (cache_.LayoutFixed()) {
    ktdTraceException(__FILE__, __LINE__, 4, KTDMSG_GENERAL_FAULT);
    throw ktd::XKTDrv(4, KTDMSG_GENERAL_FAULT, 2, 2, 1, this, false);
  }
  std::vector<KTDColumnDesc>& columns = cache_.Columns();
  KTDColumnDesc d;
  d.nullable = true;
  d.type = column->valueType;
  d.size = column->bufferLength;
  d.name = name != nullptr ? name : "";
  d.added = true;
  // Positions are one-based, and one past the last column is still valid. With three columns, 1 to
  // 4 insert at that place, while 0 or 5 append as column 4.
  if (position < 1 || size_t(position) > columns.size() + 1) {
    d.ordinal = int32_t(columns.size()) + 1;
    columns.push_back(d);
  } else {
    d.ordinal = position;
    columns.insert(columns.begin() + (position - 1), d);
  }
}

void KTDRecordSetImpl::SetUserCmd(int32_t kind, tagKTDBINDING* bindings, KTDHCM__* command) {
  // Five kinds exist, 0 to 4, and 4 is the refresh command of RefreshRecord. Any other kind is
  // ignored without a report.
  if (kind < 0 || kind > 4) return;
  // Cleared first, so that null bindings leave the command without parameters. The records are
  // copied but their name pointers are not followed: the names must outlive this call, because
  // RunRowCommand compares them with the columns on each run.
  userBindings_[size_t(kind)].clear();
  if (bindings != nullptr) appendList(userBindings_[size_t(kind)], bindings);
  userCmds_[size_t(kind)] = command;
}
