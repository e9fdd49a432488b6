/*
 * Reads what follows the header of a panel record and fills a panel with it: the panel's texts,
 * boxes, text labels and fields, in stored order. Every read or skip is charged to the record's
 * remaining bytes, and resReadText also keeps within the panel's text area. A failed step returns
 * nonzero at once and leaves the panel partly filled for the caller to free. Attachments are
 * filled last, when all fields are in place.
 */
#include <unistd.h>

#include <cstring>

#include "res/resinternal.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/panel/paneltext.h"
#include "ui/panelres/panelres.h"

int resReadBytes(ResBody* body, void* out, int64_t n) {
  // Testing before the read keeps a wrong length from running past the record; left changes only
  // after a full read.
  if (n < 0 || n > body->left) return kResRead;
  if (!resReadNext(body->lib->fd, out, static_cast<size_t>(n))) return kResRead;
  body->left -= n;
  return 0;
}

namespace {

int skipBytes(ResBody* body, int64_t n) {
  if (n < 0 || n > body->left) return kResRead;
  // Only the file position moves: a skipped text takes no room in the text area but still counts
  // against the record.
  if (::lseek(body->lib->fd, n, SEEK_CUR) < 0) return kResRead;
  body->left -= n;
  return 0;
}

int readU8(ResBody* body, uint8_t* out) { return resReadBytes(body, out, 1); }

#pragma pack(push, 1)
// The records are read straight into these structs, so packing and member order must match the
// stored bytes.
struct BoxRecord {
  uint16_t attr;
  int8_t x, y, width, height, frame;
};
struct TextLabelRecord {
  uint16_t attr;
  int8_t x, y;
  uint8_t skip;
  uint8_t length;
};
// Version 0 stores the first 18 bytes, 1 the first 26, 2 and later all 27.
struct FieldRecord {
  uint8_t kind;
  uint16_t color;
  uint8_t valueType;
  int16_t length;
  int8_t x, y, width, height;
  uint8_t linkPrev, linkNext, linkUp, linkDown;
  int16_t helpId;
  uint8_t noValue;
  // The 18 bytes of version 0 end here, and the 26 of version 1 end with resourceWord. readField
  // zeroes the record first, so lengths an older version lacks are 0 and their texts null.
  uint8_t valueLength;
  uint8_t hintLength;
  uint8_t pictureLength;
  uint32_t state;
  uint16_t resourceWord;
  uint8_t secondLength;
};
#pragma pack(pop)
static_assert(sizeof(BoxRecord) == 7 && sizeof(TextLabelRecord) == 6 && sizeof(FieldRecord) == 27);

int fieldRecordSize(int contentVersion) {
  return contentVersion == 0 ? 18 : contentVersion == 1 ? 26 : 27;
}

// A text of the body: its length byte, then its bytes.
int readCountedText(ResBody* body, const char** text) {
  uint8_t length = 0;
  if (int rc = readU8(body, &length)) return rc;
  return resReadText(body, length, text, false);
}

int readBoxes(ResBody* body, Panel* panel, int count) {
  for (int i = 0; i < count; ++i) {
    BoxRecord box{};
    if (int rc = resReadBytes(body, &box, sizeof box)) return rc;
    // Boxes and text labels share the header's labelCount as their capacity; a record that holds
    // more is refused.
    if (!panelAddLabelBox(panel, box.attr, box.x, box.y, box.width, box.height, box.frame))
      return kResRead;
  }
  return 0;
}

int readTextLabels(ResBody* body, Panel* panel, int count) {
  for (int i = 0; i < count; ++i) {
    TextLabelRecord label{};
    if (int rc = resReadBytes(body, &label, sizeof label)) return rc;
    // For a skipped text this pointer is left as it is, so the label points to where the next text
    // will be stored.
    const char* text = body->cursor;
    if (int rc = resReadText(body, label.length, label.skip ? nullptr : &text, label.skip != 0))
      return rc;
    // A label without text takes no slot, so the labels after it get lower indexes.
    if (label.length == 0) continue;
    if (!panelAddLabel(panel, label.attr, text, label.x, label.y)) return kResRead;
  }
  return 0;
}

// The texts behind a field's record: value, hint, picture, second text.
struct FieldTexts {
  const char* value = nullptr;
  const char* hint = nullptr;
  const char* picture = nullptr;
  const char* second = nullptr;
};

int readField(ResBody* body, Panel* panel, int contentVersion, bool readValueTexts,
              FieldTexts* texts) {
  FieldRecord r{};
  if (int rc = resReadBytes(body, &r, fieldRecordSize(contentVersion))) return rc;
  // With noValue set, the value text is read only on request and then reaches just the attachment;
  // the field's own value stays null.
  const bool wantValue = r.noValue == 0 || readValueTexts;
  // An unwanted value still has to be passed over, because the hint follows directly behind it.
  if (int rc = resReadText(body, r.valueLength, &texts->value, !wantValue)) return rc;
  int rc = resReadText(body, r.hintLength, &texts->hint, false);
  if (rc == 0) rc = resReadText(body, r.pictureLength, &texts->picture, false);
  if (rc == 0) rc = resReadText(body, r.secondLength, &texts->second, false);
  if (rc != 0) return rc;
  void* value = r.noValue == 0 ? const_cast<char*>(texts->value) : nullptr;
  // The cast of helpId prevents sign extension: -1 arrives as 0xFFFF, not 0xFFFFFFFF.
  PanelField* field = panelAddField(panel, r.kind, r.color, r.valueType, value, r.length, r.x, r.y,
                                    r.width, r.height, r.linkPrev, r.linkNext, r.linkUp, r.linkDown,
                                    static_cast<uint16_t>(r.helpId));
  if (!field) return kResRead;
  // Must come after panelAddField, which sets state to 0.
  field->state = r.state;
  field->resourceWord = r.resourceWord;
  field->hint = texts->hint;
  field->picture = texts->picture;
  field->secondText = texts->second;
  return 0;
}

}  // namespace

