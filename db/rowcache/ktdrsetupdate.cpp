// Writing a row change to the database: through the client's user command
// of its kind (0 insert, 1 update, 2 delete), or through an INSERT, UPDATE
// or DELETE generated from the cache's columns, on a statement command made
// for it.  The WHERE clause of an UPDATE or DELETE names the key columns in
// table mode, and the whole row as read in query mode or with passive
// control (option 135), a NULL cell as " is null ".  Every value is a bound
// parameter pointing into a cache row; a large value written in this change
// goes from its file record (a temporary file, or the caller's data with
// value prefixes kept in the row), and large values never take part in a
// WHERE.  Every statement run deletes the temporary files, whatever its
// outcome.  Afterwards the cache and the position follow the change, and an
// added row of a query gets its generated key.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

// A result is a success when either of its two low bits is set, so more than one code counts as
// one.
bool succeeded(int32_t rc) { return (rc & 3) != 0; }

// The test is on bits, so it also holds when the type carries other flags.
bool isLob(uint32_t type) { return (type & (KTDBLOB | KTDCLOB)) != 0; }

// The user command kind of an edit state: delete, update, insert.
constexpr int32_t kCommandOfState[3] = {2, 1, 0};

// The version of a user binding that belongs to an assignment in an update template. Only these
// may be left out when expandUpdateTemplate writes the statement.
constexpr uint32_t kTemplateTerm = 3;

// A statement command made for one statement goes again however it ends.
struct Freed {
  const tagIKTCmd* cmd;
  KTDHCM__* command;
  ~Freed() { cmd->KTDCmd_Free(command); }
};

}  // namespace

// The zero-based cache columns that a generated statement may name. list holds column numbers from
// 1, and an empty list lets every column through; added columns are always left out.
std::vector<int32_t> KTDRecordSetImpl::statementColumns(const std::vector<int32_t>& list) const {
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  const int32_t all = int32_t(columns.size());
  // A tableColumnCount_ of 0 sets no limit. With ten cache columns, a count of 6 and a format
  // column, the places 0 to 4 are the columns 0 to 4 and place 5 is column 9.
  const int32_t count = tableColumnCount_ != 0 ? std::min(tableColumnCount_, all) : all;
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i) {
    // The format column stands in for the last counted one.
    const int32_t c = i == count - 1 && count < all && formatColumn_ ? all - 1 : i;
    // The list is compared with the place i and not with c, so in that example the format column
    // is asked for by number 6.
    if (!list.empty() && std::find(list.begin(), list.end(), i + 1) == list.end()) continue;
    if (!columns[size_t(c)].added) out.push_back(c);
  }
  return out;
}

// When this is false, the WHERE compares the whole row as read, so a row that somebody else has
// changed since then no longer matches.
bool KTDRecordSetImpl::comparesKeysOnly() const { return tableMode_ && !passiveControl_; }

bool KTDRecordSetImpl::isKeyName(const std::string& name) const {
  return std::any_of(keyColumnNames_.begin(), keyColumnNames_.end(), [&](const std::string& k) {
    return strcasecmp(k.c_str(), name.c_str()) == 0;
  });
}

// A query may show a column under an alias, but the generated statement must use the table's own
// name for it. In query mode ExecuteGeneratedUpdate fills the map before the text is built.
std::string KTDRecordSetImpl::baseName(const std::string& name) const {
  const auto it = columnAliases_.find(name);
  return it != columnAliases_.end() ? it->second : name;
}

// The empty list makes the WHERE independent of the columns the caller asks to write.
// BuildUpdateSql and statementParams both call this, and must get the same columns in the same
// order.
std::vector<int32_t> KTDRecordSetImpl::whereColumns() const {
  std::vector<int32_t> out;
  for (int32_t c : statementColumns({})) {
    const KTDColumnDesc& d = cache_.Columns()[size_t(c)];
    if (isLob(d.type) || (comparesKeysOnly() && !isKeyName(d.name))) continue;
    out.push_back(c);
  }
  return out;
}

// The file records are kept by column number from 1, the cache columns by index from 0.
bool KTDRecordSetImpl::lobWritten(int32_t column) const {
  return lobFiles_.Written().count(column + 1) != 0;
}

