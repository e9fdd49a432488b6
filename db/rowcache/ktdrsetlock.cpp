// The current row kept across a move that may fail, and the row and table
// locks a client asks for with Lock.
//
// A row lock re-reads the row by its key with a locking SELECT on a lock
// command made anew for every attempt, so that the cached row carries what
// the database holds under the lock.  The locking syntax depends on the
// database: Oracle's texts carry " FOR UPDATE [NOWAIT]" with lock type 0
// and leave it to the driver (command property 22) otherwise; PostgreSQL's
// driver appends nothing, so its texts always carry it; SQLite has no row
// locks, and an empty DELETE after the SELECT takes the database's write
// lock, held until the connection's transaction ends.  A table lock is
// Oracle's and PostgreSQL's LOCK TABLE, on SQLite the same empty DELETE.
// Outside a transaction a lock ends with its statement.  On PostgreSQL a
// lock runs under a savepoint, and one without waiting under a lock_timeout
// of a millisecond (NOWAIT does not cover the table lock a row lock needs).
#include <sqlext.h>

#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

// The empty DELETE changes no row, which ODBC reports as "no data".
bool writeLockTaken(int32_t rc) { return succeeded(rc) || rc == KTD_RC_NO_DATA; }

}  // namespace

std::string KTDRecordSetImpl::lockText(const std::string& table, bool tableLock) const {
  const bool noWait = (lockFlags_ & ~int32_t(KTDLOCK_TABLE)) == 1;
  const KTDSqlDialect dialect = Dialect();
  if (dialect == KTDSqlDialect::sqlite) {
    if (tableLock) return writeLockText(table);
    std::string text;
    BuildSelectSql(keyDefs_, {}, text, false, GetHintText(1));
    return text;
  }
  if (tableLock && (dialect == KTDSqlDialect::oracle || dialect == KTDSqlDialect::postgres)) {
    std::string text = "LOCK TABLE " + table + " IN EXCLUSIVE MODE";
    if (dialect == KTDSqlDialect::postgres && noWait) text += " NOWAIT";
    return text;
  }
  std::string text;
  BuildSelectSql(tableLock ? std::vector<tagKTDRSNAMEBINDING>{} : keyDefs_, {}, text, false,
                 GetHintText(1));
  // PostgreSQL's driver writes no locking syntax of its own.
  if (dialect == KTDSqlDialect::postgres && lockType_ != 0)
    text += noWait ? " FOR UPDATE NOWAIT" : " FOR UPDATE";
  return text;
}

std::string KTDRecordSetImpl::writeLockText(const std::string& table) {
  return "DELETE FROM " + table + " WHERE 1=0";
}

