// Binding sets of a command: the client's binding records turned into
// module buffers with their ODBC types and conversions, bound as parameters,
// filled before each execution and copied back after it.
#include <sqlext.h>

#include <cstring>

#include "command.h"
#include "connection.h"

namespace {

// Zero marks an unknown direction, which Bind tests for; the ODBC parameter kinds used here are
// nonzero. A return value is bound as an output parameter, and isReturn is what still tells the
// two apart.
SQLSMALLINT ioTypeOf(uint8_t direction, bool* isReturn) {
  *isReturn = false;
  switch (direction) {
    case KTDPARAM_INPUT:
      return SQL_PARAM_INPUT;
    case KTDPARAM_OUTPUT:
      return SQL_PARAM_OUTPUT;
    case KTDPARAM_INPUT_OUTPUT:
      return SQL_PARAM_INPUT_OUTPUT;
    case KTDPARAM_RETURN_VALUE:
      *isReturn = true;
      return SQL_PARAM_OUTPUT;
    default:
      return 0;
  }
}

}  // namespace

// The checks run in order: the client's national flag counts unless the connection is W3, then Jet
// makes every parameter national, and last the described type decides. Ordinals start at 1, so
// ordinal 3 reads describedTypes_[2]. An ordinal past the described types, or an empty list, gives
// false.
bool KTDCommandO::IsNationalParam(uint16_t ordinal, bool national) const {
  if (national && !con()->isW3()) return true;
  if (con()->isJet()) return true;
  if (ordinal >= 1 && ordinal <= describedTypes_.size()) {
    SQLSMALLINT t = describedTypes_[ordinal - 1];
    return t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR;
  }
  return false;
}

