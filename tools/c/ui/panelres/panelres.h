// Panels and list panels built from the resource library's panel records
// (kind 8 panels, kind 9 list panels, content versions 0-2).
//
// panelLoadResource (lib, name): the panel read by panelResourceReader, or
// null after resLibError's report.  The panel is one block: its extra area
// holds the text area (sized by the body's header), a 10-byte name buffer
// (the resource name, at most 9 characters) and a 256-byte path buffer (the
// library's file, at most 255 characters); resourceName and resourceFile
// point there.  The initial field becomes kNoField, and the links are
// computed from the positions (and kStyleFixedLinks set) unless the style
// already had that bit.  scrollLoadResource: the same for kind 9 with the
// list area (panelNewExtra) in front of the text area and no links
// computed.
//
// The readers answer 0 or kResRead: the header cannot be read or holds an
// upside-down rectangle (x2 below x1 or y2 below y1), memory runs
// out, a text does not fit the text area, a count reaches beyond the record
// or the record ends early; the partial panel is then freed.  Every read is
// bounded by the record's data size.
//
// resReadPanelItems reads the status text, the extra text (version 1 and
// later), the title, the box labels, the text labels and the fields into a
// panel built for the header's counts; it creates the field attachments
// when there are none and gives each field's attachment the value text and
// copies of the hint and the second text.  Nonzero on a read error.
#pragma once

#include <cstdint>

#include "res/reslib.h"
#include "ui/panel/panel.h"

inline constexpr int kResKindPanel = 8;
inline constexpr int kResKindList = 9;

// Style bit of a body's header: the value texts of all fields are read.
inline constexpr uint32_t kResStyleAllValues = 0x100000;

#pragma pack(push, 1)
// The body's header; version 0 stores 21 bytes, 1 stores 25, 2 and later 33.
struct PanelResHeader {
  uint16_t flags;
  uint8_t fieldCount;
  uint8_t labelCount;
  uint8_t boxCount;
  uint8_t textLabelCount;
  int8_t x1, y1, x2, y2;
  int16_t helpId;
  uint8_t initialField;
  int16_t listRows;
  int8_t rowX, rowY, rowWidth, rowHeight;
  int16_t textSize;
  uint32_t style;
  uint8_t unused[8];
};
#pragma pack(pop)
static_assert(sizeof(PanelResHeader) == 33);

// What a body is read from: the library's file at the record's data, at
// most left bytes more, and the text area being filled.
struct ResBody {
  ResLib* lib;
  int64_t left;
  char* cursor;
  char* end;
};

// Reads (or with skip passes over) one text of length bytes, its zero
// byte counted; text gets its place in the text area (null for length 0
// or a skipped text).  Nonzero on a short read or a text beyond the area.
int resReadText(ResBody* body, int length, const char** text, bool skip);
// Reads n bytes of the record; nonzero on a short read.
int resReadBytes(ResBody* body, void* out, int64_t n);

int resReadPanelItems(ResBody* body, Panel* panel, const PanelResHeader& header, int contentVersion,
                      bool readValueTexts);

int panelResourceReader(ResLib* lib, void* out);
int scrollResourceReader(ResLib* lib, void* out);
// A list body whose panel has listArea bytes (at least the scroll
// extension) in front of its text area, for owners that extend a list.
int listResourceReader(ResLib* lib, void* out, uint32_t listArea);
// The panel of a record of that kind read by reader, as panelLoadResource
// finishes it.
Panel* panelLoadResourceKind(ResLib* lib, const char* name, int kind, ResReader reader);
Panel* panelLoadResource(ResLib* lib, const char* name);
Panel* scrollLoadResource(ResLib* lib, const char* name);
