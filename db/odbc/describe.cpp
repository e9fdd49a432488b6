// Result and parameter descriptions with the SQL type map, and the binding
// of column sets for fetching.
#include <sqlext.h>

#include <cstring>

#include "command.h"

// Translates one ODBC description into the client's type, size, digits and nullability. Kind,
// ordinal and name are left to the caller. Each case replaces only what differs from the defaults:
// an SQL type without a case keeps type 1 and the size the driver reported.
void KTDCommandO::MapSqlType(tagKTDDESCRIBEITEM* item, SQLULEN c, SQLSMALLINT d, SQLSMALLINT t,
                             SQLSMALLINT nullable, bool checkNumber10) {
  auto size = static_cast<int32_t>(c);
  item->decimalDigits = d;
  uint32_t type = 1;
  constexpr uint32_t kNational = KTDBIND_NATIONAL;
  switch (t) {
    case SQL_CHAR:
      // A single character needs no terminator. Longer texts count one more for it, so CHAR(10) is
      // described as a KTDLPSTR of size 11.
      if (c == 1)
        type = KTDCHAR, size = 1;
      else
        type = KTDLPSTR, size = static_cast<int32_t>(c) + 1;
      break;
    case SQL_VARCHAR:
      // No special case for length 1 here: VARCHAR(1) can be empty and becomes a KTDLPSTR of size
      // 2.
      type = KTDLPSTR, size = static_cast<int32_t>(c) + 1;
      break;
    case SQL_WCHAR:
      // National sizes count characters like the narrow ones, not bytes; the flag tells the two
      // apart.
      if (c == 1)
        type = (KTDCHAR | kNational), size = 1;
      else
        type = (KTDLPSTR | kNational), size = static_cast<int32_t>(c) + 1;
      break;
    case SQL_WVARCHAR:
      type = (KTDLPSTR | kNational), size = static_cast<int32_t>(c) + 1;
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // A 32-bit integer ends at 2147483647, so not every number of 10 digits fits. With
      // checkNumber10 on, NUMERIC(10,0) falls through to KTDDECIMAL; with it off it becomes
      // KTDLONG.
      if (d == 0 && (checkNumber10 ? c < 10 : c <= 10)) {
        type = KTDLONG, size = 4;
      } else if (d == 0 && (c == 19 || c == 22)) {
        type = KTDBIGINT, size = 8;
      } else if (d == 0 || d == 4) {
        type = KTDDECIMAL, size = 8;
        // For this type the item carries the precision in place of the scale: DECIMAL(15,4)
        // reports 15. NUMERIC(12,2) goes to the branch below and keeps 2.
        item->decimalDigits = static_cast<int32_t>(c);
      } else {
        type = KTDNUMERIC, size = 16;
      }
      break;
    case SQL_INTEGER:
      type = KTDLONG, size = 4;
      break;
    case SQL_SMALLINT:
      type = KTDSHORT, size = 2;
      break;
    case SQL_TINYINT:
      type = KTDBYTE, size = 1;
      break;
    case SQL_BIGINT:
      type = KTDBIGINT, size = 8;
      break;
    case SQL_REAL:
      type = KTDFLOAT, size = 4;
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      type = KTDDOUBLE, size = 8;
      break;
    case SQL_BIT:
      // No size is set here or for the binary and large types, so these report the column size
      // from the driver without room for a terminator.
      type = KTDBIT;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
      type = KTDBINARY;
      break;
    case SQL_LONGVARBINARY:
      type = KTDBLOB;
      break;
    case SQL_LONGVARCHAR:
      type = KTDCLOB;
      break;
    case SQL_WLONGVARCHAR:
      type = (KTDCLOB | kNational);
      break;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      type = KTDDATE, size = 4;
      break;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      type = KTDTIME, size = 4;
      break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      type = KTDTIMESTAMP, size = 8;
      break;
  }
  item->valueType = type;
  item->size = size;
  // The last value covers drivers that answer SQL_NULLABLE_UNKNOWN.
  item->nullability = nullable == SQL_NO_NULLS ? -4 : nullable == SQL_NULLABLE ? 3 : 32;
}

int32_t KTDCommandO::Describe(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items) {
  switch (kind) {
    case 0:
      DescribeParams(count, items);
      return KTD_RC_SUCCESS;
    case 1:
      DescribeColumns(count, items);
      return KTD_RC_SUCCESS;
    default:
      // The catalogue kinds from 2 to 11 share one function, which receives the kind to tell them
      // apart.
      if (kind >= 2 && kind <= 11) return DescribeCatalog(kind, count, items);
      raise(KTDErrKind::InvalidRequired, __LINE__);
  }
}

