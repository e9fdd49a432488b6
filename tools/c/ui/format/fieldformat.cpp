/*
 * Turns pictures into library formatters and manages those attached to fields. fieldFormatter and
 * formatterFromPicture work out a format name and both create through makeFormatter;
 * formatterOfField picks the picture for a field when a panel is prepared or refreshed. The
 * attachment then owns the formatter, valToTextField formats with it, and release deletes it. A
 * formatter from formatterFromPicture belongs to the caller instead, who deletes it with
 * fmtLibDelete.
 */
#include "ui/format/fieldformat.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "ui/format/fmtlib.h"
#include "ui/format/fmttemplates.h"
#include "ui/format/ktformat.h"
#include "ui/format/picture.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"

namespace {

int alignmentOf(char letter) {
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'r':
      return 0;
    case 'l':
      return 1;
    case 'c':
      return 2;
    default:
      return -1;
  }
}

// A formatter of the name with the picture's alignment and edit switch;
// valueType -1 tells it no type.
void* makeFormatter(const std::string& name, const std::string& align, const char* picture,
                    int valueType) {
  if (name.empty()) return nullptr;
  void* formatter = fmtLibLoad(1);
  if (!formatter) return nullptr;
  fmtCall(formatter, kFmtSetName, reinterpret_cast<intptr_t>(name.c_str()));
  const intptr_t version = fmtCall(formatter, kFmtVersion);
  if (version >= 2 && valueType >= 0) fmtCall(formatter, kFmtSetType, valueType, -1);
  const int alignment = align.empty() ? -1 : alignmentOf(align[0]);
  if (alignment >= 0) fmtCall(formatter, kFmtAlign, alignment);
  // A known alignment means align is not empty, so align[1] is at worst the terminator. For r12
  // the alignment is 0 and the start number 12.
  if (version >= 6 && alignment >= 0 && std::isdigit(static_cast<unsigned char>(align[1])))
    fmtCall(formatter, kFmtStart, fmtCall(formatter, kFmtAlign, 255), std::atoi(align.c_str() + 1));
  if (version >= 6 && std::strstr(picture, "NoEdit")) fmtCall(formatter, kFmtEditable, 0);
  return formatter;
}

bool formatted(const PanelField& field) {
  const int kind = field.kind & kKindMask;
  return kind != 4 && kind != 8;
}

// A formatter from picture, keyed template or type template, the text
// used into picture.
void* formatterOfField(const PanelField* field, const char** picture) {
  *picture = nullptr;
  // The order is the priority. A candidate that yields no formatter does not end the search; the
  // next one is tried.
  const char* candidates[] = {field->picture, fieldFormatByKey(field), fieldFormatByType(field)};
  for (int i = 0; i < 3; ++i) {
    if (!candidates[i]) continue;
    void* formatter = fieldFormatter(candidates[i], field);
    if (!formatter) continue;
    if (i == 2 && fmtCall(formatter, kFmtVersion) >= 2) fmtCall(formatter, kFmtSetType, -1, 1);
    *picture = candidates[i];
    return formatter;
  }
  return nullptr;
}

void release(FieldAtt* att) {
  fmtLibDelete(att->formatter);
  // Cleared because fieldPrepareFormatters skips a field that still has a formatter, and
  // valToTextField would go on using the deleted one.
  att->formatter = nullptr;
}

}  // namespace

void* fieldFormatter(const char* picture, const PanelField* field) {
  if (!picture) return nullptr;
  std::string align;
  // Called for the alignment only; the name comes from pictureFieldFormatName, which also takes
  // the field's type, width and length.
  pictureFormatName(picture, &align);
  return makeFormatter(
      pictureFieldFormatName(picture, field->valueType, field->width, field->length), align,
      picture, field->valueType);
}

void* formatterFromPicture(const char* picture) {
  if (!picture) return nullptr;
  std::string align;
  const std::string name = pictureFormatName(picture, &align);
  return makeFormatter(name, align, picture, -1);
}

void fieldPrepareFormatters(Panel* panel) {
  // Must come first, since the loop passes over fields without an attachment.
  panelEnsureFieldAtt(panel);
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& field = panel->fields[i];
    // Set ahead of the skips below, so that fields of kinds 4 and 8 get it too; valToText needs it
    // to put thousands separators into these numbers.
    if ((field.valueType & kFtCodeMask) == FT_NUMERIC) field.state |= kStateType25;
    if (!field.att || field.att->formatter || !formatted(field)) continue;
    field.att->formatter = formatterOfField(&field, &field.att->picture);
  }
}

void fieldReleaseFormatters(Panel* panel) {
  for (int i = 0; i < panel->fieldCount; ++i)
    if (panel->fields[i].att) release(panel->fields[i].att);
}

void fieldResetFormatter(Panel*, PanelField* field) {
  if (!field->att) return;
  release(field->att);
  // release leaves the recorded picture in place, so it can be read here. If no formatter comes of
  // it, the picture is dropped and a later reset makes none either.
  field->att->formatter = fieldFormatter(field->att->picture, field);
  if (!field->att->formatter) field->att->picture = nullptr;
}

void fieldRefreshFormatters(Panel* panel) {
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& field = panel->fields[i];
    void* formatter = field.att ? field.att->formatter : nullptr;
    if (!formatter || fmtCall(formatter, kFmtVersion) < 2 ||
        fmtCall(formatter, kFmtType) == field.valueType || !fieldPictureIsDefault(&field))
      continue;
    release(field.att);
    // Searches all candidates again rather than reusing the recorded picture, because the format
    // name depends on the value type that has just changed.
    field.att->formatter = formatterOfField(&field, &field.att->picture);
  }
}

bool fieldPictureIsDefault(const PanelField* field) {
  const char* picture = field->picture ? field->picture : fieldFormatByKey(field);
  // Tests for a prefix, so FMT_DEFAULT_X would match too. The type template is not consulted: a
  // field with neither picture nor keyed template answers false, and fieldRefreshFormatters leaves
  // its formatter alone.
  return picture && pictureFormatName(picture, nullptr).rfind("FMT_DEFAULT", 0) == 0;
}

const char* fieldPictureText(const PanelField* field) {
  const char* candidates[] = {field->picture, fieldFormatByKey(field), fieldFormatByType(field)};
  for (const char* picture : candidates) {
    // The formatter is made only as a trial and deleted at once; the answer is the candidate
    // pointer itself, not a copy.
    void* formatter = picture ? formatterFromPicture(picture) : nullptr;
    if (!formatter) continue;
    fmtLibDelete(formatter);
    return picture;
  }
  return nullptr;
}
