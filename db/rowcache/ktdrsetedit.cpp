// Changing rows.  AddNew and Edit open a change for an accessor in an edit
// row of the cache, apart from the row as read (the reference row, which
// change tracking compares with); SetData writes the accessor's buffers into
// it, Update writes the change to the database (ktdrsetupdate.cpp) and
// CancelEdit drops it; Delete removes the current row.  Only a client-cache
// recordset changes rows.  A move writes a pending change first.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string_view>

#include "ktdcompare.h"
#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

// A code counts as success when either of its two low bits is set: 1, 2 and 3 pass, 0, 4 and 16 do
// not.
bool succeeded(int32_t rc) { return (rc & 3) != 0; }

// The user command run on an added row.
constexpr int32_t kAfterInsert = 3;

// Letters, digits, '_', '$' and '#', not starting with a digit.
bool plainName(std::string_view name) {
  // An empty name fails too, which lets checkSequenceName reject a missing part such as "APP."
  // without a test of its own. The cast matters because the ctype functions are undefined for
  // negative char values.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
  });
}

// A cell's NULL marker.
bool isNull(const KTDCellDesc& c) {
  // In a cell view lenInd is an address, while in the cache's column list it is an offset into the
  // row. The marker is copied out because its place in the row need not be aligned for an int32_t.
  int32_t indicator = 0;
  std::memcpy(&indicator, reinterpret_cast<const void*>(c.lenInd), sizeof indicator);
  return indicator == KTD_IND_NULL;
}

}  // namespace

void KTDRecordSetImpl::requireClientCache() {
  if (!clientCache_) KTD_RAISE(4, KTDMSG_READ_ONLY, 2, 1, 2, this);
}

// The list ends at a 0, which no column uses since ordinals start at 1. A null pointer gives an
// empty list, and WriteRow takes that as every column of the accessor.
std::vector<int32_t> KTDRecordSetImpl::columnList(const int32_t* columns) {
  std::vector<int32_t> list;
  for (; columns != nullptr && *columns != 0; ++columns) list.push_back(*columns);
  return list;
}

// In query mode the edit row is addressed as the last visible row, so the rest of the result must
// be in the cache before it is appended. MoveLast shifts the position, which is put back here;
// allFetched_ makes later calls return at once.
void KTDRecordSetImpl::fetchRemainingRows() {
  if (allFetched_) return;
  const int32_t position = position_;
  MoveLast();
  position_ = position;
  endFlag_ = false;
  allFetched_ = true;
}

