// Catalogue describes of KTDCommandO: a procedure's parameters, the key
// columns of a table (best row identifier or primary key), its column count
// and its indexes.  The object is named by the command's statement text;
// table names are upper-cased for Oracle only.  Each answer leaves the
// statement closed and unbound.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "connection.h"

namespace {

SQLCHAR* sqlText(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

// One statement of the connection's own, freed when it goes.
struct SecondStatement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~SecondStatement() {
    if (handle) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

// A column of a table as the catalogue lists it.
struct TableColumn {
  std::string name;
  SQLSMALLINT type;
  SQLINTEGER size, position;
};

bool sameNameIgnoringCase(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const TableColumn* findColumn(const std::vector<TableColumn>& columns, const std::string& name) {
  for (const TableColumn& column : columns)
    if (column.name == name) return &column;
  return nullptr;
}

// Every column of the table in one catalogue call, with its position in the
// table.  Asking for one column by name would take the name as a pattern
// ("_" matches any character).  The table name is a pattern too: only the
// rows of the table itself are kept (letter case aside, as SQLite matches
// names), and a column name seen again starts a table of the same name in
// another schema, which ends the list.  Positions are counted here, since
// the catalogue lists a table's columns in their order but psqlODBC numbers
// ORDINAL_POSITION through the whole answer.  The listing takes a statement
// of the connection's own; false when none could be had.
bool listTableColumns(SQLHDBC connection, std::string& table, std::vector<TableColumn>* columns) {
  SecondStatement second;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &second.handle))) return false;
  const SQLHSTMT statement = second.handle;
  char tableName[1024] = {}, name[1024] = {};
  SQLSMALLINT type = 0;
  SQLINTEGER size = 0;
  SQLLEN ind[4];
  SQLBindCol(statement, 3, SQL_C_CHAR, tableName, sizeof tableName, &ind[0]);
  SQLBindCol(statement, 4, SQL_C_CHAR, name, sizeof name, &ind[1]);
  SQLBindCol(statement, 5, SQL_C_SSHORT, &type, 0, &ind[2]);
  SQLBindCol(statement, 7, SQL_C_SLONG, &size, 0, &ind[3]);
  if (SQL_SUCCEEDED(
          SQLColumns(statement, nullptr, 0, nullptr, 0, sqlText(table), SQL_NTS, nullptr, 0)))
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
      if (!sameNameIgnoringCase(tableName, table)) continue;
      if (findColumn(*columns, name)) break;
      columns->push_back({name, type, size, SQLINTEGER(columns->size() + 1)});
    }
  return true;
}

}  // namespace

std::string KTDCommandO::catalogTableName() const {
  std::string name = sqlText_;
  if (con()->isOracle())
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

void KTDCommandO::describeCatalogResult() {
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(hstmt_, &n))) raise(KTDErrKind::GeneralFault, __LINE__);
  std::vector<tagKTDDESCRIBEITEM> columns(n > 0 ? n : 1);
  int32_t count = n;
  DescribeColumns(&count, columns.data());
}

int32_t KTDCommandO::DescribeCatalog(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items) {
  switch (kind) {
    case 2:
      DescribeProcColumns(count, items);
      break;
    case 3:
    case 4:
      DescribeKeyColumns(count, items, kind == 4);
      break;
    case 5:
    case 6:
      DescribeIndexes(true, kind == 6);
      break;
    case 7:
    case 8:
      CountIndexes(count, kind == 7);
      break;
    case 9:
      CopyIndexColumns(*count, items);
      break;
    case 10:
      DescribeIndexes(false, false);
      break;
    case 11:
      DescribeTableColumns(count);
      break;
  }
  return KTD_RC_SUCCESS;
}