// Fills the record's types, buffer and conversions; false for a value the
// module does not carry.
bool KTDCommandO::chooseBuffer(OdbcBinding& b, int32_t rows, const tagKTDBINDING& entry) {
  const bool national = IsNationalParam(b.ordinal, b.isNational);
  // A UTF-8 server takes wide SQL types even for parameters that are not national. The file form
  // of a large text looks at national alone.
  const bool wideServer = national || con()->utf8Server();
  const bool numericDriver = con()->isOracle() || con()->isSqlServer();
  // elementSize is more than a size: it is the stride from row to row in the module buffer, the
  // buffer length given to the driver, and the base from which bindParameters works out the column
  // size.
  auto set = [&](SQLSMALLINT c, SQLSMALLINT s, int32_t size, const ConvPair& pair) {
    b.cType = c;
    b.sqlType = s;
    b.elementSize = size;
    b.conv = pair;
  };
  switch (b.valueType) {
    case KTDBYTE:
      set(SQL_C_UTINYINT, SQL_TINYINT, 1, conv::plainCopy);
      break;
    case KTDSHORT:
      set(SQL_C_SSHORT, SQL_SMALLINT, 2, conv::plainCopy);
      break;
    case KTDUSHORT:
      set(SQL_C_USHORT, SQL_SMALLINT, 2, conv::plainCopy);
      break;
    case KTDLONG:
      set(SQL_C_SLONG, SQL_INTEGER, 4, conv::plainCopy);
      break;
    case KTDULONG:
      set(SQL_C_ULONG, SQL_INTEGER, 4, conv::plainCopy);
      break;
    case KTDFLOAT:
      set(SQL_C_FLOAT, SQL_REAL, 4, conv::plainCopy);
      break;
    case KTDDOUBLE:
      set(SQL_C_DOUBLE, SQL_DOUBLE, 8, conv::plainCopy);
      break;
    case KTDBIT:
      set(SQL_C_BIT, SQL_BIT, 1, conv::plainCopy);
      break;
    case KTDBINARY:
      set(SQL_C_BINARY, SQL_BINARY, b.clientLength, conv::binaryCopy);
      break;
    // 64-bit integers travel as text. The longest signed value, -9223372036854775808, has 20
    // characters, so it fits in 22 bytes with its terminator.
    case KTDBIGINT:
      set(SQL_C_CHAR, SQL_BIGINT, 22, conv::int64Text);
      break;
    case KTDUBIGINT:
      set(SQL_C_CHAR, SQL_BIGINT, 22, conv::uint64Text);
      break;
    case KTDDECIMAL:
      if (numericDriver)
        set(SQL_C_NUMERIC, SQL_DECIMAL, sizeof(SQL_NUMERIC_STRUCT), conv::decimalNumeric);
      else
        set(SQL_C_CHAR, con()->isJet() ? SQL_NUMERIC : SQL_DECIMAL, kDecimalTextSize,
            conv::decimalText);
      break;
    case KTDNUMERIC:
      // The text forms of KTDDECIMAL and KTDNUMERIC share the same SQL type, so bindParameters
      // tells them apart by buffer size. kNumericTextSize must therefore stay larger than
      // kDecimalTextSize.
      if (numericDriver)
        set(SQL_C_NUMERIC, SQL_DECIMAL, sizeof(SQL_NUMERIC_STRUCT), conv::numericNumeric);
      else
        set(SQL_C_CHAR, con()->isJet() ? SQL_NUMERIC : SQL_DECIMAL, kNumericTextSize,
            conv::numericText);
      break;
    case KTDDATE:
      set(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 6, conv::date);
      break;
    case KTDTIME:
      // Oracle has no type for a time of day alone, so the time is carried in a full timestamp of
      // 16 bytes instead of the 6 bytes of a time structure.
      if (con()->isOracle())
        set(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 16, conv::time);
      else
        set(SQL_C_TYPE_TIME, SQL_TYPE_TIME, 6, conv::time);
      break;
    case KTDTIMESTAMP:
      set(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 16, conv::timestamp);
      break;
    case KTDLPSTR:
      set(SQL_C_CHAR, wideServer ? SQL_WVARCHAR : SQL_VARCHAR, b.clientLength + 1, conv::text);
      break;
    case KTDCHAR:
      if (wideServer)
        set(SQL_C_WCHAR, SQL_WVARCHAR, 4, conv::oneCharWide);
      else
        set(SQL_C_CHAR, SQL_VARCHAR, 2, conv::oneChar);
      break;
    case KTDLPWSTR:
      // clientLength counts bytes. A client buffer of 40 bytes becomes 42 wide bytes, or 40 / 2 +
      // 1 = 21 narrow ones; bindParameters turns either into a column size of 20 characters.
      if (con()->hasWideChar())
        set(SQL_C_WCHAR, SQL_WVARCHAR, b.clientLength + 2, conv::wideTextWide);
      else
        set(SQL_C_CHAR, SQL_VARCHAR, b.clientLength / 2 + 1, conv::wideTextNarrow);
      break;
    case KTDBLOB:
    case KTDCLOB: {
      const auto* lob = static_cast<const tagKTDLOBSLOT*>(entry.data);
      // The memory form needs a single row and a slot that already has data when Bind is called,
      // because the element size is taken from the slot's length at that moment. Otherwise the
      // value takes the file form.
      if (rows == 1 && lob && lob->data) {
        if (b.valueType == KTDBLOB)
          set(SQL_C_BINARY, SQL_LONGVARBINARY, lob->length + 1, conv::lobMemory);
        else
          set(SQL_C_CHAR, wideServer ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR, lob->length + 1,
              conv::clobMemory);
        break;
      }
      // File form: only the ordinal's described type makes a text national.
      if (b.valueType == KTDBLOB)
        set(SQL_C_BINARY, SQL_LONGVARBINARY, sizeof(LobElement), conv::lobAtExecution);
      else
        set(SQL_C_CHAR, national ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR, sizeof(LobElement),
            conv::lobAtExecution);
      // Here the rows are LobElement records, one for each row, with sizeof(LobElement) as their
      // stride. The return comes before the byte buffer below is sized, so that buffer is not used
      // for the file form.
      b.lobs.assign(rows, LobElement{{}, nullptr, 0, b.cType});
      return true;
    }
    default:
      // Bind ignores this result and keeps the record in its set. What keeps such a record away
      // from the driver is the test for a zero cType in bindParameters and MoveValues.
      return false;
  }
  // The cast makes the product 64-bit on 64-bit builds, before a large element times many rows can
  // overflow int32_t. The extra byte keeps the buffer from being empty when the element size is
  // zero: 22 bytes by 10 rows gives 221.
  b.buffer.assign(static_cast<size_t>(b.elementSize) * rows + 1, 0);
  // bindParameters reads precision and scale back from the first row's structure, so they have to
  // be in place before the set is bound: 19 and 4 for a decimal, 32 and 12 for a numeric.
  if (b.cType == SQL_C_NUMERIC) {
    auto* first = reinterpret_cast<SQL_NUMERIC_STRUCT*>(b.buffer.data());
    first->precision = b.valueType == KTDDECIMAL ? 19 : 32;
    first->scale = b.valueType == KTDDECIMAL ? 4 : 12;
  }
  return true;
}

