#include "ui/format/fmtvalue.h"

#include "core/fieldtype.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"

void fieldFormatterTakeValue(const PanelField* field) {
  void* formatter = field->att ? field->att->formatter : nullptr;
  if (!formatter || !field->value) return;
  switch (field->valueType & 0x7F) {
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      fmtCall(formatter, kFmtSetText, reinterpret_cast<intptr_t>(field->value));
      return;
    case FT_CHR: {
      const char text[2] = {*static_cast<const char*>(field->value), '\0'};
      fmtCall(formatter, kFmtSetText, reinterpret_cast<intptr_t>(text));
      return;
    }
    default: {
      const KtFormatValue record{field->valueType, field->value,
                                 static_cast<int16_t>(field->length)};
      fmtCall(formatter, kFmtSetValue, reinterpret_cast<intptr_t>(&record));
    }
  }
}
