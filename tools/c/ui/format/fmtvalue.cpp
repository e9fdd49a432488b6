/*
 * Passes a value to a formatter in the form its type calls for, as a text or as a typed record,
 * and reports which of the two it was.
 */
#include "ui/format/fmtvalue.h"

#include "core/fieldtype.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"

bool fmtTakeValue(void* formatter, const void* value, int dec, int type) {
  if (!formatter || !value) return false;
  switch (type & kFtCodeMask) {
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      fmtCall(formatter, kFmtSetText, reinterpret_cast<intptr_t>(value));
      return true;
    case FT_CHR: {
      // A single character has no terminator of its own, so it is put into a two-byte text that
      // lives until the call has returned.
      const char text[2] = {*static_cast<const char*>(value), '\0'};
      fmtCall(formatter, kFmtSetText, reinterpret_cast<intptr_t>(text));
      return true;
    }
    default: {
      // The record carries the type unmasked, although the switch looks at the masked code, and
      // dec narrowed to 16 bits.
      const KtFormatValue record{type, value, static_cast<int16_t>(dec)};
      fmtCall(formatter, kFmtSetValue, reinterpret_cast<intptr_t>(&record));
      return false;
    }
  }
}

void fieldFormatterTakeValue(const PanelField* field) {
  if (field->att)
    fmtTakeValue(field->att->formatter, field->value, field->length, field->valueType);
}
