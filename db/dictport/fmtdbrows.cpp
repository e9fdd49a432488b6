// FmtDbAccessor: the rows of one table, its FMT_NAMES row alone and its
// FMT_FIELDS and FMT_KEYS rows with array-bound parameters, one execution
// per statement, or listed in VALUES clauses where the driver runs arrays
// slowly.
#include <algorithm>
#include <cstring>

#include "fmtdbaccessor.h"
#include "fmtrunstatements.h"
#include "fmttext.h"
#include "money/cp866lit.h"

namespace {

// Packs the flags that belong to a key as a whole. Whether a segment is the last of its key
// depends on the row, so that bit is not set here: collectKeys adds it.
int32_t keyBits(const FmtKeyElement& key) {
  return (key.duplicates ? kFmtKeyDuplicates : 0) | (key.modifiable ? kFmtKeyModifiable : 0) |
         (key.binary ? kFmtKeyBinary : 0) | (key.nullVal ? kFmtKeyNullVal : 0) |
         (key.supplement ? kFmtKeySupplement : 0) | (key.extended ? kFmtKeyExtended : 0) |
         (key.manual ? kFmtKeyManual : 0);
}

// These bits are ORed with those of keyBits into one flags column, so a new bit in either set must
// not coincide with one of the other.
int32_t segmentBits(const FmtSegmentElement& segment) {
  return (segment.alternate ? kFmtSegAlternate : 0) | (segment.descending ? kFmtSegDescending : 0) |
         (segment.local ? kFmtSegLocal : 0);
}

}  // namespace

namespace {

// One byte of the slot is kept for a closing zero, hence >= and not >. With a width of 41, a text
// of 40 bytes passes and one of 41 throws, and the message names 40 as the limit. Both callers
// check before they touch the buffer, so a refused text leaves the column as it was.
void checkSlot(const std::string& text, int32_t width) {
  if (text.size() >= size_t(width))
    throw std::runtime_error(cp866Lit("Текст длиннее ").data() + std::to_string(width - 1) +
                             cp866Lit(" байт: ").data() + text);
}

}  // namespace

// Rows lie end to end in one buffer, each exactly width_ bytes: with a width of 41, row 2 starts
// at byte 82. The resize fills the new slot with zeros, so only the text itself has to be copied.
// It may also move the buffer, which is why the address is taken after it.
void FmtTextColumn::push(const std::string& text) {
  checkSlot(text, width_);
  size_t at = slots_.size();
  slots_.resize(at + size_t(width_), '\0');
  std::memcpy(slots_.data() + at, text.data(), text.size());
  // The length noted is that of the whole slot, not of the text, so set can replace a text without
  // touching lengths_.
  lengths_.push_back(width_);
}

// Overwrites a row that push has made before. The buffer is not resized, so its address stays the
// same, which insertNameRow needs for its lasting binding.
void FmtTextColumn::set(size_t row, const std::string& text) {
  checkSlot(text, width_);
  char* slot = slots_.data() + row * size_t(width_);
  std::memcpy(slot, text.data(), text.size());
  // Clears the rest of the slot: without this, "XY" written over "ABCDEF" would read "XYCDEF".
  std::memset(slot + text.size(), 0, size_t(width_) - text.size());
}

// The fields must go in before the keys: a key segment names its field by text, while its row
// holds the field's id, and insertFields hands out those ids.
void FmtDbAccessor::insertTable(int32_t tableId, const FmtTableElement& table) {
  insertNameRow(tableId, table);
  insertKeys(tableId, table, insertFields(tableId, table));
}

namespace {

// A failed statement starts afresh on its next execution.
template <class Run>
void closingOnFailure(CKtdCommand& cmd, Run run) {
  try {
    run();
  } catch (...) {
    cmd.close();
    cmd.clearParams();
    throw;
  }
}

}  // namespace

