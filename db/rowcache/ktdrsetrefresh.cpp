// The statement's table and re-reading the current row: through the
// client's refresh command, or through one built from the key columns.
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

constexpr int32_t kRefresh = 4;

}  // namespace

std::string KTDRecordSetImpl::clientCommandText() {
  // The text is read at its own length: a statement has no fixed bound.
  int32_t size = 0;
  if (!succeeded(cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_SQL_TEXT_SIZE, KTDLONG, &size)) ||
      size < 1)
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  std::string text(size_t(size) + 1, '\0');
  if (!succeeded(cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_SQL_TEXT, KTDLPSTR, text.data())))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  text.resize(strnlen(text.data(), text.size()));
  return text;
}

const std::string& KTDRecordSetImpl::StatementTable() {
  if (clientCmd_ == nullptr) {
    statementTable_ = tableName_;
  } else if (statementTable_.empty()) {
    std::string table;
    if (sqlSplitSelect(clientCommandText(), &table)) statementTable_ = table;
  }
  if (statementTable_.empty()) KTD_RAISE(4, KTDMSG_NO_UPDATE_STRING, 2, 1, 2, this);
  return statementTable_;
}

void KTDRecordSetImpl::putText(const std::string& text, void* out, size_t size) {
  // The caller's buffer has no size: an answer longer than the module's
  // largest texts is refused rather than written past them.
  if (text.size() >= size) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

void KTDRecordSetImpl::RunRowCommand(int32_t kind) {
  KTDHCM__* command = userCmds_[size_t(kind)];
  int32_t row = clientCache_ ? position_ - 1 : 0;
  if (endFlag_ || startFlag_ || command == nullptr) return;
  // Without a current row there is nothing to bind the parameters to.
  if (clientCache_ && (row < 0 || row >= cache_.VisibleRowCount())) return;
  if (nullConversion_) {
    int32_t one = 1;
    cmd_->KTDCmd_SetAttribute(command, KTDPROP_NULL_CONVERSION, KTDLONG, &one);
  }
  cmd_->KTDCmd_CloseCursor(command, 2);

  // Parameters named after a column take their value from the current row.
  std::vector<tagKTDBINDING>& params = userBindings_[size_t(kind)];
  for (tagKTDBINDING& b : params) {
    if (b.name == nullptr || *b.name == 0) continue;
    const std::vector<KTDColumnDesc>& columns = cache_.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
      KTDColumnDesc cell;
      if (columns[i].name != b.name || !cache_.GetCell(row, int32_t(i), &cell)) continue;
      b.data = cell.valuePtr();
      b.indicator = reinterpret_cast<int32_t*>(cell.lenInd);
      b.bufferLength = cell.size;
      b.valueType = cell.type;
      break;
    }
  }
  int32_t& paramAccessor = userAccessorIds_[size_t(kind)];
  if (!succeeded(cmd_->KTDCmd_Bind(command, int32_t(params.size()),
                                   params.empty() ? nullptr : params.data(), &paramAccessor)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  if (!succeeded(cmd_->KTDCmd_Execute(command, 0, nullptr, paramAccessor))) {
    cmd_->KTDCmd_CloseCursor(command, 1);
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  int32_t resultAccessor = 0;
  BindRow(command, &resultAccessor, row, false, false);
  int32_t obtained = 0;
  if (!succeeded(cmd_->KTDCmd_Fetch(command, resultAccessor, KTDFETCH_NEXT, 0, &obtained)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // Forward mode fetched straight into its row; the cache takes the staging row.
  if (clientCache_ && !cache_.PutRow(row, staging_.data()))
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  cmd_->KTDCmd_CloseCursor(command, 1);
}

void KTDRecordSetImpl::RefreshRecord() {
  if (!allFetched_) {
    int32_t position = position_;
    MoveLast();
    position_ = position;
  }
  if (userCmds_[kRefresh] != nullptr || !autoRefresh_ || keyDefs_.empty())
    return RunRowCommand(kRefresh);

  const std::string table = StatementTable();
  if (clientCmd_ != nullptr) sqlCollectAliases(clientCommandText(), columnAliases_, dbms_.oracle);
  std::string text = "SELECT * FROM " + table + " WHERE ";
  std::vector<tagKTDBINDING>& bindings = userBindings_[kRefresh];
  for (size_t i = 0; i < keyDefs_.size(); ++i) {
    text += (i > 0 ? " AND " : "") + keyColumnNames_[i] + " = ?";
    tagKTDBINDING b{};
    b.ordinal = uint32_t(i + 1);
    b.direction = KTDPARAM_INPUT;
    b.valueType = keyDefs_[i].valueType;
    b.bufferLength = keyDefs_[i].length;
    b.name = keyColumnNames_[i].c_str();
    bindings.push_back(b);
  }
  // The temporary command goes again however the refresh ends.
  struct Temporary {
    KTDRecordSetImpl& rs;
    KTDHCM__* command = nullptr;
    ~Temporary() {
      if (command != nullptr) rs.cmd_->KTDCmd_Free(command);
      rs.userCmds_[kRefresh] = nullptr;
      rs.userBindings_[kRefresh].clear();
    }
  } temporary{*this};
  tagKTDPROPERTY props[3] = {
      {KTDPROP_SERVER_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &serverEncoding_},
      {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()},
      {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &clientEncoding_},
  };
  if (!succeeded(cmd_->KTDCmd_Create(connection_, &temporary.command, 3, props)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  userCmds_[kRefresh] = temporary.command;
  RunRowCommand(kRefresh);
}