KTDHCM__* KTDRecordSetImpl::newLockCommand(bool syntaxInText) {
  Statement& s = statements_[kLock];
  if (s.handle != nullptr) cmd_->KTDCmd_Free(s.handle);
  s = Statement{};
  int32_t server = serverEncoding_, client = clientEncoding_;
  // The driver reads the table bit as "append no FOR UPDATE".
  int32_t flags = syntaxInText ? lockFlags_ | int32_t(KTDLOCK_TABLE) : lockFlags_;
  tagKTDPROPERTY props[3] = {
      {KTDPROP_SERVER_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &server},
      {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &client},
      {KTDPROP_LOCK_MODE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &flags},
  };
  if (!succeeded(cmd_->KTDCmd_Create(connection_, &s.handle, lockType_ != 0 ? 3 : 2, props))) {
    s.handle = nullptr;
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  if (nullConversion_) {
    int32_t on = 1;
    cmd_->KTDCmd_SetAttribute(s.handle, KTDPROP_NULL_CONVERSION, KTDLONG, &on);
  }
  return s.handle;
}

bool KTDRecordSetImpl::runLockStatement(KTDHCM__* command, const char* text) {
  tagKTDPROPERTY sql{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, const_cast<char*>(text)};
  const bool done = succeeded(cmd_->KTDCmd_Execute(command, 1, &sql, -1));
  cmd_->KTDCmd_CloseCursor(command, 1);
  return done;
}

bool KTDRecordSetImpl::inClientTransaction() const {
  intptr_t hdbc = 0;
  if (conTable_ == nullptr || connection_ == nullptr ||
      !succeeded(conTable_->KTDCon_GetAttribute(connection_, KTDPROP_ODBC_HDBC, 64, &hdbc)) ||
      hdbc == 0)
    return false;
  SQLUINTEGER mode = SQL_AUTOCOMMIT_ON;
  if (!SQL_SUCCEEDED(SQLGetConnectAttr(reinterpret_cast<SQLHDBC>(hdbc), SQL_ATTR_AUTOCOMMIT, &mode,
                                       0, nullptr)))
    return false;
  return mode == SQL_AUTOCOMMIT_OFF;
}

bool KTDRecordSetImpl::beginPostgresLock(KTDHCM__* command, bool noWait) {
  const bool savepoint = inClientTransaction() && runLockStatement(command, "SAVEPOINT ktd_lock");
  if (noWait)
    runLockStatement(
        command,
        "SELECT set_config('ktd.lock_timeout', current_setting('lock_timeout'), false), "
        "set_config('lock_timeout', '1ms', false)");
  return savepoint;
}

void KTDRecordSetImpl::endPostgresLock(KTDHCM__* command, bool noWait, bool savepoint, bool taken) {
  // Rolling back to the savepoint also gives the setting back.
  if (noWait && (taken || !savepoint))
    runLockStatement(
        command, "SELECT set_config('lock_timeout', current_setting('ktd.lock_timeout'), false)");
  if (!savepoint) return;
  if (!taken) runLockStatement(command, "ROLLBACK TO SAVEPOINT ktd_lock");
  runLockStatement(command, "RELEASE SAVEPOINT ktd_lock");
}

bool KTDRecordSetImpl::LockRow(int32_t row) {
  if (lockFlags_ == -1) return true;
  if (Dialect() != KTDSqlDialect::postgres) return lockRow(row);
  const bool noWait = (lockFlags_ & ~int32_t(KTDLOCK_TABLE)) == 1;
  KTDHCM__* command = newLockCommand();
  const bool savepoint = beginPostgresLock(command, noWait);
  bool taken = false;
  try {
    taken = lockRow(row, command);
  } catch (...) {
    endPostgresLock(command, noWait, savepoint, false);
    throw;
  }
  endPostgresLock(command, noWait, savepoint, taken);
  return taken;
}

bool KTDRecordSetImpl::lockRow(int32_t row, KTDHCM__* command) {
  // Every attempt, whatever its outcome, uses the request up.
  struct UsedUp {
    int32_t& flags;
    ~UsedUp() { flags = -1; }
  } usedUp{lockFlags_};
  const bool tableLock = (lockFlags_ & KTDLOCK_TABLE) != 0;
  CloseStatementCursors();
  currentRowCmd_ = nullptr;
  if (command == nullptr) command = newLockCommand();
  const std::string& table = StatementTable();
  Statement& s = statements_[kLock];
  s.text = lockText(table, tableLock);

  unsigned char* image = heldApart_ ? foundRow_.data() : cache_.RowAt(row);
  int32_t params = -1;
  if (!tableLock) {
    if (image == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    std::vector<tagKTDBINDING> bindings;
    for (const tagKTDRSNAMEBINDING& k : keyDefs_) appendRowKey(bindings, k, image);
    if (!bindings.empty() &&
        !succeeded(cmd_->KTDCmd_Bind(command, int32_t(bindings.size()), bindings.data(), &params)))
      KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  tagKTDPROPERTY text{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, s.text.data()};
  const int32_t rc = cmd_->KTDCmd_Execute(command, 1, &text, params);
  if (!(tableLock ? writeLockTaken(rc) : succeeded(rc))) return false;
  s.cursorOpen = true;
  if (!tableLock) {
    // The row as the database holds it under the lock; a row it no longer
    // returns stays as cached and still counts as locked.
    BindRow(command, &s.rows, row, false, true);
    int32_t got = 0;
    if (succeeded(cmd_->KTDCmd_Fetch(command, s.rows, KTDFETCH_NEXT, 1, &got)) && got > 0) {
      FetchBlobPrefixInto(staging_.data(), command);
      if (heldApart_)
        std::memcpy(foundRow_.data(), staging_.data(), foundRow_.size());
      else
        StoreFetchedRow(row);
    }
    closeCursor(s);
    if (Dialect() == KTDSqlDialect::sqlite) {
      std::string lock = writeLockText(table);
      tagKTDPROPERTY write{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, lock.data()};
      if (!writeLockTaken(cmd_->KTDCmd_Execute(command, 1, &write, -1))) return false;
    }
  }
  closeCursor(s);
  return true;
}

int32_t KTDRecordSetImpl::ApplyPendingLock() {
  if (LockRow(position_ - 1)) return KTD_RC_SUCCESS;
  RestoreSavedRow();
  return KTD_RC_LOCK_FAILED;
}

void KTDRecordSetImpl::SaveCurrentRow() {
  rowSaved_ = false;
  if (endFlag_ || startFlag_ || position_ < 1 || position_ > cache_.VisibleRowCount()) return;
  const unsigned char* row = cache_.RowAt(position_ - 1);
  if (row == nullptr) return;
  savedRow_.assign(row, row + cache_.RowSize());
  rowSaved_ = true;
}

void KTDRecordSetImpl::RestoreSavedRow() {
  if (!rowSaved_ || cache_.RowSize() <= 0 || savedRow_.size() != size_t(cache_.RowSize())) return;
  position_ = 1;
  cache_.PutRow(0, savedRow_.data());
  windowStart_ = windowEnd_ = 0;
}
