/*
 * Runs one ODBC statement from creation to the reading of its rows. Init allocates the handle and
 * applies the creation properties, Execute prepares or runs the text with its parameters, Fetch
 * walks the result in blocks of rows, and GetData reads long columns piece by piece. The accessor
 * ids last bound are remembered, so that binding is repeated only when another accessor is used,
 * while the row position within the block is shared by Fetch, GetData and the row edits. Failures
 * that end an operation go through raise; a rejected property is reported and the remaining ones
 * are still handled.
 */
#include "command.h"

#include <sqlext.h>

#include <cstdlib>
#include <cstring>

#include "codepage/cpgansi.h"
#include "connection.h"
#include "dbcommon.h"
#include "moduletrace.h"
#include "odbcdiag.h"
#include "slots.h"

namespace {

// A flag bit carried inside the lock mode value; applyCreateProperty takes the two apart.
constexpr int32_t kNoForUpdate = 0x100000;

// Only the first letter counts, so "Yes" and "y" both switch a setting on; a key that is not found
// reads as no.
bool iniYes(const char* key) {
  char value[1024] = {};
  return readIniCached("ktreq.ini", key, value, sizeof value) &&
         (value[0] == 'Y' || value[0] == 'y');
}

// A missing key and a value that does not start with a number both give 0, while trailing text is
// ignored: "2 x" gives 2.
int32_t iniNumber(const char* key) {
  char value[1024] = {};
  return readIniCached("ktreq.ini", key, value, sizeof value)
             ? static_cast<int32_t>(std::strtol(value, nullptr, 10))
             : 0;
}

// The type tag is checked before the value is read through the pointer. On false, *out is left
// alone, so a caller that goes on must have set it beforehand.
bool longValue(const tagKTDPROPERTY& p, int32_t* out) {
  if (p.valueType != KTDLONG || !p.value) return false;
  *out = *static_cast<const int32_t*>(p.value);
  return true;
}

// ODBC declares its input text as non-const although SQLPrepare and SQLExecDirect only read it.
// The pointer holds only as long as the string lives unchanged.
SQLCHAR* sqlChars(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

}  // namespace

// Both ini settings are read once per command, so a command keeps them for its whole life.
KTDCommandO::KTDCommandO(KTDConnectionO* con)
    : KTDCmdBase(con),
      checkNumber10_(iniYes("CHECKNUMBER10")),
      traceMode_(iniNumber("SQLQUERYTRACEMODE")) {}

KTDCommandO::~KTDCommandO() {
  // The statement goes before the bindings, because the driver may hold addresses of the bound
  // buffers until the handle is freed.
  if (hstmt_) {
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt_);
    hstmt_ = nullptr;
  }
  currentParamSet_ = -1;
  releaseBindings();
}

// The downcast holds because the constructor accepts nothing but a KTDConnectionO.
KTDConnectionO* KTDCommandO::con() const { return static_cast<KTDConnectionO*>(connection()); }

int32_t KTDCommandO::ReportError(KTDErrBase* err) {
  // The diagnostics belong to the last ODBC call made on this statement; another call on the
  // handle would replace them, so report before doing anything else with it.
  return odbcReportDiag(SQL_HANDLE_STMT, hstmt_, err);
}

void KTDCommandO::raise(KTDErrKind kind, int line) { ktdRaise(this, kind, kSource, line); }

void KTDCommandO::reportInvalid(KTDErrKind kind, int line) {
  // Unlike raise, this is for errors after which the caller carries on; the property's failed mark
  // tells which one was refused.
  KTDErrBase err = ktdTraced(this, kind, kSource, line);
  ReportError(&err);
}

// Put together anew on each call, since SetAttribute can change the null conversion and the client
// encoding between statements.
ConvContext KTDCommandO::convContext() const {
  return {nullConversion_, textConversion_, clientEncoding_ ? cpKtAnsi : cpKtOem, con()->isOracle(),
          needLongDataLen_};
}

