// ExecSql: one statement on the connection's statement handle, and the rows
// of a query.
#include <cstring>

#include "dbstate.h"
#include "parmdb.h"

namespace {

// Describes every select-list column into row and defines it onto the
// column's buffer.
bool defineColumns(const char* statement, bool report, uint32_t count, CDBRecord& row) {
  DbConnection& db = Db();
  // Reserving up front keeps the row from reallocating, so the buffers already handed to
  // ociDefineByPos stay where they are.
  row.reserve(count);
  // Column positions count from 1.
  for (uint32_t position = 1; position <= count; ++position) {
    int type = 0;
    uint32_t size = 0;
    int status = ociColumnDescribe(db.stmt, db.err, position, &type, &size);
    if (!OciOk(status)) return ReportSqlError(nullptr, statement, status, report), false;
    AddColumn(row, type, size);
    CDBValue& value = row.back();
    status = ociDefineByPos(db.stmt, db.err, position, value.data.get(), value.length, value.type);
    if (!OciOk(status)) return ReportSqlError(nullptr, statement, status, report), false;
  }
  return true;
}

}  // namespace

// Answers 1 on success and 0 on failure. A caller that passes rows must pass a query: a statement
// without columns is executed but answers 0.
int ExecSql(const char* statement, CDBResultSet* rows, bool report) {
  DbConnection& db = Db();
  int status = ociStmtPrepare(db.stmt, db.err, statement, std::strlen(statement));
  if (ReportSqlError(nullptr, statement, status, report)) return 0;
  int type = kOciStmtOther;
  ociStmtType(db.stmt, &type);
  // A query is executed with 0 iterations, which leaves its rows to the fetch loop; other
  // statements need 1 to take effect.
  status = ociStmtExecute(db.svc, db.stmt, db.err, type == kOciStmtSelect ? 0 : 1);
  // No data is not a failure here, and ReportSqlError answers 0 for success with info, so both go
  // on.
  if (status != kOciSuccess && status != kOciNoData &&
      ReportSqlError(nullptr, statement, status, report))
    return 0;
  if (!rows) return 1;
  uint32_t count = 0;
  status = ociColumnCount(db.stmt, db.err, &count);
  if (ReportSqlError(nullptr, statement, status, report) || count == 0) return 0;
  CDBRecord row;
  if (!defineColumns(statement, report, count, row)) return 0;
  // Cleared only now, so an earlier failure leaves the caller's rows as they were; a failed fetch
  // leaves those read so far.
  rows->clear();
  for (;;) {
    status = ociStmtFetch(db.stmt, db.err);
    if (status == kOciNoData) return 1;
    if (!OciOk(status)) return ReportSqlError(nullptr, statement, status, report), 0;
    CDBRecord& copy = rows->emplace_back();
    copy.reserve(row.size());
    // Every fetch overwrites the same defined buffers, so the values are copied out before the
    // next one.
    for (const CDBValue& value : row) copy.push_back(FetchedCopy(value, db.oem));
  }
}