// An ordinary column is set when it is in changedColumns_, a large value when this change has
// written a record for it. The text and the bindings are each made from a call of this, so neither
// set may change between BuildUpdateSql and statementParams.
std::vector<int32_t> KTDRecordSetImpl::setColumns(const std::vector<int32_t>& list) const {
  std::vector<int32_t> out;
  for (int32_t c : statementColumns(list))
    if (isLob(cache_.Columns()[size_t(c)].type) ? lobWritten(c) : changedColumns_.count(c) != 0)
      out.push_back(c);
  return out;
}

// BuildUpdateSql and statementParams must pass the same row, because a NULL in the generated key
// decides whether that column takes part. With a null row no indicator is read and the key column
// stays in.
std::vector<int32_t> KTDRecordSetImpl::insertColumns(const std::vector<int32_t>& list,
                                                     const unsigned char* row) const {
  std::vector<int32_t> out;
  for (int32_t c : statementColumns(list)) {
    const KTDColumnDesc& d = cache_.Columns()[size_t(c)];
    // A large value that was not written is left out, and the database gives the column its
    // default.
    if (isLob(d.type) && !lobWritten(c)) continue;
    // A generated key left NULL is the database's to make.
    int32_t indicator = 0;
    // memcpy reads the indicator whatever its alignment in the row.
    if (row != nullptr) std::memcpy(&indicator, row + d.lenInd, sizeof indicator);
    if (c == autoIncColumn_ && indicator == KTD_IND_NULL) continue;
    out.push_back(c);
  }
  return out;
}

// Notes which cells were NULL in the row as read. It looks at that row and not at the edited one,
// because the WHERE compares old values. It must run before BuildUpdateSql and statementParams,
// which both consult the set; an insert has no WHERE and leaves it empty.
void KTDRecordSetImpl::CollectNullColumns() {
  nullColumns_.clear();
  if (editState_ == 2) return;
  // position_ counts from 1. Without a client cache the current row is row 0.
  const unsigned char* row = cache_.RowAt(clientCache_ ? position_ - 1 : 0);
  if (row == nullptr) return;
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    int32_t indicator = 0;
    std::memcpy(&indicator, row + columns[i].lenInd, sizeof indicator);
    if (!columns[i].added && indicator == KTD_IND_NULL) nullColumns_.insert(int32_t(i));
  }
}

// Leaves the statement in updateText_ and the columns of the SET list in setBound_, which
// ExecuteGeneratedUpdate tests for an empty change and followChange uses to copy values. Setting
// NAME in a table with the key ID gives UPDATE T SET NAME=? WHERE ID=?.
void KTDRecordSetImpl::BuildUpdateSql(const std::vector<int32_t>& list) {
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  auto names = [&](const std::vector<int32_t>& which, const char* separator, const char* term,
                   bool nullAware) {
    std::string out;
    for (int32_t c : which) {
      if (!out.empty()) out += separator;
      out += baseName(columns[size_t(c)].name);
      // "= NULL" is never true in SQL, so a cell read as NULL needs "is null". It has no
      // placeholder, and statementParams binds nothing for it. The SET list passes false, because
      // there a NULL is bound like any other value.
      out += nullAware && nullColumns_.count(c) != 0 ? " is null " : term;
    }
    return out;
  };
  const std::string where = " WHERE " + names(whereColumns(), " AND ", "=?", true);
  const std::string& table = StatementTable();
  // Cleared for every kind, so that a delete or an insert leaves no columns of an earlier update
  // behind.
  setBound_.clear();
  if (editState_ == 0) {
    updateText_ = "DELETE FROM " + table + where;
  } else if (editState_ == 1) {
    const std::vector<int32_t> set = setColumns(list);
    setBound_.insert(set.begin(), set.end());
    updateText_ = "UPDATE " + table + " SET " + names(set, ",", "=?", false) + where;
  } else {
    const std::vector<int32_t> insert = insertColumns(list, cache_.RowAt(editRow_));
    std::string markers;
    for (size_t i = 0; i < insert.size(); ++i) markers += i == 0 ? "?" : ",?";
    updateText_ = "INSERT INTO " + table + " (" + names(insert, ",", "", false) + ") VALUES (" +
                  markers + ")";
  }
}

