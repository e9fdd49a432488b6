// The three built-in descriptions of the dictionary's own records.
#include "btrv/dict/dict.h"
#include "btrv/dict/dictrec.h"
#include "money/cp866lit.h"

namespace {

// Describes the dictionary's own 87-byte records with static tables, in the same DictStruct form
// as descriptions built from a dictionary file. dictBuiltinStruct picks a table by the letter in
// byte 4 of a record, and dictIsBuiltin recognises the static entries by address, so that they can
// be told from descriptions that may be freed. The offsets are written by hand and must follow the
// record layout.
#define RU(text) cp866Stored<cp866Lit(text)>.data()

// A field of a built-in description: a STRING's point is its size.
constexpr DictField field(const char* name, uint16_t type, uint16_t size, uint16_t offset,
                          uint16_t width, const char* comment) {
  // The cast is needed because the conditional yields an int, which braces refuse to narrow to
  // uint16_t. The closing 0 leaves the field visible.
  return {name,
          comment,
          type,
          size,
          offset,
          width,
          static_cast<uint16_t>(type == kDictTypeString ? size : 0),
          0};
}

// Each offset is the previous offset plus its size: Name at 5 with 13 bytes puts Owner at 18. The
// last field ends at byte 81, so bytes 81 to 86 are not described. A STRING is one wider in size
// than in width, which leaves room for the terminator. FS_Reserve occurs twice, so a name alone
// does not identify a field.
DictField fileFields[] = {
    field("Code_File", kDictTypeLong, 4, 0, 10, RU("Код файла")),
    field("Group", kDictTypeChar, 1, 4, 1, RU("Группа")),
    field("Name", kDictTypeString, 13, 5, 12, RU("Название")),
    field("Owner", kDictTypeString, 9, 18, 8, RU("Владелец")),
    field("TypeOwner", kDictTypeInt, 2, 27, 4, RU("Тип владелеца")),
    field("Contents", kDictTypeString, 33, 29, 32, RU("Содержание")),
    field("FS_RecLen", kDictTypeInt, 2, 62, 5, RU("Спецификация: длина записи")),
    field("FS_PageSize", kDictTypeInt, 2, 64, 5, RU("Спецификация: размер страницы")),
    field("FS_Reserve", kDictTypeUchar, 6, 66, 3, RU("Спецификация: резерв")),
    field("FS_Flags", kDictTypeInt, 2, 72, 5, RU("Спецификация: флаги")),
    field("FS_Reserve", kDictTypeUchar, 4, 74, 3, RU("Спецификация: резерв")),
    field("MaxVarLen", kDictTypeInt, 2, 78, 5, RU("Максимальная длина переменной части")),
    field("UseBLOB", kDictTypeChar, 1, 80, 1, RU("BLOB флаг")),
};

// ViewImport shares ViewExport's place: bytes 85 and 86 are described by
// nothing.
DictField fieldFields[] = {
    field("Code_Field", kDictTypeLong, 4, 0, 10, RU("Код поля")),
    field("Group", kDictTypeChar, 1, 4, 1, RU("Группа")),
    field("Code_File", kDictTypeLong, 4, 5, 10, RU("Код файла")),
    field("Number", kDictTypeInt, 2, 9, 5, RU("Номер поля")),
    field("Name", kDictTypeString, 24, 11, 23, RU("Название")),
    field("FldType", kDictTypeUchar, 1, 35, 3, RU("Тип значения")),
    field("FldPoint", kDictTypeInt, 2, 36, 4, RU("Позиция точки")),
    field("FldWidth", kDictTypeInt, 2, 38, 4, RU("Ширина поля")),
    field("FldSize", kDictTypeInt, 2, 40, 4, RU("Размер поля")),
    field("Contents", kDictTypeString, 37, 42, 36, RU("Содержание")),
    field("ViewScrol", kDictTypeString, 2, 79, 1, RU("Показ в скролинге")),
    field("ViewPanel", kDictTypeString, 2, 81, 1, RU("Показ в панели")),
    field("ViewExport", kDictTypeInt, 2, 83, 4, RU("Номер для экспорта")),
    field("ViewImport", kDictTypeInt, 2, 83, 4, RU("Номер для импорта")),
};

// Also without gaps, up to byte 56; the remaining 31 bytes of the record are not described.
// KS_Reserve stands for three separate ranges, at 39, 45 and 51.
DictField keyFields[] = {
    field("Code_Key", kDictTypeLong, 4, 0, 10, RU("Код ключа")),
    field("Group", kDictTypeChar, 1, 4, 1, RU("Группа")),
    field("Code_File", kDictTypeLong, 4, 5, 10, RU("Код файла")),
    field("Number", kDictTypeInt, 2, 9, 5, RU("Номер ключа")),
    field("Code_Field", kDictTypeLong, 4, 11, 10, RU("Код поля")),
    field("FldOffset", kDictTypeInt, 2, 15, 4, RU("Смещение в записи")),
    field("Contents", kDictTypeString, 22, 17, 21, RU("Содержание")),
    field("KS_Reserve", kDictTypeUchar, 2, 39, 3, RU("Спецификация: резерв")),
    field("KS_Size", kDictTypeInt, 2, 41, 5, RU("Спецификация: размер ключа")),
    field("KS_Flags", kDictTypeInt, 2, 43, 5, RU("Спецификация: флаги")),
    field("KS_Reserve", kDictTypeUchar, 4, 45, 3, RU("Спецификация: резерв")),
    field("KS_Type", kDictTypeUchar, 1, 49, 3, RU("Спецификация: тип")),
    field("KS_NullValue", kDictTypeUchar, 1, 50, 3, RU("Спецификация: NullValue")),
    field("KS_Reserve", kDictTypeUchar, 4, 51, 3, RU("Спецификация: резерв")),
    field("PrimaryKey", kDictTypeUchar, 1, 55, 3, RU("Первичный ключ")),
};

// N comes from the array, so the field count follows the table when a row is added: fileFields
// gives 13. Only the array's address is kept, so the array must live as long as the description.
// The fixed length is that of the whole record and not the sum of the field sizes, which is 81 for
// fileFields.
template <size_t N>
DictStruct builtin(const char* name, const char* comment, DictField (&fields)[N]) {
  return {name, "",     comment, 0, 0, 0, kDictRecordLen, 0, "", static_cast<uint16_t>(N),
          0,    fields, nullptr, 0};
}

// dictBuiltinStruct picks entries by position, so a change of order here needs the same change
// there.
DictStruct builtins[] = {
    builtin("bfile.def", RU("Описание файлов"), fileFields),
    builtin("bfield.def", RU("Описание полей"), fieldFields),
    builtin("bkey.def", RU("Описание ключей"), keyFields),
};

}  // namespace

const DictStruct* dictBuiltinStruct(const void* record, uint32_t length) {
  // The exact length also guarantees that byte 4, the Group field in all three layouts, lies
  // inside the record.
  if (!record || length != kDictRecordLen) return nullptr;
  switch (static_cast<const char*>(record)[4]) {
    case kDictFileLetter:
      return &builtins[0];
    case kDictFieldLetter:
      return &builtins[1];
    case kDictKeyLetter:
      return &builtins[2];
    default:
      return nullptr;
  }
}

bool dictIsBuiltin(const DictStruct* desc) {
  // Compares addresses and not contents: a copy of a built-in description is not recognised, and
  // null gives false.
  for (const DictStruct& b : builtins)
    if (&b == desc) return true;
  return false;
}
