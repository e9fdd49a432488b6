// Large values.  While the driver's cursor stands on the current row (or
// the cursor is the server's) a value is read, written and named straight
// through the driver.  Every other row is local: with value prefixes kept
// in the row (options 130 and 131) the prefix is read from the cell; else
// the first read copies the whole value into a temporary file in 4096-byte
// pieces, through the table-mode statement that stands on the row, a
// primary-key search of it, or in query mode a SELECT of the row by its
// values (refused when more than one row has them), and later reads
// continue in that file.  Writes go to the
// column's temporary file, which a generated change binds.
#include <algorithm>
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

// A return code counts as success when either of its two lowest bits is set.
bool passes(int32_t rc) { return (rc & 3) != 0; }
bool isLob(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

constexpr int32_t kChunk = 4096;

}  // namespace

// position_ counts from 1, so with 20 visible rows position 20 is the newest row, where the driver
// still stands, and 19 is already local. Once all rows are fetched, or when prefixes are kept in
// the rows, no row counts as the driver's.
bool KTDRecordSetImpl::rowUnderDriverCursor() const {
  return rowFetched_ && !allFetched_ && !blobCache_ && position_ >= cache_.VisibleRowCount();
}

bool KTDRecordSetImpl::readsLobFromDriver() const {
  if (cursorLocation_ == KTDLOCATION_SERVER) return true;
  if (clientCmd_ == nullptr || !rowUnderDriverCursor()) return false;
  int32_t cursorType = 0;
  cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CURSOR_TYPE, KTDLONG, &cursorType);
  return cursorType == 0;
}