void KTDCommandO::AddBinding(int32_t accessorId, OdbcBinding&& b) {
  // The serial counts the records of all sets together, so it has to be taken before the
  // insertion.
  b.serial = static_cast<int32_t>(bindings_.size());
  bindings_.emplace(accessorId, std::move(b));
}

// Registers a new set, or re-points an existing one. A new set's id is the number of records
// already held: a first set of three records gets 0 and the next one gets 3. With no entries the
// id is -1, which BindResult ignores.
void KTDCommandO::Bind(int32_t count, tagKTDBINDING* entries, int32_t* accessorId) {
  if (count <= 0) {
    *accessorId = -1;
    return;
  }
  // A single entry with the rebind flag turns the whole call into a rebind: accessorId is then an
  // input, and entries without the flag are passed over. Types, lengths and module buffers of the
  // set stay as they were.
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].valueType & KTDBIND_REBIND) {
      // Re-point the data and indicators of the named set; register nothing.
      for (int32_t k = 0; k < count; ++k) {
        if (!(entries[k].valueType & KTDBIND_REBIND)) continue;
        auto range = bindings_.equal_range(*accessorId);
        for (auto it = range.first; it != range.second; ++it)
          if (it->second.ordinal == entries[k].ordinal) {
            it->second.clientData = entries[k].data;
            it->second.clientIndicator = entries[k].indicator;
            break;
          }
      }
      return;
    }
  std::vector<OdbcBinding> made;
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDBINDING& e = entries[i];
    OdbcBinding b;
    b.ioType = ioTypeOf(e.direction, &b.isReturn);
    // An entry with an unknown direction is reported and left out, while the entries after it are
    // still processed.
    if (!b.ioType) {
      reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
      continue;
    }
    b.ordinal = static_cast<uint16_t>(e.ordinal);
    b.clientLength = e.bufferLength;
    b.clientIndicator = e.indicator;
    b.clientData = e.data;
    // The client's array is kept by address, not copied. With row-wise parameters MoveValues reads
    // it at every transfer, so it must outlive the set and hold count entries for each row.
    b.clientBindings = entries;
    b.clientCount = count;
    b.isColumn = (e.valueType & KTDBIND_COLUMN) != 0;
    b.isNational = (e.valueType & KTDBIND_NATIONAL) != 0;
    // The flags are stripped so that chooseBuffer can switch on the bare type. The rebind flag
    // cannot occur here, since the loop above has returned for it.
    b.valueType = e.valueType & ~(KTDBIND_COLUMN | KTDBIND_NATIONAL);
    // The number of rows is fixed at this point. Later changes to blockSize_ or paramRows_ do not
    // resize the indicators or buffers of a set already made.
    const int32_t rows = b.isColumn ? blockSize_ : paramRows_;
    b.indicators.assign(rows, 0);
    chooseBuffer(b, rows, e);
    made.push_back(std::move(b));
  }
  *accessorId = static_cast<int32_t>(bindings_.size());
  // The records are built aside first, so an exception while building them leaves bindings_
  // untouched. The id is read before this loop because each insertion changes the size it comes
  // from.
  for (OdbcBinding& b : made) AddBinding(*accessorId, std::move(b));
}