// The binding points at the value and its indicator inside the row and copies neither, so the row
// must stay in place until the statement has run. The ordinal is the next free number: the order
// of the calls is the order of the placeholders.
void KTDRecordSetImpl::appendCell(std::vector<tagKTDBINDING>& bindings, int32_t column,
                                  unsigned char* row) const {
  const KTDColumnDesc& c = cache_.Columns()[size_t(column)];
  tagKTDBINDING b{};
  b.ordinal = uint32_t(bindings.size() + 1);
  b.direction = KTDPARAM_INPUT;
  b.valueType = c.type | (c.wide ? uint32_t(KTDBIND_NATIONAL) : 0u);
  b.data = row + c.value;
  b.indicator = reinterpret_cast<int32_t*>(row + c.lenInd);
  b.bufferLength = c.size;
  bindings.push_back(b);
}

// Binds a large value through a slot that holds either the caller's data or the name of a
// temporary file. Without a record for the column it raises an error. Only SET and INSERT values
// come here, since whereColumns leaves large values out.
void KTDRecordSetImpl::appendLob(std::vector<tagKTDBINDING>& bindings, int32_t column) {
  const KTDLobFile* record = lobFiles_.Find(column + 1);
  if (record == nullptr) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
  // The binding keeps the address of this slot, so the vector must not grow past the space
  // statementParams reserved. One slot for each cache column is enough, as a column is bound here
  // at most once in a statement.
  tagKTDLOBSLOT& slot = lobSlots_.emplace_back();
  if (record->name.empty()) {
    // Value prefixes kept in the row: the caller's data of the write that
    // made the record, without a file.
    slot.data = const_cast<void*>(record->chunk);
    slot.length = record->chunkLength;
  } else {
    // The driver opens the file by its name: it must still be the one made.
    const int fd = ktdOpenLobFile(*record, O_RDONLY);
    if (fd < 0) KTD_RAISE(4, KTDMSG_BLOB_CACHE, 2, 1, 2, this);
    ::close(fd);
    // The slot borrows the name from the record, which must therefore last until the statement has
    // run; changeWritten deletes the files only after that.
    slot.fileName = record->name.c_str();
    ktdTrace(__FILE__, __LINE__, "BLOB", "Binding", 4, "Binding to command BLOB %s", slot.fileName);
  }
  const KTDColumnDesc& c = cache_.Columns()[size_t(column)];
  tagKTDBINDING b{};
  b.ordinal = uint32_t(bindings.size() + 1);
  b.direction = KTDPARAM_INPUT;
  b.valueType = c.type;
  b.data = &slot;
  // The value is in the slot whatever the cell's NULL marker says.
  b.indicator = &lobIndicator_;
  b.bufferLength = int32_t(sizeof slot);
  bindings.push_back(b);
}