template <class Rows>
void FmtDbAccessor::executeRows(FmtRowInsert<Rows>& insert, uint32_t count) {
  if (listRows_) {
    for (uint32_t first = 0; first < count; first += insert.kRowsPerInsert) {
      // The last portion may be smaller: with 10 rows per insert, a count of 25 runs as 10, 10 and
      // 5. The statement is picked by n, as its VALUES list must have exactly that many rows.
      uint32_t n = std::min(insert.kRowsPerInsert, count - first);
      auto& listed = insert.listed(n);
      // Copies the portion into the listed statement's own columns, since those are what it is
      // bound to; insert.rows is only the source here.
      fmtEachColumn(listed.rows, insert.rows,
                    [&](auto& to, auto& from, const char*) { to.copyRows(from, first, n); });
      // A listed statement keeps its binding: on failure it only runs again.
      guarded([&] { listed.cmd.execute(); });
    }
    return;
  }
  CKtdCommand& cmd = insert.arrayCmd;
  closingOnFailure(cmd, [&] {
    guarded([&] {
      // The columns are bound anew for each execution, because gathering rows may have moved their
      // buffers since the last one. Clearing first keeps the old bindings from staying beside the
      // new.
      cmd.clearParams();
      fmtEachColumn(insert.rows, insert.rows,
                    [&](auto& column, auto&, const char* name) { column.bind(cmd, name); });
      // The count must not exceed the rows gathered in each column, since the driver reads that
      // many from every bound buffer.
      cmd.setParamArraySize(count);
      cmd.execute();
    });
  });
}

// The row's buffers stay bound to the statement for the whole run: a
// failure only runs it again with the next table's values.
void FmtDbAccessor::insertNameRow(int32_t tableId, const FmtTableElement& table) {
  // Uses set on row 0, not push, to leave the bound buffers in place. It fills the same columns as
  // collectNameRow, so a column added to one belongs in the other too.
  FmtNameRow& row = run_->nameRow;
  row.id.set(0, tableId);
  row.name.set(0, wideToNarrow(table.name));
  row.owner.set(0, wideToNarrow(table.owner));
  row.cacheSize.set(0, table.cacheSize);
  row.pkIdx.set(0, int16_t(table.pkIdx));
  row.blobType.set(0, int16_t(table.blobType));
  row.blobLen.set(0, table.blobLen);
  row.comment.set(0, wideToNarrow(table.comment));
  row.flags.set(0,
                (table.structure ? kFmtNameStruct : 0) | (table.temporary ? kFmtNameTemporary : 0));
  guarded([&] { run_->insertName.execute(); });
}

// The rows are gathered in buffers shared by the whole run, so those of the previous table are
// cleared first. A table without fields runs no statement and gives an empty map.
std::map<std::u16string, int32_t> FmtDbAccessor::insertFields(int32_t tableId,
                                                              const FmtTableElement& table) {
  FmtFieldRows& rows = run_->fields.rows;
  fmtEachColumn(rows, rows, [](auto& column, auto&, const char*) { column.clear(); });
  std::map<std::u16string, int32_t> ids = collectFields(tableId, table, rows);
  if (!table.fields.empty()) executeRows(run_->fields, uint32_t(table.fields.size()));
  return ids;
}

// A field's offset is the sum of the sizes before it, so the order of table.fields matters: sizes
// 4, 10 and 2 give offsets 0, 4 and 14. Each pass pushes one value to every column, which keeps
// the columns equally long for array binding.
std::map<std::u16string, int32_t> FmtDbAccessor::collectFields(int32_t tableId,
                                                               const FmtTableElement& table,
                                                               FmtFieldRows& rows) {
  std::map<std::u16string, int32_t> ids;
  int64_t offset = 0;
  for (const FmtFieldElement& field : table.fields) {
    // The sum is kept in 64 bits so that it can be tested before the cast to 32. Only the start of
    // a field is tested: the last one may end beyond the limit.
    if (offset > INT32_MAX || offset < INT32_MIN)
      throw std::runtime_error(cp866Lit("Смещение поля не помещается в столбец T_OFFSET: ").data() +
                               std::to_string(offset));
    int32_t fieldId = nextFieldId_++;
    rows.id.push(fieldId);
    rows.fmtId.push(tableId);
    rows.name.push(wideToNarrow(field.name));
    rows.type.push(field.type);
    rows.size.push(field.size);
    rows.offset.push(int32_t(offset));
    rows.outLen.push(int16_t(field.outLen));
    rows.decPoint.push(int16_t(field.decPoint));
    rows.hidden.push(field.hidden ? 1 : 0);
    rows.comment.push(wideToNarrow(field.comment));
    offset += field.size;
    // If two fields share a name, emplace keeps the first id, and key segments refer to that
    // field.
    ids.emplace(field.name, fieldId);
  }
  return ids;
}