void KTDCommandO::BindResult(int32_t accessorId, int mode) {
  if (mode != 1 && mode != 2) raise(KTDErrKind::InvalidRequired, __LINE__);
  // An id that names no set is not an error. The return comes before the array size is sent, so
  // the statement is left as it was.
  if (accessorId == -1 || bindings_.count(accessorId) == 0) return;
  // The statement keeps its array size: it is told of every change, also
  // one back to a single row.
  if (paramRows_ != statementParamRows_) {
    if (!SQL_SUCCEEDED(
            SQLSetStmtAttr(hstmt_, SQL_ATTR_PARAMSET_SIZE,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(paramRows_)), 0)))
      raise(KTDErrKind::GeneralFault, __LINE__);
    // Recorded only after the driver accepted the size, so that a failed attempt is repeated at
    // the next call.
    statementParamRows_ = paramRows_;
  }
  if (mode == 2)
    bindParameters(accessorId);
  else
    bindColumns(accessorId);
}

void KTDCommandO::bindParameters(int32_t accessorId) {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it) {
    OdbcBinding& b = it->second;
    if (!b.cType) continue;
    SQLRETURN rc;
    if (b.cType == SQL_C_NUMERIC) {
      const auto* first = reinterpret_cast<const SQL_NUMERIC_STRUCT*>(b.buffer.data());
      rc = SQLBindParameter(hstmt_, b.ordinal, b.ioType, SQL_C_NUMERIC, b.sqlType, first->precision,
                            first->scale, b.buffer.data(), b.elementSize, b.indicators.data());
      // SQLBindParameter describes the SQL side with its precision and scale. The C side of a
      // SQL_C_NUMERIC takes them from the application parameter descriptor, where the default
      // scale of 0 would lose the decimals.
      SQLHDESC apd = nullptr;
      if (SQL_SUCCEEDED(rc)) rc = SQLGetStmtAttr(hstmt_, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr);
      if (SQL_SUCCEEDED(rc))
        rc =
            SQLSetDescField(apd, b.ordinal, SQL_DESC_PRECISION,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(first->precision)), 0);
      if (SQL_SUCCEEDED(rc))
        rc = SQLSetDescField(apd, b.ordinal, SQL_DESC_SCALE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(first->scale)), 0);
      // The data pointer has to be set last: changing precision or scale in the descriptor unbinds
      // the parameter, and setting the pointer binds it again.
      if (SQL_SUCCEEDED(rc))
        rc = SQLSetDescField(apd, b.ordinal, SQL_DESC_DATA_PTR, b.buffer.data(), 0);
    } else {
      const int32_t e = b.elementSize;
      SQLULEN size = e;
      SQLSMALLINT digits = 0;
      SQLSMALLINT type = b.sqlType;
      switch (type) {
        case SQL_CHAR:
        // Column sizes are in characters without the terminator: 21 narrow bytes give 20, and 42
        // wide bytes give 42 / 2 - 1 = 20.
        case SQL_VARCHAR:
          size = e - 1;
          break;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
          size = e / 2 - 1;
          break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
          if (e <= kDecimalTextSize) {
            size = 19;
            digits = 4;
          } else {
            size = 32;
            digits = 12;
          }
          break;
        // A timestamp with two fractional digits, yyyy-mm-dd hh:mm:ss.ff, is 22 characters long.
        case SQL_TYPE_TIMESTAMP:
          size = 22;
          digits = 2;
          break;
        case SQL_BIGINT:
          size = 22;
          break;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
        case SQL_LONGVARBINARY:
          // A fixed upper bound, because the element size says nothing about the value in file
          // form: there it is the size of a LobElement.
          size = 0x3FFFFFFF;
          break;
      }
      // This comes after the switch on purpose of the size: a wide output parameter that becomes
      // SQL_VARCHAR keeps the size found for its wide type, 20 for a buffer of 42 bytes and not
      // 41. Its C type does not change.
      if ((b.clientLength == 1 && type == SQL_CHAR) ||
          (b.ioType == SQL_PARAM_OUTPUT && (type == SQL_WCHAR || type == SQL_WVARCHAR)))
        type = SQL_VARCHAR;
      // For data at execution the buffer address passed here is also the token that SQLParamData
      // hands back, and FindBindingByBuffer finds the record by comparing it.
      rc = SQLBindParameter(hstmt_, b.ordinal, b.ioType, b.cType, type, size, digits,
                            b.moduleBuffer(), e, b.indicators.data());
    }
    if (!SQL_SUCCEEDED(rc)) raise(KTDErrKind::GeneralFault, __LINE__);
  }
}