void KTDCommandO::DescribeProcColumns(int32_t* count, tagKTDDESCRIBEITEM* items) {
  std::string name = sqlText_;
  if (!SQL_SUCCEEDED(
          SQLProcedureColumns(hstmt_, nullptr, 0, nullptr, 0, sqlText(name), SQL_NTS, nullptr, 0)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  describeCatalogResult();
  char columnName[1024] = {};
  SQLSMALLINT columnType = 0, dataType = 0, digits = 0, nullable = 0;
  SQLINTEGER size = 0;
  SQLLEN ind[6];
  SQLBindCol(hstmt_, 4, SQL_C_CHAR, columnName, sizeof columnName, &ind[0]);
  SQLBindCol(hstmt_, 5, SQL_C_SSHORT, &columnType, 0, &ind[1]);
  SQLBindCol(hstmt_, 6, SQL_C_SSHORT, &dataType, 0, &ind[2]);
  SQLBindCol(hstmt_, 8, SQL_C_SLONG, &size, 0, &ind[3]);
  SQLBindCol(hstmt_, 10, SQL_C_SSHORT, &digits, 0, &ind[4]);
  SQLBindCol(hstmt_, 12, SQL_C_SSHORT, &nullable, 0, &ind[5]);
  const int32_t room = *count;
  int32_t rows = 0;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(hstmt_))) {
    ++rows;
    if (rows > room) continue;
    uint8_t direction = 0;
    switch (columnType) {
      case SQL_PARAM_INPUT:
        direction = KTDPARAM_INPUT;
        break;
      case SQL_PARAM_INPUT_OUTPUT:
        direction = KTDPARAM_INPUT_OUTPUT;
        break;
      case SQL_PARAM_OUTPUT:
        direction = KTDPARAM_OUTPUT;
        break;
      case SQL_RETURN_VALUE:
        direction = KTDPARAM_RETURN_VALUE;
        break;
      default:
        continue;
    }
    tagKTDDESCRIBEITEM& item = items[rows - 1];
    item.ordinal = rows;
    MapSqlType(&item, SQLULEN(size), digits, dataType, nullable, checkNumber10_);
    std::snprintf(item.name, sizeof item.name, "%s", columnName);
    item.kind = direction;
  }
  *count = rows;
  SQLFreeStmt(hstmt_, SQL_CLOSE);
  SQLFreeStmt(hstmt_, SQL_UNBIND);
  if (rc != SQL_NO_DATA) raise(KTDErrKind::GeneralFault, __LINE__);
}

void KTDCommandO::DescribeKeyColumns(int32_t* count, tagKTDDESCRIBEITEM* items, bool primary) {
  std::string table = catalogTableName();
  SQLRETURN rc = primary
                     ? SQLPrimaryKeys(hstmt_, nullptr, 0, nullptr, 0, sqlText(table), SQL_NTS)
                     : SQLSpecialColumns(hstmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                         sqlText(table), SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS);
  if (!SQL_SUCCEEDED(rc)) raise(KTDErrKind::GeneralFault, __LINE__);
  describeCatalogResult();
  struct Row {
    std::string name;
    SQLSMALLINT dataType, digits, pseudo;
    SQLINTEGER length;
  };
  char name[1024] = {};
  SQLSMALLINT dataType = 0, digits = 0, pseudo = 0;
  SQLINTEGER length = 0;
  SQLLEN ind[5];
  if (primary) {
    SQLBindCol(hstmt_, 4, SQL_C_CHAR, name, sizeof name, &ind[0]);
  } else {
    SQLBindCol(hstmt_, 2, SQL_C_CHAR, name, sizeof name, &ind[0]);
    SQLBindCol(hstmt_, 3, SQL_C_SSHORT, &dataType, 0, &ind[1]);
    SQLBindCol(hstmt_, 6, SQL_C_SLONG, &length, 0, &ind[2]);
    SQLBindCol(hstmt_, 7, SQL_C_SSHORT, &digits, 0, &ind[3]);
    SQLBindCol(hstmt_, 8, SQL_C_SSHORT, &pseudo, 0, &ind[4]);
  }
  std::vector<Row> rows;
  while (SQL_SUCCEEDED(rc = SQLFetch(hstmt_))) {
    rows.push_back({name, dataType, digits, pseudo, length});
    name[0] = 0;
    dataType = digits = pseudo = 0;
    length = 0;
  }
  SQLFreeStmt(hstmt_, SQL_UNBIND);
  SQLFreeStmt(hstmt_, SQL_CLOSE);
  if (rc != SQL_NO_DATA) raise(KTDErrKind::GeneralFault, __LINE__);

  std::vector<TableColumn> columns;
  if (primary && !listTableColumns(con()->hdbc(), table, &columns))
    raise(KTDErrKind::ResourceError, __LINE__);
  for (size_t p = 1; p <= rows.size() && int32_t(p) <= *count; ++p) {
    Row& row = rows[p - 1];
    tagKTDDESCRIBEITEM& item = items[p - 1];
    item.ordinal = int32_t(p);
    SQLINTEGER size = row.length;
    if (primary) {
      const TableColumn* column = findColumn(columns, row.name);
      item.ordinal = column ? column->position : 0;
      row.dataType = column ? column->type : 0;
      row.digits = 0;
      size = column ? column->size : 0;
    }
    MapSqlType(&item, SQLULEN(size), row.digits, row.dataType, SQL_NO_NULLS, checkNumber10_);
    std::snprintf(item.name, sizeof item.name, "%s", row.name.c_str());
    if (!primary) item.nullability = row.pseudo == SQL_PC_PSEUDO ? 1 : 0;
  }
  *count = int32_t(rows.size());
}