int32_t KTDCommandO::DescribeParams(int32_t* count, tagKTDDESCRIBEITEM* items) {
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLNumParams(hstmt_, &n))) raise(KTDErrKind::GeneralFault, __LINE__);
  // Only the low 16 bits of the incoming count give the room in items. The count is then
  // overwritten with the number of parameters.
  const int32_t capacity = *count & 0xFFFF;
  *count = n;
  // Too little room is not an error here: the call succeeds with items untouched, and the caller
  // has to compare the returned count with its own. DescribeColumns answers the same case with
  // KTD_RC_INVALID_PARAMS.
  if (capacity < n || n == 0) return KTD_RC_SUCCESS;
  for (SQLSMALLINT i = 1; i <= n; ++i) {
    SQLSMALLINT type, digits, nullable;
    SQLULEN size;
    if (!SQL_SUCCEEDED(SQLDescribeParam(hstmt_, i, &type, &size, &digits, &nullable)))
      raise(KTDErrKind::GeneralFault, __LINE__);
    tagKTDDESCRIBEITEM& item = items[i - 1];
    item.ordinal = i;
    item.kind = 1;
    MapSqlType(&item, size, digits, type, nullable, checkNumber10_);
  }
  return KTD_RC_SUCCESS;
}

int32_t KTDCommandO::DescribeColumns(int32_t* count, tagKTDDESCRIBEITEM* items) {
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(hstmt_, &n))) raise(KTDErrKind::GeneralFault, __LINE__);
  // The needed number is handed back with the error, so the caller can come again with enough
  // room. describedTypes_ keeps its former content in this case.
  if (*count < n) {
    *count = n;
    return KTD_RC_INVALID_PARAMS;
  }
  *count = n;
  // Keeps the driver's own SQL type for each column, at ordinal - 1, since MapSqlType merges
  // several of them into one client type.
  describedTypes_.assign(n, 0);
  for (SQLSMALLINT i = 1; i <= n; ++i) {
    tagKTDDESCRIBEITEM& item = items[i - 1];
    SQLCHAR name[1024] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(hstmt_, i, name, sizeof name, &nameLength, &type, &size,
                                      &digits, &nullable)))
      raise(KTDErrKind::GeneralFault, __LINE__);
    describedTypes_[i - 1] = type;
    item.kind = 3;
    item.ordinal = i;
    MapSqlType(&item, size, digits, type, nullable, checkNumber10_);
    // Copies the full width of item.name. The local buffer was cleared, so a short name is
    // followed by zeros, and a long one is cut by the terminator set next.
    std::memcpy(item.name, name, sizeof item.name);
    item.name[sizeof item.name - 1] = '\0';
  }
  return KTD_RC_SUCCESS;
}

// Binds the accessor's columns to their own buffers for fetching. A return binding in the set is
// refused, while bindings without a C type and those in file form are passed over.
void KTDCommandO::bindColumns(int32_t accessorId) {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it) {
    OdbcBinding& b = it->second;
    if (b.isReturn) raise(KTDErrKind::InvalidRequired, __LINE__);
    // Large values in file form are read in pieces through GetData.
    if (!b.cType || b.fileForm()) continue;
    if (b.cType == SQL_C_NUMERIC) {
      if (!SQL_SUCCEEDED(SQLBindCol(hstmt_, b.ordinal, SQL_C_NUMERIC, b.buffer.data(),
                                    b.elementSize, b.indicators.data())))
        raise(KTDErrKind::GeneralFault, __LINE__);
      // Precision and scale come from the first element of the buffer, so the structure must be
      // filled in before the columns are bound.
      const auto* first = reinterpret_cast<const SQL_NUMERIC_STRUCT*>(b.buffer.data());
      SQLHDESC ard = nullptr;
      SQLGetStmtAttr(hstmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
      // SQLBindCol has no arguments for precision and scale, and without these fields the driver
      // would use its defaults, usually with scale 0. They are set in the application row
      // descriptor instead.
      SQLSetDescField(ard, b.ordinal, SQL_DESC_PRECISION,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(first->precision)), 0);
      SQLSetDescField(ard, b.ordinal, SQL_DESC_SCALE,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(first->scale)), 0);
      // This has to come last: changing other fields of a descriptor record unbinds the column,
      // and setting the data pointer binds it again.
      SQLSetDescField(ard, b.ordinal, SQL_DESC_DATA_PTR, b.buffer.data(), 0);
    } else if (!SQL_SUCCEEDED(SQLBindCol(hstmt_, b.ordinal, b.cType, b.buffer.data(), b.elementSize,
                                         b.indicators.data()))) {
      raise(KTDErrKind::GeneralFault, __LINE__);
    }
    if (!b.isColumn) raise(KTDErrKind::InvalidRequired, __LINE__);
  }
}

// Binds like bindColumns but then moves the client's values into the bound buffers, towards the
// database. Bindings that are not columns are skipped here and raise no error.
void KTDCommandO::BindColumns(int32_t accessorId) {
  auto range = bindings_.equal_range(accessorId);
  for (auto it = range.first; it != range.second; ++it) {
    OdbcBinding& b = it->second;
    if (!b.isColumn || !b.cType) continue;
    // Bound first: a driver may clear the length words when they are bound.
    SQLBindCol(hstmt_, b.ordinal, b.cType, b.moduleBuffer(), b.elementSize, b.indicators.data());
    MoveValues(b, kToDatabase);
  }
  // These bindings replace those of any column set bound before, so none is recorded as current.
  currentColumnSet_ = -1;
}