// Moves one record between client and module buffers. A parameter moves every row it was bound
// with, a column just the current one. Rows moved before a failing conversion stay moved.
void KTDCommandO::MoveValues(OdbcBinding& b, Direction direction, char* literal) {
  if (!b.cType) return;
  // Nothing of a large value in file form comes back through the buffers.
  if (b.fileForm() && direction == kFromDatabase) return;
  const ConvContext cx = convContext();
  const bool column = b.isColumn;
  const int32_t first = column ? currentRow_ - 1 : 0;
  const int32_t last = column ? currentRow_ - 1 : static_cast<int32_t>(b.indicators.size()) - 1;
  for (int32_t row = first; row <= last; ++row) {
    // currentRow_ counts from 1, so row 3 is index 2. With no current row, as after MoreResults
    // sets it to -1, the index is negative and nothing is moved.
    if (row < 0 || static_cast<size_t>(row) >= b.indicators.size()) continue;
    // The module holds a whole block of a column's rows, the client a single one, so a column
    // always uses the client's first element.
    const int32_t j = column ? 0 : row;
    char* data;
    int32_t* indicator;
    if (columnWise_ || column) {
      data = static_cast<char*>(b.clientData) + static_cast<ptrdiff_t>(j) * b.clientLength;
      indicator = b.clientIndicator ? b.clientIndicator + j : nullptr;
    } else {
      // Row-wise entries lie one row after another. With three entries to a row, ordinal 2 of row
      // index 2 is entry 2 * 3 + 2 - 1 = 7, so an entry's place within its row must match its
      // ordinal.
      const tagKTDBINDING& e = b.clientBindings[j * b.clientCount + b.ordinal - 1];
      data = static_cast<char*>(e.data);
      indicator = e.indicator;
    }
    int32_t local = b.clientLength;
    // Without an indicator the full buffer length stands in for the value's length, and whatever
    // is written back lands in the local variable and is dropped.
    if (!indicator) indicator = &local;
    // The client's word may sit unaligned inside a packed row: work on a copy.
    int32_t* const clientWord = indicator;
    int32_t word;
    std::memcpy(&word, clientWord, sizeof word);
    indicator = &word;
    char* moduleRow = b.moduleBuffer() + static_cast<ptrdiff_t>(row) * b.elementSize;
    SQLLEN& moduleIndicator = b.indicators[row];
    try {
      if (direction == kToDatabase) {
        if (*indicator == KTD_IND_NULL) {
          moduleIndicator = SQL_NULL_DATA;
        } else if (*indicator == KTD_IND_DEFAULT) {
          moduleIndicator = SQL_DEFAULT_PARAM;
        } else {
          moduleIndicator = *indicator;
          // A result column sends what its buffer holds (a positioned
          // update); an output parameter's buffer only waits for its value.
          if (b.ioType == SQL_PARAM_OUTPUT && !b.isColumn) std::memset(data, 0, b.clientLength);
          // The conversion works on a copy, so a length it changes on the way in does not reach
          // the client's own indicator.
          SQLLEN clientIndicator = *indicator;
          if (b.conv.toDatabase)
            b.conv.toDatabase(cx, moduleRow, b.elementSize, &moduleIndicator, data, b.clientLength,
                              &clientIndicator);
          if (moduleIndicator == SQL_NULL_DATA) inputsMadeNull_ = true;
          traceParameter(b, data, literal);
        }
      } else if (moduleIndicator == SQL_NULL_DATA) {
        *indicator = KTD_IND_NULL;
        // For a pure input the indicator alone turns to NULL; the client's data is left as it was.
        if (b.ioType != SQL_PARAM_INPUT) std::memset(data, 0, b.clientLength);
      } else if (b.ioType != SQL_PARAM_INPUT) {
        // Starts from the driver's length, so that a type without a conversion still reports it to
        // the client.
        SQLLEN clientIndicator = moduleIndicator;
        if (b.conv.fromDatabase)
          b.conv.fromDatabase(cx, data, b.clientLength, &clientIndicator, moduleRow, b.elementSize,
                              &moduleIndicator);
        *indicator = static_cast<int32_t>(clientIndicator);
      }
    } catch (const ConvFailure&) {
      raise(KTDErrKind::Conversion, __LINE__);
    }
    std::memcpy(clientWord, &word, sizeof word);
  }
}