// Collects the values in the order in which BuildUpdateSql wrote the placeholders: for an update
// the SET values from rowA and then the WHERE values from rowB, the row as read; for a delete the
// WHERE values from rowA; for an insert its columns from rowA. A row that is needed but null
// raises an error.
std::vector<tagKTDBINDING> KTDRecordSetImpl::statementParams(const std::vector<int32_t>& list,
                                                             unsigned char* rowA,
                                                             unsigned char* rowB) {
  if (rowA == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  std::vector<tagKTDBINDING> bindings;
  lobSlots_.clear();
  // The driver holds the slots' addresses until the statement has run.
  lobSlots_.reserve(cache_.Columns().size());
  lobIndicator_ = 0;
  auto value = [&](int32_t c, unsigned char* row) {
    if (isLob(cache_.Columns()[size_t(c)].type))
      appendLob(bindings, c);
    else
      appendCell(bindings, c, row);
  };
  auto where = [&](unsigned char* row) {
    // A column noted as NULL has "is null" in the text and no placeholder, so a value for it would
    // shift all the later ones.
    for (int32_t c : whereColumns())
      if (nullColumns_.count(c) == 0) appendCell(bindings, c, row);
  };
  if (editState_ == 0) {
    where(rowA);
  } else if (editState_ == 1) {
    for (int32_t c : setColumns(list)) value(c, rowA);
    if (rowB == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    where(rowB);
  } else {
    for (int32_t c : insertColumns(list, rowA)) value(c, rowA);
  }
  return bindings;
}

// A null or empty name finds nothing, so attachCells leaves an unnamed user binding as the client
// set it.
const KTDColumnDesc* KTDRecordSetImpl::columnNamed(const char* name) const {
  if (name == nullptr || *name == 0) return nullptr;
  for (const KTDColumnDesc& c : cache_.Columns())
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// Points the user's bindings at cells of the cache rows. Only a binding that names a cache column
// and has a version from 1 to 3 is changed; the others keep the client's own buffer.
void KTDRecordSetImpl::attachCells(std::vector<tagKTDBINDING>& bindings, unsigned char* rowA,
                                   unsigned char* rowB) {
  for (tagKTDBINDING& b : bindings) {
    const KTDColumnDesc* c = columnNamed(b.name);
    // For a delete, version 1 also reads rowA, which is then the current row and so holds the old
    // values.
    if (c == nullptr || b.version < 1 || b.version > 3) continue;
    // An old value while editing is the row as read.
    unsigned char* row = b.version == 1 && editState_ == 1 ? rowB : rowA;
    if (row == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    b.data = row + c->value;
    b.indicator = reinterpret_cast<int32_t*>(row + c->lenInd);
    b.bufferLength = c->size;
    b.valueType = c->type;
  }
}

// Writes each {{...}} group of the client's update text as assignments for the changed columns
// only. With UPDATE T SET {{?,?}} WHERE ID=? and bindings for A, B and ID, where only B has
// changed, the result reads UPDATE T SET B = ? WHERE ID=?, and bindings holds B and ID. The user's
// own bindings stay unchanged, since the list is a copy.
std::string KTDRecordSetImpl::expandUpdateTemplate(const std::string& text,
                                                   std::vector<tagKTDBINDING>& bindings) const {
  const std::vector<tagKTDBINDING>& all = userBindings_[1];
  size_t next = 0;
  // The bindings before the first assignment stay.
  while (next < all.size() && all[next].version != kTemplateTerm) bindings.push_back(all[next++]);
  std::string out;
  size_t at = 0;
  for (size_t open; (open = text.find("{{", at)) != std::string::npos;) {
    const size_t close = text.find("}}", open + 2);
    // A group without its end is not expanded; it goes out as it stands with the rest of the text.
    if (close == std::string::npos) break;
    out += text.substr(at, open - at);
    bool dropRest = false, firstTerm = true;
    for (size_t i = open + 2; i < close; ++i) {
      // Inside a group only the "?" marks count, and the commas are written anew. Each mark uses
      // up one binding, whether or not its term is kept, so that the later marks still meet their
      // own.
      if (text[i] != '?' || dropRest || next >= all.size()) continue;
      const tagKTDBINDING& b = all[next++];
      const KTDColumnDesc* c = columnNamed(b.name);
      // A name that is no cache column ends the group: its remaining marks are passed over and
      // take no more bindings.
      if (c == nullptr) {
        dropRest = true;
        continue;
      }
      // The distance from the first column is the zero-based index that changedColumns_ holds.
      const int32_t column = int32_t(c - cache_.Columns().data());
      if (b.version != kTemplateTerm || changedColumns_.count(column) == 0) continue;
      out += (firstTerm ? " " : ",") + std::string(b.name) + " = ? ";
      firstTerm = false;
      bindings.push_back(b);
    }
    // After a group come the plain placeholders up to the next assignment; their bindings are
    // taken over as they are.
    at = close + 2;
    while (next < all.size() && all[next].version != kTemplateTerm) bindings.push_back(all[next++]);
  }
  out += text.substr(at);
  // Terms left out make gaps in the ordinals, so the kept bindings are numbered again from 1.
  for (size_t i = 0; i < bindings.size(); ++i) bindings[i].ordinal = uint32_t(i + 1);
  return out;
}

// Asks for the size first and then reads the text into a buffer one byte longer. A command that
// reports no size gives an empty text, while a failure to read the text itself raises an error.
std::string KTDRecordSetImpl::commandText(KTDHCM__* command) {
  int32_t size = 0;
  if (!succeeded(cmd_->KTDCmd_GetAttribute(command, KTDPROP_SQL_TEXT_SIZE, KTDLONG, &size)) ||
      size < 1)
    return "";
  std::string text(size_t(size) + 1, '\0');
  if (!succeeded(cmd_->KTDCmd_GetAttribute(command, KTDPROP_SQL_TEXT, KTDLPSTR, text.data())))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // The buffer is cut at its first zero, so the string's length is that of the text.
  text.resize(strnlen(text.data(), text.size()));
  return text;
}

// Runs the client's command for this kind of change, or the generated statement when there is
// none. Returns -4 when no edit is under way or the command has no text. Otherwise it writes the
// edited values into the cache, binds the cells, executes, and leaves the outcome to
// changeWritten.
int32_t KTDRecordSetImpl::ExecuteRowChange(int32_t accessorId, const std::vector<int32_t>& list) {
  if (editState_ < 0 || editState_ > 2) return -4;
  const int32_t kind = kCommandOfState[editState_];
  KTDHCM__* command = userCmds_[size_t(kind)];
  if (command == nullptr) return ExecuteGeneratedUpdate(accessorId, list);
  cmd_->KTDCmd_CloseCursor(command, 2);
  if (nullConversion_) {
    int32_t on = 1;
    cmd_->KTDCmd_SetAttribute(command, KTDPROP_NULL_CONVERSION, KTDLONG, &on);
  }
  // Read before anything runs, because executing an expanded template replaces the command's text
  // and this copy is what puts it back.
  std::string text = commandText(command);
  if (text.empty()) return -4;
  // A delete has no new values to write. For the other kinds the values must be in the row before
  // the statement runs, since the bindings point into it.
  if (tableMode_ && editState_ != 0) WriteRow(accessorId, list, editRow_, referenceRow_);
  // current is the row as read and edited the one with the new values; for a delete both are the
  // same row.
  unsigned char* current = cache_.RowAt(clientCache_ ? position_ - 1 : 0);
  unsigned char* edited = editState_ != 0 ? cache_.RowAt(editRow_) : current;
  std::vector<tagKTDBINDING> bindings;
  std::string expanded;
  const bool isTemplate =
      editState_ == 1 && std::any_of(userBindings_[1].begin(), userBindings_[1].end(),
                                     [](const tagKTDBINDING& b) { return b.version == 3; });
  if (isTemplate)
    expanded = expandUpdateTemplate(text, bindings);
  else
    bindings = userBindings_[size_t(kind)];
  // Works on the local list, so the client's bindings keep their own buffers for the next change.
  attachCells(bindings, edited, current);
  int32_t params = -1;
  if (!succeeded(cmd_->KTDCmd_Bind(command, int32_t(bindings.size()),
                                   bindings.empty() ? nullptr : bindings.data(), &params)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  if (!tableMode_) cmd_->KTDCmd_CloseCursor(clientCmd_, 1);
  std::string executed = isTemplate ? expanded : text;
  tagKTDPROPERTY run{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, executed.data()};
  const int32_t rc = cmd_->KTDCmd_Execute(command, 1, &run, params);
  if (isTemplate) {
    // The template serves the next change again: stored, not run.
    tagKTDPROPERTY back[2] = {run, {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLONG, nullptr}};
    back[0].value = text.data();
    cmd_->KTDCmd_Execute(command, 2, back, -1);
  }
  return changeWritten(rc, command, executed, false);
}

// The order of the steps matters: the edited values go into the cache first, then the NULL cells
// of the row as read are noted, then the text is built, and last the values are collected to match
// it. Nothing may change the column sets between the last two.
int32_t KTDRecordSetImpl::ExecuteGeneratedUpdate(int32_t accessorId,
                                                 const std::vector<int32_t>& list) {
  // This comes before the command is made, because newStatementCommand creates it on connection_.
  // The aliases are needed by BuildUpdateSql to name the table's own columns.
  if (!tableMode_) {
    cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CON_HANDLE, KTDPROPTYPE_HANDLE, &connection_);
    sqlCollectAliases(clientCommandText(), columnAliases_, dbms_.oracle);
  }
  KTDHCM__* command = newStatementCommand();
  const Freed freed{cmd_, command};
  if (tableMode_ && editState_ != 0) WriteRow(accessorId, list, editRow_, referenceRow_);
  CollectNullColumns();
  BuildUpdateSql(list);
  unsigned char* current = cache_.RowAt(clientCache_ ? position_ - 1 : 0);
  // The deleted row is copied while it is still there: followChange may empty the window and set
  // continueFromFound_.
  if (editState_ == 0 && tableMode_ && current != nullptr)
    foundRow_.assign(current, current + cache_.RowSize());
  unsigned char* edited = editState_ != 0 ? cache_.RowAt(editRow_) : current;
  std::vector<tagKTDBINDING> bindings = statementParams(list, edited, current);
  // An edit that changed nothing writes nothing.
  if (editState_ == 1 && setBound_.empty()) {
    // No statement runs, but the position still has to follow as after a written change.
    followChange();
    return KTD_RC_SUCCESS;
  }
  // It stays -1 when there is nothing to bind, for example for a delete whose compared cells were
  // all NULL.
  int32_t params = -1;
  if (!bindings.empty() &&
      !succeeded(cmd_->KTDCmd_Bind(command, int32_t(bindings.size()), bindings.data(), &params)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  if (!tableMode_) cmd_->KTDCmd_CloseCursor(clientCmd_, 1);
  tagKTDPROPERTY run{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, updateText_.data()};
  const int32_t rc = cmd_->KTDCmd_Execute(command, 1, &run, params);
  return changeWritten(rc, command, updateText_, true);
}

// The caller owns the command and must free it; both callers hand it to a Freed at once.
// connection_ must be set before, and a failed creation raises an error.
KTDHCM__* KTDRecordSetImpl::newStatementCommand() {
  int32_t server = serverEncoding_, client = clientEncoding_;
  tagKTDPROPERTY props[2] = {
      {KTDPROP_SERVER_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &server},
      {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &client},
  };
  KTDHCM__* command = nullptr;
  if (!succeeded(cmd_->KTDCmd_Create(connection_, &command, 2, props)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  if (nullConversion_) {
    int32_t on = 1;
    cmd_->KTDCmd_SetAttribute(command, KTDPROP_NULL_CONVERSION, KTDLONG, &on);
  }
  return command;
}

// The common end of user commands and generated statements. The temporary files go first, because
// a failure below leaves the method early. Only a success lets the cache and the position follow
// the change.
int32_t KTDRecordSetImpl::changeWritten(int32_t rc, KTDHCM__* command, const std::string& text,
                                        bool generated) {
  DeleteBlobFiles();
  if (!succeeded(rc)) {
    cmd_->KTDCmd_CloseCursor(command, 1);
    ktdTrace(__FILE__, __LINE__, "Recordset", "Update", 2, "Update SQL \"%s\" failed, result=%d",
             text.c_str(), rc);
    // No data is a result for the caller to handle and not an error; the cache and the position
    // stay as they were.
    if (rc == KTD_RC_NO_DATA) return rc;
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  // A user command keeps its cursor after a success; ExecuteRowChange closes it before the next
  // run.
  if (generated) cmd_->KTDCmd_CloseCursor(command, 1);
  ktdTrace(__FILE__, __LINE__, "Recordset", "Update", 2, "Update SQL \"%s\" executed, result=%d",
           text.c_str(), rc);
  followChange();
  return KTD_RC_SUCCESS;
}

// Brings the cache in line with the database. Query mode works on the list of visible rows and
// position_; table mode also keeps the window from windowStart_ to windowEnd_, both counted from
// 0, while position_ counts from 1.
void KTDRecordSetImpl::followChange() {
  if (!tableMode_) {
    if (editState_ == 0) {
      cache_.RemoveRow(position_ - 1);
      // If the last of five rows goes, position 5 is beyond the four that remain and the recordset
      // is at its end.
      if (clientCache_ && position_ > cache_.VisibleRowCount()) endFlag_ = true;
    } else if (editState_ == 1) {
      cache_.RemoveRow(-1);
      if (clientCache_ && position_ > cache_.VisibleRowCount()) --position_;
      if (position_ < 1) position_ = 1;
    } else {
      endFlag_ = startFlag_ = false;
      position_ = editRow_ + 1;
    }
    return;
  }
  if (editState_ == 0) {
    // When the deleted row was the only one in the window, or its last, the window is emptied and
    // continueFromFound_ is set. Otherwise the window keeps its other rows.
    if (windowStart_ == windowEnd_ || position_ - 1 == windowEnd_) {
      windowStart_ = windowEnd_ = position_ = -1;
      continueFromFound_ = true;
    } else if (twoPageMode_) {
      windowStart_ = windowEnd_ = editRow_;
      position_ = editRow_ + 1;
    } else {
      // position_ keeps its number while the window ends one entry earlier: a window from 0 to 4
      // becomes 0 to 3.
      cache_.MoveIndexEntryToEnd(position_ - 1);
      --windowEnd_;
    }
  } else if (editState_ == 1) {
    // The current row takes the new values only now, after the statement has run. setBound_ names
    // the columns, so cells that were not in the SET list keep what was read.
    unsigned char* from = cache_.RowAt(editRow_);
    unsigned char* to = cache_.RowAt(position_ - 1);
    for (int32_t c : setBound_) {
      // A large value is not a cell of the row (its prefix is the write's).
      if (isLob(cache_.Columns()[size_t(c)].type)) continue;
      KTDColumnDesc source, target;
      if (from == nullptr || to == nullptr || !cache_.CellView(from, c, &source) ||
          !writableCell(to, c, target))
        KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
      ConvertValue(source, target, 0);
    }
  } else {
    // When the current position lies in the window and the window does not fill the visible rows,
    // the new row's index entry is moved to that position. Otherwise the position goes to the edit
    // row.
    if (!twoPageMode_ && position_ >= 1 && position_ - 1 <= windowEnd_ &&
        windowEnd_ < cache_.VisibleRowCount()) {
      cache_.MoveLastIndexEntry(position_ - 1);
    } else {
      position_ = editRow_ + 1;
    }
    // The window now holds the new row alone, as the cached rows around it need not be its
    // neighbours in key order.
    windowStart_ = windowEnd_ = position_ - 1;
    endFlag_ = startFlag_ = false;
  }
}

// Each of these functions answers for the current session, so the text must run on the connection
// that made the insert and before another insert there. Only the PostgreSQL form with a sequence
// has a placeholder, which FetchIdentity looks for.
std::string KTDRecordSetImpl::identityText() const {
  switch (Dialect()) {
    case KTDSqlDialect::oracle:
      return "select " + sequenceName_ + ".CURRVAL FROM DUAL";
    case KTDSqlDialect::sqlite:
      return "select last_insert_rowid()";
    case KTDSqlDialect::postgres:
      return sequenceName_.empty() ? "select lastval()" : "select currval(?)";
    default:
      return "select @@IDENTITY";
  }
}

// Reads the generated key of the last insert straight into its cell of the current row. It does
// nothing without a generated column, with a server cursor, in table mode or when the position is
// off the rows.
void KTDRecordSetImpl::FetchIdentity() {
  if (autoIncColumn_ == -1 || cursorLocation_ == KTDLOCATION_SERVER || tableMode_ || endFlag_ ||
      startFlag_)
    return;
  if (Dialect() == KTDSqlDialect::oracle && sequenceName_.empty()) {
    // Oracle has no key of the last insert without its sequence.
    ktdTrace(__FILE__, __LINE__, "Recordset", "Update", 2,
             "Identity not fetched: no sequence name");
    return;
  }
  // followChange has set position_ to the added row, so this must come after it.
  unsigned char* row = cache_.RowAt(clientCache_ ? position_ - 1 : 0);
  if (row == nullptr || autoIncColumn_ < 0 || size_t(autoIncColumn_) >= cache_.Columns().size())
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  const KTDColumnDesc& c = cache_.Columns()[size_t(autoIncColumn_)];
  KTDHCM__* command = newStatementCommand();
  const Freed freed{cmd_, command};
  std::string text = identityText();
  int32_t params = -1;
  // The binding takes a pointer to writable text, which must last until the statement has run; a
  // local copy gives both.
  std::string sequence = sequenceName_;
  if (text.find('?') != std::string::npos) {
    tagKTDBINDING name{};
    name.ordinal = 1;
    name.direction = KTDPARAM_INPUT;
    name.valueType = KTDLPSTR;
    name.data = sequence.data();
    // The length includes the closing zero.
    name.bufferLength = int32_t(sequence.size() + 1);
    if (!succeeded(cmd_->KTDCmd_Bind(command, 1, &name, &params)))
      KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  tagKTDPROPERTY run{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()};
  if (!succeeded(cmd_->KTDCmd_Execute(command, 1, &run, params)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // The output goes directly to the cell and its indicator, so the fetch replaces the NULL mark
  // together with the value. The type is the column's own, which leaves the conversion to the
  // driver.
  tagKTDBINDING result{};
  result.ordinal = 1;
  result.direction = KTDPARAM_OUTPUT;
  result.valueType = c.type | KTDBIND_COLUMN;
  result.data = row + c.value;
  result.indicator = reinterpret_cast<int32_t*>(row + c.lenInd);
  result.bufferLength = c.size;
  int32_t columns = -1, got = 0;
  if (!succeeded(cmd_->KTDCmd_Bind(command, 1, &result, &columns)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  cmd_->KTDCmd_Fetch(command, columns, KTDFETCH_NEXT, 1, &got);
  cmd_->KTDCmd_CloseCursor(command, 2);
}