void KTDCommandO::DescribeTableColumns(int32_t* count) {
  std::string table = catalogTableName();
  std::vector<TableColumn> columns;
  if (!listTableColumns(con()->hdbc(), table, &columns)) raise(KTDErrKind::ResourceError, __LINE__);
  *count = int32_t(columns.size());
}

void KTDCommandO::DescribeIndexes(bool build, bool uniqueOnly) {
  indexes_.clear();
  if (!build) return;
  std::string table = catalogTableName();
  if (!SQL_SUCCEEDED(SQLStatistics(hstmt_, nullptr, 0, nullptr, 0, sqlText(table), SQL_NTS,
                                   uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK)))
    raise(KTDErrKind::GeneralFault, __LINE__);
  char column[256] = {}, indexName[256] = {};
  SQLSMALLINT position = 0, type = 0;
  SQLLEN ind[4];
  SQLBindCol(hstmt_, 9, SQL_C_CHAR, column, sizeof column, &ind[0]);
  SQLBindCol(hstmt_, 8, SQL_C_SSHORT, &position, 0, &ind[1]);
  SQLBindCol(hstmt_, 7, SQL_C_SSHORT, &type, 0, &ind[2]);
  SQLBindCol(hstmt_, 6, SQL_C_CHAR, indexName, sizeof indexName, &ind[3]);
  std::string current;
  std::vector<tagKTDDESCRIBEITEM> columns;
  while (SQL_SUCCEEDED(SQLFetch(hstmt_))) {
    if (type == SQL_TABLE_STAT) continue;
    if (current != indexName) {
      if (!columns.empty()) indexes_.push_back(std::move(columns));
      columns.clear();
      current = indexName;
    }
    tagKTDDESCRIBEITEM item{};
    item.ordinal = -1;
    std::snprintf(item.name, sizeof item.name, "%s", column);
    columns.push_back(item);
  }
  if (!columns.empty()) indexes_.push_back(std::move(columns));
  SQLFreeStmt(hstmt_, SQL_UNBIND);
  SQLFreeStmt(hstmt_, SQL_CLOSE);
}

// Kind 8 names an index from 0, so that every number it is given below the
// count of indexes has an answer.
void KTDCommandO::CountIndexes(int32_t* count, bool whole) {
  if (indexes_.empty()) return;
  if (whole) {
    *count = int32_t(indexes_.size());
  } else if (*count >= 0 && *count < int32_t(indexes_.size())) {
    *count = int32_t(indexes_[*count].size());
  }
}

void KTDCommandO::CopyIndexColumns(int32_t index, tagKTDDESCRIBEITEM* items) {
  if (indexes_.empty() || index <= 0 || index > int32_t(indexes_.size())) return;
  const std::vector<tagKTDDESCRIBEITEM>& columns = indexes_[index - 1];
  std::copy(columns.begin(), columns.end(), items);
}