// Mode 0 converts from OEM only for an OEM client, mode 2 does so for every client, and mode 1
// converts to OEM unless the client is OEM already. Other modes leave the text as it is. The
// conversion works in place on the by-value copy, so the length stays the same.
std::string KTDCommandO::convertStatementText(std::string text) const {
  if (!con()->oemClient() && textConversion_ == 0) return text;
  if (textConversion_ == 0 || textConversion_ == 2)
    cpgOemToCharBuf(text.data(), text.data(), text.size());
  else if (textConversion_ == 1 && !con()->oemClient())
    cpgCharToOemBuf(text.data(), text.data(), text.size());
  return text;
}

// ---- Creation ------------------------------------------------------------------

void KTDCommandO::setStmtAttr(tagKTDPROPERTY& prop, SQLINTEGER attr, SQLULEN value) {
  // ODBC takes integer attributes in the pointer argument itself, hence the cast and the length of
  // 0.
  if (SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, attr, reinterpret_cast<SQLPOINTER>(value), 0))) {
    prop.failed = 0;
    return;
  }
  reportInvalid(
      prop.mode == KTDMODE_REQUIRED ? KTDErrKind::InvalidRequired : KTDErrKind::InvalidOptional,
      __LINE__);
}

void KTDCommandO::Init(int32_t count, tagKTDPROPERTY* props) {
  // The defaults come first because the properties below may replace them.
  scrollable_ = false;
  blockSize_ = 1;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con()->hdbc(), &hstmt_))) {
    // A null handle tells the destructor that there is nothing to free.
    hstmt_ = nullptr;
    raise(KTDErrKind::ResourceError, __LINE__);
  }
  for (int32_t i = 0; i < count; ++i) applyCreateProperty(props[i]);

  // Set after the properties, since the cursor type property decides whether the command is
  // scrollable.
  SQLULEN concurrency = scrollable_ ? SQL_CONCUR_ROWVER : SQL_CONCUR_READ_ONLY;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY,
                                    reinterpret_cast<SQLPOINTER>(concurrency), 0)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  // The driver stores the row count at this member's address on later fetches, so the command must
  // stay where it is in memory. A driver that refuses leaves rowsCounter_ false, and Fetch then
  // reports the missing counter.
  rowsCounter_ = SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
  SQLUSMALLINT fetchScroll = SQL_FALSE;
  if (!SQL_SUCCEEDED(SQLGetFunctions(con()->hdbc(), SQL_API_SQLFETCHSCROLL, &fetchScroll)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  // Without SQLFetchScroll the rows come one at a time, so a requested block of 50 becomes 1.
  if (fetchScroll != SQL_TRUE) blockSize_ = 1;
  // A lock mode other than -1 replaces the concurrency chosen above, so this has to come after it.
  if (lockMode_ != -1 &&
      !SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY,
                                    reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  // The answer is one letter, Y or N, and the second byte is for its terminator.
  char need[2] = {};
  if (!SQL_SUCCEEDED(SQLGetInfo(con()->hdbc(), SQL_NEED_LONG_DATA_LEN, need, sizeof need, nullptr)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  needLongDataLen_ = need[0] == 'Y';
}

void KTDCommandO::applyCreateProperty(tagKTDPROPERTY& prop) {
  // A property counts as failed until its case accepts it, so an early return needs no extra
  // marking.
  prop.failed = 1;
  const bool byDefault = prop.mode == KTDMODE_DEFAULT;
  int32_t v = 0;
  auto invalid = [&] { reportInvalid(KTDErrKind::InvalidRequired, __LINE__); };
  switch (prop.id) {
    case KTDPROP_NOSCAN:
      if (!byDefault && (!longValue(prop, &v) || (v != KTDSCAN_OFF && v != KTDSCAN_ON)))
        return invalid();
      // The sense is reversed: scanning on means that SQL_ATTR_NOSCAN is off, which lets the
      // driver look for escape sequences in the text. The default is to scan.
      return setStmtAttr(prop, SQL_ATTR_NOSCAN,
                         byDefault || v == KTDSCAN_ON ? SQL_NOSCAN_OFF : SQL_NOSCAN_ON);
    case KTDPROP_CACHE_MODE:
      if (!byDefault &&
          (!longValue(prop, &v) || (v != KTDCACHE_SCROLLABLE && v != KTDCACHE_FORWARD)))
        return invalid();
      return setStmtAttr(
          prop, SQL_ATTR_CURSOR_SCROLLABLE,
          !byDefault && v == KTDCACHE_SCROLLABLE ? SQL_SCROLLABLE : SQL_NONSCROLLABLE);
    case KTDPROP_SENSITIVITY: {
      if (!byDefault && (!longValue(prop, &v) || v < KTDSENS_SENSITIVE || v > KTDSENS_UNSPECIFIED))
        return invalid();
      // The range check above has already excluded foreign values, so whatever is neither
      // unspecified nor sensitive is insensitive.
      SQLULEN s = byDefault || v == KTDSENS_UNSPECIFIED ? SQL_UNSPECIFIED
                  : v == KTDSENS_SENSITIVE              ? SQL_SENSITIVE
                                                        : SQL_INSENSITIVE;
      return setStmtAttr(prop, SQL_ATTR_CURSOR_SENSITIVITY, s);
    }
    case KTDPROP_RESERVED10:
      if (byDefault || longValue(prop, &v))
        prop.failed = 0;
      else
        invalid();
      return;
    case KTDPROP_SQL_TEXT:
      if (prop.valueType != KTDLPSTR || !prop.value || !*static_cast<const char*>(prop.value))
        return invalid();
      // The text is converted with the encoding known at this moment, so a server encoding
      // property has to stand before the text in the array to have an effect on it.
      sqlText_ = convertStatementText(static_cast<const char*>(prop.value));
      prop.failed = 0;
      return;
    case KTDPROP_CURSOR_TYPE: {
      SQLUINTEGER mask = 0;
      // The driver's bit mask of supported cursor types is checked before one is set, so an
      // unsupported type is reported as such instead of as a bad value.
      if (!SQL_SUCCEEDED(
              SQLGetInfo(con()->hdbc(), SQL_SCROLL_OPTIONS, &mask, sizeof mask, nullptr)))
        raise(KTDErrKind::GeneralFault, __LINE__);
      if (byDefault)
        v = KTDCURSOR_FORWARD_ONLY;
      else if (!longValue(prop, &v) || v < 0 || v > 3)
        return invalid();
      // The requested value indexes both tables, so their order must stay the same: value 2 needs
      // SQL_SO_KEYSET_DRIVEN and sets SQL_CURSOR_KEYSET_DRIVEN. The check for 0 to 3 above keeps
      // the index inside them.
      static const SQLUINTEGER kNeeds[] = {SQL_SO_FORWARD_ONLY, SQL_SO_STATIC, SQL_SO_KEYSET_DRIVEN,
                                           SQL_SO_DYNAMIC};
      static const SQLULEN kTypes[] = {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC,
                                       SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC};
      if (!(mask & kNeeds[v])) return reportInvalid(KTDErrKind::NotSupported, __LINE__);
      // This marks the request only; Execute asks the driver which cursor it really opened and
      // corrects the flag.
      if (v > 0) scrollable_ = true;
      return setStmtAttr(prop, SQL_ATTR_CURSOR_TYPE, kTypes[v]);
    }
    case KTDPROP_BLOCK_SIZE:
      if (!longValue(prop, &v) || v < 1) return invalid();
      // Only remembered here: Fetch hands it to the driver at the first fetch of each new result.
      blockSize_ = v;
      prop.failed = 0;
      return;
    case KTDPROP_SERVER_ENCODING:
      if (!longValue(prop, &v) || v < 0) return invalid();
      textConversion_ = v;
      prop.failed = 0;
      return;
    case KTDPROP_LOCK_MODE:
      if (!longValue(prop, &v)) return invalid();
      prop.failed = 0;
      // -1 stands for no locking and leaves the members as they are.
      if (v == -1) return;
      // A value of 0x100001 gives lock mode 1 with noForUpdate_ set; plain 1 gives the same mode
      // with the flag clear.
      lockMode_ = v & ~kNoForUpdate;
      noForUpdate_ = (v & kNoForUpdate) != 0;
      // Outside Oracle the lock mode is passed on as the statement's query timeout, in seconds. On
      // Oracle it takes effect in Execute, as a clause added to the text.
      if (lockMode_ != -1 && !con()->isOracle())
        setStmtAttr(prop, SQL_ATTR_QUERY_TIMEOUT, static_cast<SQLULEN>(lockMode_));
      return;
    case KTDPROP_CLIENT_ENCODING:
      if (!longValue(prop, &v)) return invalid();
      // Every value other than KTDENC_OEM counts as ANSI.
      clientEncoding_ = v == KTDENC_OEM ? 0 : 1;
      prop.failed = 0;
      return;
    default:
      return invalid();
  }
}

// ---- Execution -----------------------------------------------------------------

int32_t KTDCommandO::Execute(int32_t count, tagKTDPROPERTY* props, int32_t accessorId) {
  // The properties are all read before anything is run, so their order in the array does not
  // matter here. The new text stays in a local until a prepare, if one is needed, has succeeded.
  std::string newText;
  bool executeNow = true, prepareNow = true, textGiven = false;
  int32_t* rowCount = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    tagKTDPROPERTY& p = props[i];
    p.failed = 1;
    int32_t v = 0;
    switch (p.id) {
      case KTDPROP_SQL_TEXT:
        if (p.mode == KTDMODE_DEFAULT) {
          // The default mode runs the text the command already holds.
          p.failed = 0;
        } else if (p.mode == KTDMODE_REQUIRED && p.valueType == KTDLPSTR && p.value &&
                   *static_cast<const char*>(p.value)) {
          newText = static_cast<const char*>(p.value);
          // The clause is added before the conversion and only to text passed to this call. With
          // lock mode 1, "SELECT a FROM t" becomes "SELECT a FROM t FOR UPDATE NOWAIT"; with other
          // modes the NOWAIT is left out.
          if (lockMode_ != -1 && con()->isOracle() && !noForUpdate_) {
            newText += " FOR UPDATE";
            if (lockMode_ == 1) newText += " NOWAIT";
          }
          newText = convertStatementText(newText);
          textGiven = true;
          p.failed = 0;
        } else {
          reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
        }
        break;
      case KTDPROP_EXEC_MODE:
        if (p.mode == KTDMODE_DEFAULT)
          v = KTDEXEC_PREPARE_EXECUTE;
        else if (!longValue(p, &v))
          v = 0;
        // prepared_ is a member, so a later call without this property runs in the mode set last.
        if (v == KTDEXEC_PREPARE_EXECUTE) {
          prepared_ = true;
        } else if (v == KTDEXEC_DIRECT) {
          prepared_ = false;
        } else if (v == KTDEXEC_PREPARE_ONLY) {
          // With prepared_ off, a following Execute without a mode runs the text directly.
          prepared_ = false;
          executeNow = false;
        } else {
          reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
          break;
        }
        p.failed = 0;
        break;
      case KTDPROP_MAX_ROWS:
        if (!longValue(p, &v)) {
          reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
          break;
        }
        // A refusal by the driver is not reported here; it shows only in the failed mark that
        // stays at 1.
        if (SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, SQL_ATTR_MAX_ROWS,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(v)), 0)))
          p.failed = 0;
        break;
      case KTDPROP_ROWS_AFFECTED:
        if (p.valueType == 1024) {
          // Only the address is kept. The count is written after a successful run, so the caller's
          // variable must outlive the call and stays untouched when the statement answers no data.
          rowCount = static_cast<int32_t*>(p.value);
          p.failed = 0;
        } else {
          reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
        }
        break;
      case KTDPROP_STORE_TEXT:
        // The text is taken over without being prepared or run; a later Execute picks it up.
        executeNow = prepareNow = false;
        p.failed = 0;
        break;
      case KTDPROP_RESERVED25:
        p.failed = 0;
        break;
      default:
        reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
    }
  }

  // A prepared statement is prepared again only when its text changes.
  const std::string& candidate = textGiven ? newText : sqlText_;
  // A prepare-only call always prepares, even when the text is unchanged.
  if (prepareNow && (!executeNow || (prepared_ && candidate != preparedText_))) {
    // A cancel leaves the driver manager believing the cursor closed, so a
    // close after it never reaches the driver: psqlODBC then refuses to
    // prepare on the result it still holds.
    FreeStmt(1);
    if (!SQL_SUCCEEDED(SQLPrepare(hstmt_, sqlChars(candidate), SQL_NTS)))
      raise(KTDErrKind::GeneralFault, __LINE__);
    // Noted only after success, so a text whose prepare failed is prepared again at the next
    // attempt.
    preparedText_ = candidate;
  }
  if (textGiven && newText != sqlText_) sqlText_ = newText;
  if (!executeNow) return KTD_RC_SUCCESS;

  if (HasNationalParams(accessorId)) sqlText_ = WrapNationalParams(accessorId, sqlText_);
  FreeStmt(1);
  // The parameters are bound again only when another accessor is used; -1 means that none is bound
  // yet.
  if (accessorId != currentParamSet_) {
    if (currentParamSet_ != -1) FreeStmt(4);
    BindResult(accessorId, 2);
    currentParamSet_ = accessorId;
  }
  std::vector<std::string> literals;
  // The values are moved in on every run, even when the binding is kept, because the caller may
  // have changed them. Literals are collected only for trace modes 1 and 2.
  MoveParamsIn(traceMode_ == 1 || traceMode_ == 2 ? &literals : nullptr);
  // From -1 the first step forward gives 0, which lies outside the block and so makes Fetch go to
  // the driver.
  currentRow_ = -1;
  rowsCounter_ = SQL_SUCCEEDED(SQLSetStmtAttr(hstmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
  traceStatement(literals);

  // The connection knows the statement as executing only while the driver call lasts.
  con()->SetExecuting(hstmt_);
  SQLRETURN rc =
      prepared_ ? SQLExecute(hstmt_) : SQLExecDirect(hstmt_, sqlChars(sqlText_), SQL_NTS);
  con()->SetExecuting(nullptr);
  odbcTrace(kSource, __LINE__, "SQL", "Execute", 1, "Result= %d", static_cast<int>(rc));

  if (lockMode_ != -1 && con()->isW3())
    while (SQL_SUCCEEDED(SQLFetch(hstmt_))) {
    }
  // Makes the next Fetch set the block size for this result.
  newResult_ = true;
  endedColumn_ = 0;
  // The driver is waiting for parameter values that are sent in pieces; the outcome after sending
  // them replaces rc and is judged below.
  if (rc == SQL_NEED_DATA) rc = sendDataAtExecution();
  // An update or delete that touched no row can end here, before the row count and the output
  // parameters are looked at.
  if (rc == SQL_NO_DATA) return KTD_RC_NO_DATA;
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) raise(KTDErrKind::GeneralFault, __LINE__);
  if (rc == SQL_SUCCESS_WITH_INFO) {
    // A PL/SQL block stopped by "no data found" (ORA-01403) comes back as a
    // mere warning, whatever driver carries it; its outputs were never set.
    // A message too long for the buffer still carries its native error.
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length;
    if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt_, 1, state, &native, message,
                                    sizeof message, &length)) &&
        native == 1403)
      raise(KTDErrKind::GeneralFault, __LINE__);
  }
  if (rowCount) {
    SQLLEN rows = 0;
    SQLRowCount(hstmt_, &rows);
    *rowCount = static_cast<int32_t>(rows);
  }
  CopyOutParams();
  // A driver may open another cursor type than the one requested, so the real one is read back. If
  // that query fails, the cursor counts as forward-only.
  SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY;
  SQLGetStmtAttr(hstmt_, SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr);
  scrollable_ = cursor != SQL_CURSOR_FORWARD_ONLY;
  return KTD_RC_SUCCESS;
}

