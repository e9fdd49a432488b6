// Re-reading the current row through the client's refresh command.
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

constexpr int32_t kRefresh = 4;

}  // namespace

void KTDRecordSetImpl::RunRowCommand(int32_t kind) {
  KTDHCM__* command = userCmds_[size_t(kind)];
  int32_t row = clientCache_ ? position_ - 1 : 0;
  if (endFlag_ || startFlag_ || command == nullptr) return;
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
  // A refresh statement built from the key columns needs the statement's
  // table, which only the statement analyser finds.
  if (userCmds_[kRefresh] == nullptr && autoRefresh_ && !keyDefs_.empty()) notBuilt();
  RunRowCommand(kRefresh);
}