void KTDRecordSetImpl::checkLobCall(int32_t rc) {
  if (!passes(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

// Columns count from 1 here and from 0 in the cache. The descriptor's addresses point into the
// cached row itself, so WriteBlob changes the row by writing through them.
KTDColumnDesc KTDRecordSetImpl::lobCell(int32_t column) {
  KTDColumnDesc cell;
  if (!cache_.GetCell(currentRow(), column - 1, &cell))
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  return cell;
}

// The records are looked up by column alone and do not say which row they belong to. Left in place
// after a move, they would be read as the new row's values.
void KTDRecordSetImpl::DeleteBlobFiles() {
  // The thread's read ahead is no move of the user's.
  if (!inPrefetch_) lobFiles_.DeleteAll();
}

// Only the last column can keep a prefix, and only when it is a large value that comes from the
// driver.
void KTDRecordSetImpl::FetchBlobPrefixInto(unsigned char* row, KTDHCM__* command) {
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  if (!blobCache_ || blobLimit_ < 1 || row == nullptr || columns.empty()) return;
  const KTDColumnDesc& c = columns.back();
  if (!isLob(c.type) || c.added || c.size < 1) return;
  // Clearing the slot first keeps the tail of an earlier, longer value from showing behind a
  // shorter one.
  std::memset(row + c.value, 0, size_t(c.size));
  int32_t length = std::min(blobLimit_, c.size);
  cmd_->KTDCmd_GetData(command, c.ordinal, row + c.value, &length);
  // An empty value gets the same indicator as NULL. The word is capped by blobLimit_ and not by
  // the slot, so readCachedPrefix limits it to the slot size again.
  const int32_t word = length < 1 ? int32_t(KTD_IND_NULL) : std::min(length, blobLimit_);
  std::memcpy(row + c.lenInd, &word, sizeof word);
}

// On entry *length is the room in the buffer. The sources are tried in order: the driver, the
// prefix kept in the row, a direct read limited by blobLimit_, and last the column's temporary
// file.
int32_t KTDRecordSetImpl::ReadBlob(int32_t column, void* buffer, int32_t* length) {
  if (length == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  if (buffer != nullptr && *length > 0) std::memset(buffer, 0, size_t(*length));
  if (readsLobFromDriver()) {
    int32_t rc = cmd_->KTDCmd_GetData(clientCmd_, column, buffer, length);
    // No data is an ordinary answer for the caller, so it is returned before the success test can
    // raise.
    if (rc == KTD_RC_NO_DATA) return rc;
    // The driver has reported its reason already.
    if (!passes(rc)) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
    return KTD_RC_SUCCESS;
  }
  if (column < 1 || size_t(column) > cache_.Columns().size())
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  if (blobLimit_ > 0 && blobCache_) return readCachedPrefix(column, buffer, length);
  if (blobLimit_ > 0) {
    // The value goes straight into the caller's buffer, without a file.
    if (tableMode_)
      cacheTableRowValue(column, buffer, length);
    else
      cacheQueryRowValue(column, buffer, length);
    CloseStatementCursors();
    return KTD_RC_SUCCESS;
  }
  // Only the first read of a column fills its file; later reads find the record and skip the
  // database.
  if (lobFiles_.Find(column) == nullptr) {
    if (tableMode_)
      cacheTableRowValue(column, nullptr, nullptr);
    else
      cacheQueryRowValue(column, nullptr, nullptr);
  }
  // The record is looked up again because the caching call above may have just created it.
  KTDLobFile* record = lobFiles_.Find(column);
  CloseStatementCursors();
  if (record == nullptr || !ktdReadLobFile(*record, buffer, length))
    KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::readCachedPrefix(int32_t column, void* buffer, int32_t* length) {
  // A table keeps its large value as the last column of the row.
  if (tableMode_) column = int32_t(cache_.Columns().size());
  const KTDColumnDesc cell = lobCell(column);
  int32_t kept = 0;
  std::memcpy(&kept, reinterpret_cast<const void*>(cell.lenInd), sizeof kept);
  // NULL (and any other negative word) is no value; never more than the slot.
  kept = std::clamp(kept, 0, std::max(cell.size, 0));
  // The copy is limited by the caller's room, but *length then reports all that is kept: with 300
  // bytes kept and room for 100, 100 are copied and 300 reported. A null buffer thus asks for the
  // length only. Each call starts at the beginning of the prefix.
  const int32_t n = std::min(kept, std::max(*length, 0));
  if (buffer != nullptr && n > 0) std::memcpy(buffer, cell.valuePtr(), size_t(n));
  *length = kept;
  return KTD_RC_SUCCESS;
}

// If one of the statements already stands on the current row, the value is read through it.
// Otherwise the row is searched again by its key with the kFirstLast statement, whose earlier text
// is replaced.
void KTDRecordSetImpl::cacheTableRowValue(int32_t column, void* buffer, int32_t* length) {
  for (Statement& s : statements_)
    if (currentRowCmd_ != nullptr && s.handle == currentRowCmd_)
      return CacheBlobToFile(currentRowCmd_, &s.rows, column, buffer, length);
  unsigned char* indicators = nullptr;
  const std::vector<unsigned char> image = BuildKeyImage(position_ - 1, keyDefs_, &indicators);
  Statement& s = statements_[kFirstLast];
  s.text.clear();
  BuildPageSelect(keyDefs_, s.text, 0, 0, GetHintText(1), KTDFIND_EQUAL, true);
  KeySource source;
  // The source only points at the image, so the vector has to live until the search command has
  // been opened.
  source.image = image.data();
  if (!OpenSearchCommand(s, s.text, source, keyDefs_, 1, nullptr, nullptr, 0, KTDFIND_EQUAL))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  CacheBlobToFile(s.handle, &s.rows, column, buffer, length);
}

// Takes the furthest end of a value, not the sum of the sizes, so the keys may come in any order.
// Sizes 4 at offset 0 and 20 at offset 4 give 24.
size_t KTDRecordSetImpl::keyValueSize(const std::vector<tagKTDRSNAMEBINDING>& keys) {
  size_t values = 0;
  for (const tagKTDRSNAMEBINDING& k : keys)
    values = std::max(values, size_t(std::max(k.offset, 0)) +
                                  size_t(std::max(ktdTypeSize(k.valueType, k.length), 0)));
  return values;
}

// Builds one block with the key values first and then a 4-byte indicator for each ordinal up to
// the highest. With 24 bytes of values and ordinals 1 and 3 the block has 36 bytes, and the word
// of ordinal 3 is at 32. *indicators points into the returned vector, so it is valid only while
// that vector lives unchanged.
std::vector<unsigned char> KTDRecordSetImpl::BuildKeyImage(
    int32_t row, const std::vector<tagKTDRSNAMEBINDING>& keys, unsigned char** indicators) {
  const size_t values = keyValueSize(keys);
  size_t words = 0;
  for (const tagKTDRSNAMEBINDING& k : keys) words = std::max(words, size_t(k.ordinal));
  std::vector<unsigned char> image(values + 4 * words, 0);
  *indicators = image.data() + values;
  // A found row held apart from the cache supplies the values, provided its size matches the
  // current layout; otherwise the cached row does.
  const unsigned char* source =
      cachingFind_ && heldApart_ && foundRow_.size() == size_t(cache_.RowSize())
          ? foundRow_.data()
          : cache_.RowAt(row);
  for (const tagKTDRSNAMEBINDING& k : keys) {
    const KTDColumnDesc* c = keyColumn(k);
    KTDColumnDesc cell;
    if (source == nullptr || c == nullptr || k.offset < 0 ||
        !cache_.CellView(source, c->ordinal - 1, &cell))
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    KTDColumnDesc target;
    target.type = k.valueType;
    target.size = k.length;
    target.value = reinterpret_cast<intptr_t>(image.data() + k.offset);
    target.lenInd = reinterpret_cast<intptr_t>(*indicators + 4 * (k.ordinal - 1));
    ConvertValue(cell, target, 0);
  }
  return image;
}

void KTDRecordSetImpl::CacheBlobToFile(KTDHCM__* command, int32_t* accessorId, int32_t column,
                                       void* buffer, int32_t* length) {
  // The table-mode statement of the current row already stands on it, and another fetch would move
  // it off. Any other command has just been executed and needs its first row. The caller's
  // accessor id is set to the unbound one that this fetch uses.
  if (!tableMode_ || command != currentRowCmd_) {
    *accessorId = kUnboundAccessor;
    int32_t got = 0;
    if (!passes(cmd_->KTDCmd_Fetch(command, kUnboundAccessor, KTDFETCH_NEXT, 1, &got)))
      KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  if (blobLimit_ > 0) {
    cmd_->KTDCmd_GetData(command, column, buffer, length);
    // A negative length stands for NULL and is handed to the caller as an empty value.
    if (*length < 0) *length = 0;
    return;
  }
  KTDLobFile* record = lobFiles_.Find(column);
  if (record == nullptr)
    record = lobFiles_.AddTempFile(column, true, "Tmpfiles", "Create", "Got filename: %s");
  if (record == nullptr) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  KTDLobWriter file(*record, true);
  if (!file.Ok()) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  unsigned char piece[kChunk];
  // A 10000-byte value arrives as 4096, 4096 and 1808 bytes, and the short piece ends the loop. A
  // value of exactly 8192 bytes needs a third call that brings nothing. An empty value still
  // leaves its record behind, so it is not fetched again.
  for (;;) {
    int32_t got = kChunk;
    if (!passes(cmd_->KTDCmd_GetData(command, column, piece, &got)) || got <= 0) break;
    // The reported length can be more than the piece holds, so it is cut before it is used as a
    // byte count.
    got = std::min(got, kChunk);
    if (!file.Write(piece, size_t(got))) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
    if (got < kChunk) break;
  }
}

// A server cursor takes the data directly. In table mode, or on a row that was not fetched, it
// goes to the column's own record; for a fetched row in query mode it goes to the file the driver
// names.
void KTDRecordSetImpl::WriteBlob(int32_t column, const void* data, int32_t* length) {
  lobFiles_.MarkWritten(column);
  if (cursorLocation_ == KTDLOCATION_SERVER)
    return checkLobCall(cmd_->KTDCmd_WriteBlob(clientCmd_, column, data, length));
  if (length == nullptr || column < 1 || size_t(column) > cache_.Columns().size())
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  KTDLobFile driverFile;
  const KTDLobFile* file = &driverFile;
  bool replace = false;
  if (tableMode_ || !rowFetched_) {
    KTDLobFile* record = lobFiles_.Find(column);
    if (record == nullptr && blobCaching_) {
      // With blobCaching_ on, the record takes the caller's pointer and length, and the file write
      // further down is skipped.
      KTDLobFile chunk;
      chunk.chunk = data;
      chunk.chunkLength = *length;
      record = &lobFiles_.Add(column, chunk);
    } else if (record == nullptr) {
      record = lobFiles_.AddTempFile(column, false, "BLOB", "Create", "Generated name: %s");
      if (record == nullptr) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
    }
    // The rewrite mark is used up by one write, so later pieces of the same value do not replace
    // the earlier ones.
    replace = record->rewrite;
    record->rewrite = false;
    file = record;
  } else {
    // The driver keeps the value of the row its cursor stands on.
    std::vector<char> name(KTD_BLOB_NAME_SIZE, '\0');
    checkLobCall(cmd_->KTDCmd_GetBlobFilename(clientCmd_, column, name.data()));
    // Guarantees an end to the name even if the driver filled the whole buffer.
    name.back() = '\0';
    driverFile.name = name.data();
  }
  if (!blobCaching_) {
    KTDLobWriter writer(*file, replace);
    if (!writer.Ok() || (*length > 0 && !writer.Write(data, size_t(*length))))
      KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  }
  // Keeps the prefix in the row in step with the write, since ReadBlob would answer from it.
  // Writing 5000 bytes with a limit of 1000 and a slot of 4000 keeps 1000. An empty write stores
  // length 0, not the NULL indicator.
  if (blobCache_ && blobLimit_ >= 1) {
    const KTDColumnDesc cell = lobCell(column);
    const int32_t n = std::clamp(*length, 0, std::min(blobLimit_, std::max(cell.size, 0)));
    if (n > 0) std::memcpy(reinterpret_cast<void*>(cell.value), data, size_t(n));
    std::memcpy(reinterpret_cast<void*>(cell.lenInd), &n, sizeof n);
  }
}

void KTDRecordSetImpl::SetBlobFilename(int32_t column, const char* fileName) {
  lobFiles_.MarkWritten(column);
  // Table mode has no command of the client's to name the file on.
  if (clientCmd_ == nullptr) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  checkLobCall(cmd_->KTDCmd_SetBlobFilename(clientCmd_, column, fileName));
}

// The buffer must have room for KTD_BLOB_NAME_SIZE bytes, as a stored name may fill all of them
// with its terminator.
void KTDRecordSetImpl::GetBlobFilename(int32_t column, char* buffer) {
  if (cursorLocation_ == KTDLOCATION_SERVER || (!tableMode_ && rowUnderDriverCursor()))
    return checkLobCall(cmd_->KTDCmd_GetBlobFilename(clientCmd_, column, buffer));
  // A column without a record leaves the buffer as it is.
  const KTDLobFile* record = lobFiles_.Find(column);
  if (record == nullptr) return;
  if (record->name.size() >= size_t(KTD_BLOB_NAME_SIZE))
    KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  std::memcpy(buffer, record->name.c_str(), record->name.size() + 1);
}

void KTDRecordSetImpl::cacheQueryRowValue(int32_t column, void* buffer, int32_t* length) {
  // The client's cursor is closed further down, so the remaining rows are fetched first. MoveLast
  // changes the position, which is put back because the value wanted is that of the row the user
  // stands on.
  if (!allFetched_) {
    const int32_t position = position_;
    MoveLast();
    position_ = position;
  }
  if (lobStatement_ != nullptr) cmd_->KTDCmd_Free(lobStatement_);
  // The handle is cleared at once, so a failure on the way cannot leave a freed statement to be
  // freed again by the next call.
  lobStatement_ = nullptr;
  tagKTDPROPERTY props[2] = {
      {KTDPROP_SERVER_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &serverEncoding_},
      {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &clientEncoding_},
  };
  if (!passes(cmd_->KTDCmd_Create(connection_, &lobStatement_, 2, props))) {
    lobStatement_ = nullptr;
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  if (nullConversion_) {
    int32_t on = 1;
    cmd_->KTDCmd_SetAttribute(lobStatement_, KTDPROP_NULL_CONVERSION, KTDLONG, &on);
  }
  std::vector<tagKTDBINDING> bindings;
  std::string text = rowSelectText(currentRow(), bindings);
  cmd_->KTDCmd_CloseCursor(lobStatement_, 2);
  // Stays -1 when the row offers nothing to bind, for example when all its comparable values are
  // NULL; the statement is then executed without parameters.
  lobStatementBind_ = -1;
  if (!bindings.empty() && !passes(cmd_->KTDCmd_Bind(lobStatement_, int32_t(bindings.size()),
                                                     bindings.data(), &lobStatementBind_)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  cmd_->KTDCmd_CloseCursor(clientCmd_, 1);
  tagKTDPROPERTY sql{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()};
  const int32_t rc = cmd_->KTDCmd_Execute(lobStatement_, 1, &sql, lobStatementBind_);
  if (!passes(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  ktdTrace(__FILE__, __LINE__, "Recordset", "Read", 2, "Read BLOB: SQL \"%s\" executed, result=%d",
           text.c_str(), rc);
  // CacheBlobToFile overwrites *length, and the room in the buffer is needed again to clear it if
  // the row proves ambiguous.
  const int32_t wanted = length != nullptr ? *length : 0;
  CacheBlobToFile(lobStatement_, &lobStatementBind_, column, buffer, length);
  // Rows the other values do not tell apart could each hold another value:
  // the first one's is no answer.
  int32_t got = 0;
  // A second row that can be fetched means the values match more than one row. The copied file is
  // dropped as well, or the next read would find it and take it for the value.
  if (passes(cmd_->KTDCmd_Fetch(lobStatement_, kUnboundAccessor, KTDFETCH_NEXT, 1, &got))) {
    lobFiles_.DeleteAll();
    if (buffer != nullptr && wanted > 0) std::memset(buffer, 0, size_t(wanted));
    if (length != nullptr) *length = 0;
    KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  }
}

// Selects the row by comparing all its own columns except large ones. For Id 7, a NULL Name and a
// large Photo in table T it gives SELECT Id,Name,Photo FROM T WHERE Id=? AND Name is null, with
// one binding for Id.
std::string KTDRecordSetImpl::rowSelectText(int32_t row, std::vector<tagKTDBINDING>& bindings) {
  const std::string table = StatementTable();
  sqlCollectAliases(clientCommandText(), columnAliases_, dbms_.oracle);
  unsigned char* image = cache_.RowAt(row);
  if (image == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  std::string list, where;
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const KTDColumnDesc& c = columns[i];
    // The cache knows a column by its alias, but a WHERE clause needs the name it has in the
    // table.
    auto alias = columnAliases_.find(c.name);
    const std::string& name = alias != columnAliases_.end() ? alias->second : c.name;
    // A column of the client's own has no value in the table, but keeps
    // the numbering of the columns after it.
    list += (list.empty() ? "" : ",") + (c.added ? std::string("NULL") : name);
    if (c.added || isLob(c.type)) continue;
    // In SQL an equality with NULL is not true for any row, so NULL cells are tested with "is
    // null" and get no binding. The bindings are added in the order of the question marks, which
    // ties each value to its column.
    int32_t indicator = 0;
    std::memcpy(&indicator, image + c.lenInd, sizeof indicator);
    where +=
        (where.empty() ? "" : " AND ") + name + (indicator == KTD_IND_NULL ? " is null " : "=?");
    if (indicator != KTD_IND_NULL) appendCell(bindings, int32_t(i), image);
  }
  // With no comparable column the WHERE clause is left out and the whole table is selected; the
  // second fetch in cacheQueryRowValue then accepts the result only if the table has a single row.
  return "SELECT " + list + " FROM " + table + (where.empty() ? "" : " WHERE " + where);
}