void KTDCommandO::MoveParamsIn(std::vector<std::string>* literals) {
  const bool withLiterals = traceMode_ == 1 || traceMode_ == 2;
  // Cleared before each fill, so that CopyOutParams sees only the NULLs made for this execution.
  inputsMadeNull_ = false;
  auto range = bindings_.equal_range(currentParamSet_);
  for (auto it = range.first; it != range.second; ++it) {
    if (!withLiterals) {
      MoveValues(it->second, kToDatabase);
      continue;
    }
    // A fresh, zeroed buffer for each record: a NULL or default value writes no literal and still
    // adds an empty string, which keeps the list in step with the records.
    char literal[256] = {};
    MoveValues(it->second, kToDatabase, literal);
    if (literals) literals->emplace_back(literal);
  }
}

// An input parameter takes back only the NULL its conversion made of it (an
// empty date): the driver writes neither its value nor its length.
void KTDCommandO::CopyOutParams() {
  // The flag covers the whole set, so one input made NULL sends every input through MoveValues.
  // Those that are not NULL pass through it unchanged.
  auto range = bindings_.equal_range(currentParamSet_);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.ioType != SQL_PARAM_INPUT || inputsMadeNull_)
      MoveValues(it->second, kFromDatabase);
}

// The flags are bits and the steps run in table order: 5 closes the cursor and then resets the
// parameters. The first failing step raises and the later ones are not tried.
void KTDCommandO::FreeStmt(int flags) {
  static const struct {
    int bit;
    SQLUSMALLINT option;
  } kSteps[] = {{1, SQL_CLOSE}, {2, SQL_UNBIND}, {4, SQL_RESET_PARAMS}};
  for (const auto& s : kSteps)
    if ((flags & s.bit) && !SQL_SUCCEEDED(SQLFreeStmt(hstmt_, s.option)))
      raise(KTDErrKind::GeneralFault, __LINE__);
}

int32_t KTDCommandO::CheckRc(SQLRETURN rc) {
  // Stored before the checks, so that lastRc_ also holds a failing code. SQL_NEED_DATA counts as a
  // failure here, so file-form values have to be sent by sendDataAtExecution first.
  lastRc_ = rc;
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return KTD_RC_SUCCESS;
  if (rc == SQL_NO_DATA) return KTD_RC_NO_DATA;
  raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::releaseBindings() { bindings_.clear(); }

void KTDCommandO::CloseCursor(int32_t mode) {
  // The driver holds the addresses of the parameter buffers and indicators, so it must let go of
  // them before the records are released.
  if (currentParamSet_ != -1) FreeStmt(4);
  // The module keeps no files of its own: every large value it binds lives
  // in memory, so no option deletes anything from the disk.
  if (mode != 5) releaseBindings();
  currentParamSet_ = currentColumnSet_ = -1;
  // Mode 0 drops the bindings and mode 5 keeps them, and both leave the statement's cursor alone.
  // The other modes go on to cancel and close it, ignoring the return codes.
  if (mode == 0 || mode == 5) return;
  SQLCancel(hstmt_);
  // After a cancel the driver manager takes the cursor for closed and
  // refuses SQLCloseCursor (24000) without asking the driver, which would
  // keep its result; SQL_CLOSE always reaches the driver.
  SQLFreeStmt(hstmt_, SQL_CLOSE);
  SQLFreeStmt(hstmt_, SQL_UNBIND);
  // The described types belong to the statement just closed; kept, they would decide in
  // IsNationalParam for the next one.
  describedTypes_.clear();
}

void KTDCommandO::Cancel() {
  if (!SQL_SUCCEEDED(SQLCancel(hstmt_))) raise(KTDErrKind::GeneralFault, __LINE__);
  describedTypes_.clear();
}

int32_t KTDCommandO::MoreResults() {
  SQLRETURN rc = SQLMoreResults(hstmt_);
  if (rc == SQL_NO_DATA) return KTD_RC_NO_DATA;
  if (!SQL_SUCCEEDED(rc)) raise(KTDErrKind::GeneralFault, __LINE__);
  // The old position means nothing in the new result. It is reset only on success, so running out
  // of results leaves it as it was.
  currentRow_ = -1;
  return KTD_RC_SUCCESS;
}
