// FmtDbAccessor: the rows of one table, its FMT_NAMES row alone and its
// FMT_FIELDS and FMT_KEYS rows with array-bound parameters, one execution
// per statement.
#include <cstring>

#include "fmtdbaccessor.h"
#include "fmtrowarrays.h"
#include "fmttext.h"
#include "money/cp866lit.h"

namespace {

constexpr int32_t kNameSlot = 128;
constexpr int32_t kCommentSlot = 129;

struct FieldRows {
  FmtValueColumn<int32_t> id, fmtId, type, size, offset;
  FmtTextColumn name{kNameSlot}, comment{kCommentSlot};
  FmtValueColumn<int16_t> outLen, decPoint;
  FmtValueColumn<char> hidden;
};

struct KeyRows {
  FmtValueColumn<int32_t> fmtId, keyNum, segNum, fieldId, type, nullValue;
  FmtValueColumn<int16_t> flags, isReal;
  FmtTextColumn comment{kCommentSlot};
};

int32_t keyBits(const FmtKeyElement& key) {
  return (key.duplicates ? kFmtKeyDuplicates : 0) | (key.modifiable ? kFmtKeyModifiable : 0) |
         (key.binary ? kFmtKeyBinary : 0) | (key.nullVal ? kFmtKeyNullVal : 0) |
         (key.supplement ? kFmtKeySupplement : 0) | (key.extended ? kFmtKeyExtended : 0) |
         (key.manual ? kFmtKeyManual : 0);
}

int32_t segmentBits(const FmtSegmentElement& segment) {
  return (segment.alternate ? kFmtSegAlternate : 0) | (segment.descending ? kFmtSegDescending : 0) |
         (segment.local ? kFmtSegLocal : 0);
}

}  // namespace

void FmtTextColumn::push(const std::string& text) {
  if (text.size() >= size_t(width_))
    throw std::runtime_error(cp866Lit("Текст длиннее ").data() + std::to_string(width_ - 1) +
                             cp866Lit(" байт: ").data() + text);
  size_t at = slots_.size();
  slots_.resize(at + size_t(width_), '\0');
  std::memcpy(slots_.data() + at, text.data(), text.size());
  lengths_.push_back(width_);
}

void FmtDbAccessor::insertTable(int32_t tableId, const FmtTableElement& table) {
  rowsCmd_.setConnection(con_.get());
  nameCmd_.setConnection(con_.get());
  insertNameRow(tableId, table);
  insertKeys(tableId, table, insertFields(tableId, table));
}

void FmtDbAccessor::executeRows(CKtdCommand& cmd, const char* sql, uint32_t rows) {
  try {
    guarded([&] {
      cmd.setCmdText(sql);
      cmd.setParamArraySize(rows);
      cmd.execute();
    });
  } catch (...) {
    cmd.close();
    cmd.clearParams();
    throw;
  }
  cmd.close();
  cmd.clearParams();
}

void FmtDbAccessor::insertNameRow(int32_t tableId, const FmtTableElement& table) {
  std::string name = wideToNarrow(table.name);
  std::string owner = wideToNarrow(table.owner);
  std::string comment = wideToNarrow(table.comment);
  FmtValueColumn<int32_t> id, cacheSize, blobLen, flags;
  FmtValueColumn<int16_t> pkIdx, blobType;
  id.push(tableId);
  cacheSize.push(table.cacheSize);
  pkIdx.push(int16_t(table.pkIdx));
  blobType.push(int16_t(table.blobType));
  blobLen.push(table.blobLen);
  flags.push((table.structure ? kFmtNameStruct : 0) | (table.temporary ? kFmtNameTemporary : 0));
  int32_t nameLength = int32_t(name.size()), ownerLength = int32_t(owner.size()),
          commentLength = int32_t(comment.size());
  id.bind(nameCmd_, "t_id");
  nameCmd_.addParam("t_name", KTDLPSTR, name.data(), &nameLength, nameLength);
  nameCmd_.addParam("t_owner", KTDLPSTR, owner.data(), &ownerLength, ownerLength);
  cacheSize.bind(nameCmd_, "t_cachesize");
  pkIdx.bind(nameCmd_, "t_pkidx");
  blobType.bind(nameCmd_, "t_blobtype");
  blobLen.bind(nameCmd_, "t_bloblen");
  nameCmd_.addParam("t_comment", KTDLPSTR, comment.data(), &commentLength, commentLength);
  flags.bind(nameCmd_, "t_flags");
  executeRows(nameCmd_,
              "INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
              "T_BLOBLEN, T_COMMENT, T_FLAGS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              1);
}

std::map<std::u16string, int32_t> FmtDbAccessor::insertFields(int32_t tableId,
                                                              const FmtTableElement& table) {
  std::map<std::u16string, int32_t> ids;
  if (table.fields.empty()) return ids;
  FieldRows rows;
  int64_t offset = 0;
  for (const FmtFieldElement& field : table.fields) {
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
    ids.emplace(field.name, fieldId);
  }
  rows.id.bind(rowsCmd_, "t_id");
  rows.fmtId.bind(rowsCmd_, "t_fmtid");
  rows.name.bind(rowsCmd_, "t_name");
  rows.type.bind(rowsCmd_, "t_type");
  rows.size.bind(rowsCmd_, "t_size");
  rows.offset.bind(rowsCmd_, "t_offset");
  rows.outLen.bind(rowsCmd_, "t_outlen");
  rows.decPoint.bind(rowsCmd_, "t_decpoint");
  rows.hidden.bind(rowsCmd_, "t_hidden");
  rows.comment.bind(rowsCmd_, "t_comment");
  executeRows(rowsCmd_,
              "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, t_offset, t_outlen, "
              "t_decpoint, t_hidden, t_comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              uint32_t(table.fields.size()));
  return ids;
}

void FmtDbAccessor::insertKeys(int32_t tableId, const FmtTableElement& table,
                               const std::map<std::u16string, int32_t>& fieldIds) {
  KeyRows rows;
  uint32_t count = 0;
  for (const FmtKeyElement& key : table.keys) {
    for (size_t s = 0; s < key.segments.size(); ++s) {
      const FmtSegmentElement& segment = key.segments[s];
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
  if (count == 0) return;
  rows.fmtId.bind(rowsCmd_, "t_fmtid");
  rows.keyNum.bind(rowsCmd_, "t_keynum");
  rows.segNum.bind(rowsCmd_, "t_segnum");
  rows.fieldId.bind(rowsCmd_, "t_fmtfldid");
  rows.flags.bind(rowsCmd_, "t_flags");
  rows.type.bind(rowsCmd_, "t_type");
  rows.nullValue.bind(rowsCmd_, "t_nullval");
  rows.isReal.bind(rowsCmd_, "t_isreal");
  rows.comment.bind(rowsCmd_, "t_comment");
  executeRows(rowsCmd_,
              "INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, T_FLAGS, T_TYPE, "
              "T_NULLVAL, T_ISREAL, T_COMMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              count);
}