void KTDRecordSetImpl::AddNew(int32_t accessorId) {
  ensureLayout();
  continueFromFound_ = false;
  changedColumns_.clear();
  if (editState_ != 0) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  requireClientCache();
  if (!tableMode_) {
    fetchRemainingRows();
    if (cache_.AppendRow() < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
  }
  editAccessor_ = accessorId;
  endFlag_ = false;
  // Set only after the remaining rows are fetched, because a move writes a pending change first,
  // and before PrepareEditRow, which branches on it: 0 is no change, 1 an edit, 2 an add.
  editState_ = 2;
  PrepareEditRow();
}

void KTDRecordSetImpl::Edit(int32_t accessorId) {
  requireClientCache();
  if (!tableMode_) {
    fetchRemainingRows();
    if (cache_.AppendRow() < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
  }
  editAccessor_ = accessorId;
  editState_ = 1;
  changedColumns_.clear();
  PrepareEditRow();
}

// Chooses the edit row, keeps it apart from the current row, fills it with its starting values and
// sets referenceRow_ for WriteRow's change tracking. With no change open it only clears the
// reference.
void KTDRecordSetImpl::PrepareEditRow() {
  if (editState_ == 0) {
    referenceRow_ = -1;
    return;
  }
  // An edit needs the current row and a separate edit row; an add can do with the edit row alone.
  const int32_t minimum = editState_ == 1 ? 2 : 1;
  while (cache_.VisibleRowCount() < minimum)
    if (cache_.AppendRow() < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
  editRow_ = cache_.VisibleRowCount() - 1;
  if (tableMode_) {
    CloseStatementCursors();
    currentRowCmd_ = nullptr;
    ensureWindowRows();
    editRow_ = windowCapacity() - 1;
    // A found row held outside the window becomes a window of one row in slot 0, so that the code
    // below can treat it like any other current row.
    if (heldApart_ || continueFromFound_) {
      windowStart_ = windowEnd_ = 0;
      heldApart_ = continueFromFound_ = false;
      position_ = 1;
      cache_.PutRow(0, foundRow_.data());
    }
    // The edit row takes slot 1 here, so a current row in that slot is first rotated down to slot
    // 0.
    if (twoPageMode_ && position_ == 2) {
      cache_.RotateIndex(1);
      position_ = 1;
      windowStart_ = windowEnd_ = 0;
      editRow_ = 1;
    }
    // position_ counts from 1, the window's bounds from 0. With editRow_ 4 and window 0 to 4,
    // position 3 just gives up the window's last row. Position 5 is itself in slot 4, so the index
    // turns by one: the current row moves to slot 3, position_ becomes 4 and the window 0 to 3.
    if (editRow_ == windowEnd_) {
      // The edit row must not be a row of the window.
      if (position_ - 1 != windowEnd_) {
        --windowEnd_;
      } else {
        cache_.RotateIndex(1);
        --position_;
        --windowEnd_;
        windowStart_ = std::max(windowStart_ - 1, 0);
      }
    }
  }
  if (!tableMode_ && editState_ == 2) clearRow(editRow_);
  const bool inWindow = windowStart_ >= 0 && windowStart_ <= windowEnd_ && windowHolds(position_);
  // Columns the accessor does not write keep the current row's values. In table mode this holds
  // for an add as well.
  if (inWindow) cache_.PutRow(editRow_, cache_.RowAt(position_ - 1));
  // A reference of -1 tells WriteRow that there is nothing to compare with, so it records no
  // changed columns.
  referenceRow_ =
      editState_ == 2 || !inWindow || windowEnd_ >= cache_.VisibleRowCount() ? -1 : position_ - 1;
}

// Builds a zeroed row image with the NULL marker in every column. The memcpy treats lenInd as an
// offset into that image.
void KTDRecordSetImpl::clearRow(int32_t position) {
  std::vector<unsigned char> image(size_t(cache_.RowSize()), 0);
  const int32_t null = KTD_IND_NULL;
  for (const KTDColumnDesc& c : cache_.Columns())
    std::memcpy(image.data() + c.lenInd, &null, sizeof null);
  if (!cache_.PutRow(position, image.data())) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
}

// In query mode nothing is written here, as Update writes the buffers itself. With no change open
// the values go straight into the current row, untracked.
void KTDRecordSetImpl::SetData(int32_t accessorId, const int32_t* columns) {
  if (!tableMode_) return;
  const int32_t target = editState_ != 0 ? editRow_ : position_ - 1;
  WriteRow(accessorId, columnList(columns), target, editState_ != 0 ? referenceRow_ : -1);
}

void KTDRecordSetImpl::WriteRow(int32_t accessorId, const std::vector<int32_t>& columns,
                                int32_t target, int32_t reference) {
  // An accessor has one entry per bound column under its id; an id without entries is an error.
  auto [first, last] = accessors_.equal_range(accessorId);
  if (first == last) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  unsigned char* row = cache_.RowAt(target);
  if (row == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  // The comparison uses the row as read and not the target, so a second SetData is still measured
  // against the original values.
  const unsigned char* before = reference >= 0 ? cache_.RowAt(reference) : nullptr;
  for (auto it = first; it != last; ++it) {
    KTDColumnDesc& binding = it->second;
    if (!columns.empty() &&
        std::find(columns.begin(), columns.end(), binding.ordinal) == columns.end())
      continue;
    KTDColumnDesc cell;
    if (!writableCell(row, binding.ordinal - 1, cell))
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    if (repairNullData_ != 0) repairNullIndicator(binding, cell);
    ConvertValue(binding, cell, 0);
    const int32_t column = binding.ordinal - 1;
    if (before == nullptr) continue;
    KTDColumnDesc old;
    if (!cache_.CellView(before, column, &old)) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    // Two NULLs are equal and a NULL differs from a value; the values are compared only when
    // neither cell is NULL.
    const bool same = isNull(old) == isNull(cell) &&
                      (isNull(cell) || ktdCompareValues(cell, old.valuePtr(), KTDOP_EQ, old));
    // Columns are only added to the set: writing 7 over 5 and then 5 again leaves the column
    // marked as changed. The set holds indexes from 0, one less than the ordinal.
    if (allWrittenChanged_ || !same) changedColumns_.insert(column);
  }
}

bool KTDRecordSetImpl::writableCell(unsigned char* row, int32_t column, KTDColumnDesc& cell) const {
  if (!cache_.CellView(row, column, &cell)) return false;
  // A view of a text measures its text; a value written may fill the slot.
  cell.size = cache_.Columns()[size_t(column)].size;
  return true;
}

// Corrects the indicator in the client's own buffer, so it has to run before ConvertValue reads
// the binding.
void KTDRecordSetImpl::repairNullIndicator(KTDColumnDesc& binding, const KTDColumnDesc& cell) {
  // A NULL marker over a buffer that holds a value is taken for a value.
  auto* indicator = reinterpret_cast<int32_t*>(binding.lenInd);
  if (indicator == nullptr || *indicator != KTD_IND_NULL) return;
  const auto* value = binding.valuePtr();
  int32_t length = 0;
  if (binding.type == KTDLPSTR) {
    // The search for the end is bounded by the buffer size, as the text may lack a terminator. An
    // empty text stays NULL.
    length = int32_t(strnlen(reinterpret_cast<const char*>(value), size_t(binding.size)));
    if (length > 0) *indicator = length;
    return;
  }
  // One nonzero byte makes it a value, so a number 0 marked NULL stays NULL.
  const int32_t size = ktdTypeSize(binding.type, binding.size);
  for (int32_t i = 0; i < size; ++i)
    if (value[i] != 0) {
      // The indicator is borrowed from the cell about to be overwritten: a cell holding 4 gives 4,
      // a NULL cell gives 0.
      int32_t old = 0;
      std::memcpy(&old, reinterpret_cast<const void*>(cell.lenInd), sizeof old);
      *indicator = old == KTD_IND_NULL ? 0 : old;
      return;
    }
}

void KTDRecordSetImpl::StampTimestamps() {
  unsigned char* row = cache_.RowAt(cache_.VisibleRowCount() - 1);
  if (row == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const uint16_t year = uint16_t(local.tm_year + 1900);
  // tm_mon counts from 0 and tm_year from 1900. The year goes low byte first: 2024 is 0x07E8,
  // stored as E8 then 07.
  const unsigned char stamp[8] = {uint8_t(local.tm_mday),
                                  uint8_t(local.tm_mon + 1),
                                  uint8_t(year & 0xFF),
                                  uint8_t(year >> 8),
                                  0,
                                  uint8_t(local.tm_sec),
                                  uint8_t(local.tm_min),
                                  uint8_t(local.tm_hour)};
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const KTDColumnDesc& c = columns[i];
    if (c.type != KTDTIMESTAMP) continue;
    std::memcpy(row + c.value, stamp, sizeof stamp);
    // Writing the length also clears a NULL marker left by clearRow or by the row as read.
    const int32_t length = sizeof stamp;
    std::memcpy(row + c.lenInd, &length, sizeof length);
    // An edit's UPDATE sets the changed columns only: the stamp is one.
    if (editState_ == 1) changedColumns_.insert(int32_t(i));
  }
}

// Makes the cells of the given row the driver's buffers: a fetch fills that row, and an add or
// update reads from it. The binding holds raw addresses, so it serves only while the row stays in
// place.
void KTDRecordSetImpl::pointRowBinding(unsigned char* row) {
  std::vector<tagKTDBINDING> bindings;
  for (const KTDColumnDesc& c : cache_.Columns()) {
    tagKTDBINDING b{};
    b.ordinal = uint32_t(c.ordinal);
    b.direction = KTDPARAM_OUTPUT;
    b.valueType = c.type | KTDBIND_COLUMN | KTDBIND_REBIND;
    b.data = row + c.value;
    b.indicator = reinterpret_cast<int32_t*>(row + c.lenInd);
    b.bufferLength = c.size;
    bindings.push_back(b);
  }
  if (!succeeded(
          cmd_->KTDCmd_Bind(clientCmd_, int32_t(bindings.size()), bindings.data(), &accessorId_)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

void KTDRecordSetImpl::RebindRow() {
  // A client cache fetches through its staging row.
  pointRowBinding(clientCache_ ? staging_.data() : cache_.RowAddress(0));
}

bool KTDRecordSetImpl::driverOnCurrentRow() {
  RebindRow();
  // Physical numbers count from 0 and the driver's rows from 1, so physical row 4 is fetched as
  // row 5. With no current row nothing is fetched and the answer is false.
  const int32_t row = rememberedRow();
  int32_t got = 0;
  return row >= 0 &&
         succeeded(cmd_->KTDCmd_Fetch(clientCmd_, accessorId_, KTDFETCH_ABSOLUTE, row + 1, &got));
}

int32_t KTDRecordSetImpl::positionedChange(bool add) {
  // The driver's cursor has gone on since the row was read (a change reads
  // the rest of the result first): it goes back to the row, an add to any
  // row of the result, and the values go from the edit row.
  int32_t rc = KTD_RC_NO_DATA;
  // driverOnCurrentRow stands first so that it runs for an add too. The edit row is bound only
  // afterwards; bound earlier, the fetch would overwrite the values to be sent.
  if (driverOnCurrentRow() || add) {
    pointRowBinding(cache_.RowAt(cache_.VisibleRowCount() - 1));
    rc = add ? cmd_->KTDCmd_AddRow(clientCmd_, accessorId_)
             : cmd_->KTDCmd_UpdateRow(clientCmd_, accessorId_);
  }
  if (succeeded(rc)) {
    followChange();
    return KTD_RC_SUCCESS;
  }
  // A failed change drops its edit row, and a position that pointed past the remaining rows steps
  // back before the error is raised.
  cache_.RemoveRow(-1);
  if (!tableMode_ && position_ > cache_.VisibleRowCount()) --position_;
  KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

int32_t KTDRecordSetImpl::Update(int32_t accessorId, const int32_t* columns) {
  requireClientCache();
  const std::vector<int32_t> list = columnList(columns);
  const int32_t current = clientCache_ ? position_ - 1 : 0;
  int32_t rc = KTD_RC_SUCCESS;
  if (editState_ == 1) {
    if (!tableMode_) {
      // Comparing with the current row collects changedColumns_ before the change is executed. In
      // table mode SetData has already done this.
      WriteRow(accessorId, list, cache_.VisibleRowCount() - 1, current);
      if (autoTimestamp_) StampTimestamps();
    }
    rc = cursorLocation_ != KTDLOCATION_SERVER ? ExecuteRowChange(accessorId, list)
                                               : positionedChange(false);
    if (!tableMode_) {
      RebindRow();
      // The current row takes the new values only once the database has accepted them, so an error
      // leaves it as read. Tracking is off, as the changes are already known.
      WriteRow(accessorId, list, current, -1);
    }
    // Closed before the refresh, so that nothing run by it finds a change still pending.
    editState_ = 0;
    if (autoRefresh_) RefreshRecord();
  } else if (editState_ == 2) {
    checkSequenceName();
    if (!tableMode_) {
      WriteRow(accessorId, list, cache_.VisibleRowCount() - 1, -1);
      if (autoTimestamp_) StampTimestamps();
    }
    rc = cursorLocation_ != KTDLOCATION_SERVER ? ExecuteRowChange(accessorId, list)
                                               : positionedChange(true);
    if (!tableMode_) RebindRow();
    if (rc == KTD_RC_SUCCESS) {
      FetchIdentity();
      RunRowCommand(kAfterInsert);
    }
  }
  editState_ = 0;
  return rc;
}

void KTDRecordSetImpl::CancelEdit(int32_t accessorId) {
  changedColumns_.clear();
  if (editState_ == 1) {
    // The values typed so far went to the edit row, so the current row still has the old ones;
    // they are converted back into the accessor's buffers.
    if (restoreOnCancel_) {
      auto [first, last] = accessors_.equal_range(accessorId);
      for (auto it = first; it != last; ++it) {
        KTDColumnDesc cell;
        if (!cache_.GetCell(position_ - 1, it->second.ordinal - 1, &cell))
          KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
        ConvertValue(cell, it->second, 0);
      }
    }
    if (!tableMode_) cache_.RemoveRow(-1);
  } else if (editState_ == 2) {
    if (!tableMode_) {
      cache_.RemoveRow(-1);
      // Only an add needs this: an edit's current row is still there once the edit row is gone.
      if (position_ > cache_.VisibleRowCount()) --position_;
    }
  }
  editState_ = 0;
}

int32_t KTDRecordSetImpl::Delete() {
  changedColumns_.clear();
  requireClientCache();
  const int32_t state = editState_;
  editState_ = 0;
  // The state is 0 while the row is deleted, so the fetch of the remaining rows does not write a
  // pending change. The destructor puts the old state back on every way out, a raised error
  // included.
  struct Restore {
    int32_t& state;
    int32_t saved;
    ~Restore() { state = saved; }
  } restore{editState_, state};
  PrepareEditRow();
  if (tableMode_ || cursorLocation_ != KTDLOCATION_SERVER) {
    if (!tableMode_) fetchRemainingRows();
    return ExecuteRowChange(-1, {});
  }
  if (!driverOnCurrentRow() || !succeeded(cmd_->KTDCmd_DeleteRow(clientCmd_, 0)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  return KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::checkSequenceName() {
  if (Dialect() != KTDSqlDialect::oracle || autoIncColumn_ == -1 || sequenceName_.empty()) return;
  // At most one schema before the name.
  const std::string_view name = sequenceName_;
  // Only the first dot splits the name: "APP.SEQ" passes, while "A.B.C" fails because the second
  // part still contains a dot.
  const size_t dot = name.find('.');
  const bool plain = dot == std::string_view::npos
                         ? plainName(name)
                         : plainName(name.substr(0, dot)) && plainName(name.substr(dot + 1));
  if (!plain) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

// Runs with the accessor given to AddNew or Edit and all of its columns; without an open change it
// does nothing.
void KTDRecordSetImpl::writePendingChange() {
  if (editState_ != 0) Update(editAccessor_, nullptr);
}