// ---- Fetching --------------------------------------------------------------------

int32_t KTDCommandO::Fetch(int32_t accessorId, int32_t orientation, int32_t offset,
                           int32_t* rowsFetched) {
  if (rowsFetched) *rowsFetched = 0;
  // Tells GetData that the row has changed and that the driver's position in the block must be set
  // again.
  positioned_ = true;
  endedColumn_ = 0;
  // Accessor -1 moves nothing: the cursor stays where it is and the row count is 0.
  if (accessorId == -1) return KTD_RC_SUCCESS;
  // Columns are bound again only when the accessor changes, as with the parameters in Execute.
  if (accessorId != currentColumnSet_) {
    currentColumnSet_ = accessorId;
    FreeStmt(2);
    BindResult(accessorId, 1);
  }
  if (newResult_) {
    newResult_ = false;
    if (!SQL_SUCCEEDED(
            SQLSetStmtAttr(hstmt_, SQL_ATTR_ROW_ARRAY_SIZE,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(blockSize_)), 0)))
      raise(KTDErrKind::GeneralFault, __LINE__);
    SQLSetStmtAttr(hstmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                   0);
  }
  // Taken before the fetch below, to tell whether the cursor had already run off the end.
  SQLRETURN remembered = lastRc_;
  SQLSMALLINT odbcOrientation;
  // currentRow_ counts from 1 within the fetched block. The orientations that set it to 0 force a
  // call to the driver.
  switch (orientation) {
    case KTDFETCH_NEXT:
      ++currentRow_;
      odbcOrientation = SQL_FETCH_NEXT;
      break;
    case KTDFETCH_PRIOR:
      --currentRow_;
      odbcOrientation = SQL_FETCH_PRIOR;
      break;
    case KTDFETCH_FIRST:
      currentRow_ = 0;
      odbcOrientation = SQL_FETCH_FIRST;
      break;
    case KTDFETCH_LAST:
      currentRow_ = 0;
      odbcOrientation = SQL_FETCH_LAST;
      break;
    case KTDFETCH_ABSOLUTE:
      currentRow_ += offset;
      odbcOrientation = SQL_FETCH_ABSOLUTE;
      break;
    case KTDFETCH_RELATIVE:
      currentRow_ = 0;
      odbcOrientation = SQL_FETCH_RELATIVE;
      break;
    default:
      raise(KTDErrKind::InvalidOptional, __LINE__);
  }
  // Rows inside the block need no driver call. With a block of 10, steps to rows 2 to 10 are
  // served from the buffers, and the step to 11 fetches the next block and starts at row 1.
  if (currentRow_ < 1 || currentRow_ > blockSize_) {
    currentRow_ = 1;
    if (scrollable_) {
      if (CheckRc(SQLFetchScroll(hstmt_, odbcOrientation, offset)) == KTD_RC_NO_DATA)
        return KTD_RC_NO_DATA;
      // Coming back from beyond the end, the wanted row is the last one of the block just fetched,
      // not its first.
      if (remembered == SQL_NO_DATA &&
          (orientation == KTDFETCH_PRIOR || orientation == KTDFETCH_LAST))
        currentRow_ = static_cast<int32_t>(rowsFetched_);
    } else {
      // A forward-only cursor cannot go back or jump.
      if (orientation != KTDFETCH_NEXT) raise(KTDErrKind::GeneralFault, __LINE__);
      if (CheckRc(SQLFetch(hstmt_)) == KTD_RC_NO_DATA) return KTD_RC_NO_DATA;
    }
    if (!rowsCounter_) {
      reportInvalid(KTDErrKind::UndefinedRowsCounter, __LINE__);
    } else if (rowsFetched) {
      *rowsFetched = static_cast<int32_t>(rowsFetched_);
    }
  }
  // The last block may be only partly filled: with 25 rows and a block of 10, the third block
  // holds 5, so row 6 ends the data although it lies within the block.
  if (rowsCounter_ && static_cast<SQLULEN>(currentRow_) > rowsFetched_) return KTD_RC_NO_DATA;
  // An accessor can have several bindings under its id; those that are purely input have nothing
  // to receive from the row.
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.ioType != SQL_PARAM_INPUT) MoveValues(it->second, kFromDatabase);
  return KTD_RC_SUCCESS;
}