void FmtDbAccessor::insertKeys(int32_t tableId, const FmtTableElement& table,
                               const std::map<std::u16string, int32_t>& fieldIds) {
  FmtKeyRows& rows = run_->keys.rows;
  fmtEachColumn(rows, rows, [](auto& column, auto&, const char*) { column.clear(); });
  // The count is of segments, not keys. It is zero also when keys exist but none has a segment.
  const uint32_t count = collectKeys(tableId, table, fieldIds, rows);
  if (count == 0) return;
  executeRows(run_->keys, count);
}

// Writes one row per segment, with the key's own data repeated in each. A key of three segments
// gives segNum 0, 1 and 2, and the first two rows carry kFmtKeyNotLast.
uint32_t FmtDbAccessor::collectKeys(int32_t tableId, const FmtTableElement& table,
                                    const std::map<std::u16string, int32_t>& fieldIds,
                                    FmtKeyRows& rows) {
  uint32_t count = 0;
  for (const FmtKeyElement& key : table.keys) {
    for (size_t s = 0; s < key.segments.size(); ++s) {
      const FmtSegmentElement& segment = key.segments[s];
      // The name must match exactly, case included. A segment naming an unknown field throws
      // before any key row of this call is sent.
      auto found = fieldIds.find(segment.fieldName);
      if (found == fieldIds.end())
        throw std::runtime_error(cp866Lit("Id поля для ключа не найден").data());
      bool last = s + 1 == key.segments.size();
      rows.fmtId.push(tableId);
      rows.keyNum.push(key.keyNum);
      rows.segNum.push(int32_t(s));
      rows.fieldId.push(found->second);
      rows.flags.push(int16_t(keyBits(key) | segmentBits(segment) | (last ? 0 : kFmtKeyNotLast)));
      rows.type.push(segment.type);
      rows.nullValue.push(segment.nullValue);
      rows.isReal.push(segment.isReal ? 0 : 1);
      rows.comment.push(wideToNarrow(segment.comment));
      ++count;
    }
  }
  return count;
}

// The batch counterpart of insertNameRow: it appends a row, so that many tables can share one
// execution.
void FmtDbAccessor::collectNameRow(int32_t tableId, const FmtTableElement& table,
                                   FmtNameRow& rows) {
  rows.id.push(tableId);
  rows.name.push(wideToNarrow(table.name));
  rows.owner.push(wideToNarrow(table.owner));
  rows.cacheSize.push(table.cacheSize);
  rows.pkIdx.push(int16_t(table.pkIdx));
  rows.blobType.push(int16_t(table.blobType));
  rows.blobLen.push(table.blobLen);
  rows.comment.push(wideToNarrow(table.comment));
  rows.flags.push((table.structure ? kFmtNameStruct : 0) |
                  (table.temporary ? kFmtNameTemporary : 0));
}

// The rows of a batch of tables, gathered by insertBatch: one array-bound
// execution per statement for all of them.
void FmtDbAccessor::executeBatch(uint32_t tables, uint32_t fields, uint32_t keys) {
  // Old rows are deleted before the new ones go in, with the replaced ids as the array parameter
  // of all three deletes. If no table is replaced, the deletes are skipped.
  FmtValueColumn<int32_t>& ids = run_->replacedIds;
  if (ids.size() > 0)
    for (CKtdCommand* cmd : {&run_->deleteNames, &run_->deleteAllFields, &run_->deleteAllKeys})
      closingOnFailure(*cmd, [&] {
        guarded([&] {
          cmd->clearParams();
          ids.bind(*cmd, "");
          cmd->setParamArraySize(uint32_t(ids.size()));
          cmd->execute();
        });
      });
  executeRows(run_->names, tables);
  // A batch may hold tables without fields or keys, so these two statements run only when there
  // are rows for them.
  if (fields > 0) executeRows(run_->fields, fields);
  if (keys > 0) executeRows(run_->keys, keys);
}