int resReadText(ResBody* body, int length, const char** text, bool skip) {
  if (text) *text = nullptr;
  if (length <= 0) return 0;
  if (skip) return skipBytes(body, length);
  // The length includes the zero byte, so a text of 3 characters needs 4 bytes of the area.
  if (length > body->end - body->cursor) return kResRead;
  if (int rc = resReadBytes(body, body->cursor, length)) return rc;
  // A text is stored with its zero byte; one stored without it still ends
  // inside its own bytes.
  body->cursor[length - 1] = '\0';
  if (text) *text = body->cursor;
  body->cursor += length;
  return 0;
}

int resReadPanelItems(ResBody* body, Panel* panel, const PanelResHeader& header, int contentVersion,
                      bool readValueTexts) {
  panel->globalKeysOff = 0;
  panel->extraText = nullptr;
  if (int rc = readCountedText(body, &panel->statusText)) return rc;
  if (contentVersion >= 1)
    if (int rc = readCountedText(body, &panel->extraText)) return rc;
  if (int rc = readCountedText(body, &panel->title)) return rc;
  if (int rc = readBoxes(body, panel, header.boxCount)) return rc;
  if (int rc = readTextLabels(body, panel, header.textLabelCount)) return rc;
  // fieldCount is a single byte, so 255 entries always suffice. The value texts wait here until
  // the attachments exist.
  FieldTexts texts[255];
  for (int i = 0; i < header.fieldCount; ++i)
    if (int rc = readField(body, panel, contentVersion, readValueTexts, &texts[i])) return rc;
  if (!panel->ext || panel->fieldCount == 0) return 0;
  if (!panel->ext->atts) panelAllocFieldAtt(panel, panel->fieldCount);
  // A failed allocation shows only as atts still being null.
  if (!panel->ext->atts) return kResRead;
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField* field = &panel->fields[i];
    // resText points into the panel's text area, while hint and second must be heap copies because
    // replacing them frees the old string.
    field->att->resText = texts[i].value;
    // The null test comes first because panelFieldSetAttText answers false for a null text, which
    // would count as a failure here.
    if (texts[i].hint && !panelFieldSetAttText(field, texts[i].hint)) return kResRead;
    if (texts[i].second && !panelFieldSetAttText2(field, texts[i].second)) return kResRead;
  }
  return 0;
}