int32_t KTDCommandO::GetData(int32_t column, void* buffer, int32_t* length) {
  // In a block of several rows SQLGetData reads the row the cursor is positioned on, so it is
  // moved to the current one. Once per row is enough, hence the flag.
  if (blockSize_ > 1 && positioned_) {
    positioned_ = false;
    if (!SQL_SUCCEEDED(SQLSetPos(hstmt_, static_cast<SQLSETPOSIROW>(currentRow_), SQL_POSITION,
                                 SQL_LOCK_NO_CHANGE)))
      raise(KTDErrKind::GeneralFault, __LINE__);
  }
  SQLSMALLINT type = SQL_LONGVARBINARY;
  // The types remembered from a describe save a driver call; columns count from 1, the vector from
  // 0.
  if (!describedTypes_.empty()) {
    if (column >= 1 && static_cast<size_t>(column) <= describedTypes_.size())
      type = describedTypes_[column - 1];
  } else {
    // Only the type is wanted. A name cut to this one byte comes back as success with info, which
    // still passes.
    SQLCHAR name[1];
    SQLSMALLINT nameLength, digits, nullable, t;
    SQLULEN size;
    if (SQL_SUCCEEDED(SQLDescribeCol(hstmt_, static_cast<SQLUSMALLINT>(column), name, sizeof name,
                                     &nameLength, &t, &size, &digits, &nullable)))
      type = t;
  }
  // Some drivers (SQLite's) start a value again once they have answered
  // that it ended: a value read to its end stays ended until the next row.
  if (column == endedColumn_) {
    *length = 0;
    return KTD_RC_NO_DATA;
  }
  // On entry *length is the room in the buffer; on return it is the number of bytes written.
  const int32_t wanted = *length;
  int32_t written = 0;
  // A column of a type that neither branch reads keeps this value and is answered as having no
  // data.
  SQLRETURN rc = SQL_NO_DATA;
  auto* out = static_cast<char*>(buffer);
  if (type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR) {
    char piece[1024];
    while (written < wanted) {
      // SQLGetData ends text with a null byte, so a piece takes at most 1023 of its 1024 bytes. A
      // request for 2500 is read as 1023, 1023 and 454.
      int32_t want = wanted - written < 1023 ? wanted - written : 1023;
      SQLLEN got = 0;
      rc = SQLGetData(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, piece, want + 1, &got);
      if ((rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) || got == SQL_NULL_DATA) break;
      // When a piece is cut, the driver reports the whole remaining length or SQL_NO_TOTAL, so
      // exactly want bytes are valid. Otherwise got is the length of the final, shorter piece.
      int32_t n = got == SQL_NO_TOTAL || got >= want + 1 ? want : static_cast<int32_t>(got);
      std::memcpy(out + written, piece, n);
      // The opposite direction to the statement text: mode 1 sends text as OEM, so what is read
      // comes back from OEM.
      if (textConversion_ == 1)
        cpgOemToCharBuf(out + written, out + written, n);
      else if (textConversion_ == 2)
        cpgCharToOemBuf(out + written, out + written, n);
      written += n;
    }
  } else if (type == SQL_LONGVARBINARY) {
    SQLLEN got = 0;
    // Binary data has no terminator, so the caller's buffer is filled directly and in full.
    rc = SQLGetData(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_BINARY, buffer, wanted, &got);
    if (SQL_SUCCEEDED(rc) && got != SQL_NULL_DATA)
      written = got == SQL_NO_TOTAL || got > wanted ? wanted : static_cast<int32_t>(got);
  }
  *length = written;
  // The end may show up in a call that still delivered bytes. That call answers success, and the
  // next one for the same column answers no data through endedColumn_.
  if (rc == SQL_NO_DATA) endedColumn_ = column;
  if (rc == SQL_NO_DATA) return written > 0 ? KTD_RC_SUCCESS : KTD_RC_NO_DATA;
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return KTD_RC_SUCCESS;
  raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::AddRow(int32_t accessorId) {
  // The columns are bound first because SQL_ADD takes the new row's values from the bound buffers.
  BindColumns(accessorId);
  if (!SQL_SUCCEEDED(
          SQLSetPos(hstmt_, static_cast<SQLSETPOSIROW>(currentRow_), SQL_ADD, SQL_LOCK_NO_CHANGE)))
    raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::DeleteRow(int32_t) {
  // Acts on the current row of the block, so a Fetch must have come before. Row number 0 would
  // mean the whole block to SQLSetPos.
  if (!SQL_SUCCEEDED(SQLSetPos(hstmt_, static_cast<SQLSETPOSIROW>(currentRow_), SQL_DELETE,
                               SQL_LOCK_NO_CHANGE)))
    raise(KTDErrKind::GeneralFault, __LINE__);
}

// ---- Attributes ------------------------------------------------------------------

void KTDCommandO::SetAttribute(int32_t id, uint32_t type, void* value) {
  // Other ids are ignored without an error, before type and value are looked at.
  if (id != KTDPROP_NULL_CONVERSION && id != KTDPROP_PARAM_ARRAY_SIZE &&
      id != KTDPROP_COLUMN_WISE && id != KTDPROP_CLIENT_ENCODING)
    return;
  if (type != KTDLONG || !value) return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
  int32_t v = *static_cast<const int32_t*>(value);
  switch (id) {
    case KTDPROP_NULL_CONVERSION:
      nullConversion_ = v != 0 && !con()->isW3();
      break;
    case KTDPROP_PARAM_ARRAY_SIZE:
      // The array holds at least one row, so 0 or a negative value becomes 1; the trace shows the
      // value as it was given.
      paramRows_ = v < 1 ? 1 : v;
      odbcTraceMultIns(kSource, __LINE__, "Setting m-insert", "ArraySize", 2, "%d", v);
      break;
    case KTDPROP_COLUMN_WISE:
      columnWise_ = v != 0;
      odbcTraceMultIns(kSource, __LINE__, "Setting m-insert", "ColumnWise", 2, "%d",
                       columnWise_ ? 1 : 0);
      break;
    case KTDPROP_CLIENT_ENCODING:
      clientEncoding_ = v == KTDENC_OEM ? 0 : 1;
      break;
  }
}

void KTDCommandO::GetAttribute(int32_t id, uint32_t type, void* out) {
  auto invalid = [&] { reportInvalid(KTDErrKind::InvalidRequired, __LINE__); };
  switch (id) {
    case KTDPROP_SQL_TEXT:
      if (type != KTDLPSTR || !out) return invalid();
      // Copies the terminator too. The buffer must have the size answered for
      // KTDPROP_SQL_TEXT_SIZE.
      std::memcpy(out, sqlText_.c_str(), sqlText_.size() + 1);
      return;
    case KTDPROP_CURSOR_TYPE: {
      if (type != KTDLONG || !out) return invalid();
      SQLULEN cursor = 0;
      SQLGetStmtAttr(hstmt_, SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr);
      // A cursor type outside these four leaves *out unchanged.
      switch (cursor) {
        case SQL_CURSOR_FORWARD_ONLY:
          *static_cast<int32_t*>(out) = KTDCURSOR_FORWARD_ONLY;
          break;
        case SQL_CURSOR_STATIC:
          *static_cast<int32_t*>(out) = KTDCURSOR_STATIC;
          break;
        case SQL_CURSOR_KEYSET_DRIVEN:
          *static_cast<int32_t*>(out) = KTDCURSOR_KEYSET;
          break;
        case SQL_CURSOR_DYNAMIC:
          *static_cast<int32_t*>(out) = KTDCURSOR_DYNAMIC;
          break;
      }
      return;
    }
    case KTDPROP_CONCURRENCY: {
      // The answer is 0 for a read-only statement and 1 for any other concurrency, whether it
      // comes from row versions or from locking.
      if (type != KTDLONG || !out) return invalid();
      SQLULEN concurrency = 0;
      SQLGetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
      *static_cast<int32_t*>(out) = concurrency == SQL_CONCUR_READ_ONLY ? 0 : 1;
      return;
    }
    case KTDPROP_CON_HANDLE:
      if (type != KTDPROPTYPE_HANDLE || !out) return invalid();
      *static_cast<KTDHCN__**>(out) = reinterpret_cast<KTDHCN__*>(connection());
      return;
    case KTDPROP_CON_INTERFACE:
      if (type != KTDPROPTYPE_HANDLE || !out) return invalid();
      *static_cast<const void**>(out) = odbcInterface("IKTCon")->table;
      return;
    // The size includes the terminator: a text of 8 characters answers 9.
    case KTDPROP_SQL_TEXT_SIZE:
      if (type != KTDLONG || !out) return invalid();
      *static_cast<int32_t*>(out) = static_cast<int32_t>(sqlText_.size() + 1);
      return;
    // An unknown id is not an error, and the caller's buffer stays as it was.
    default:
      return;
  }
}
