// The records of a panel, the console form of the runtime: a framed
// rectangle with labels (static texts and boxes), fields, an optional menu
// line and keyed frame captions.
//
// One panel is one zero-filled block: the header, an optional extra area
// (a list keeps its own record there), the extension, the field array, the
// label array.  Texts a caller passes (title, status text, values, label
// texts, hints) are borrowed: the panel never copies or frees them, except
// the attachment texts marked owned.  A link that is not below the field
// count means no field.  Layouts are native; nothing stores them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lists/ringlist.h"
#include "ui/panel/panelbits.h"

struct Panel;
typedef int (*PanelProc)(Panel* panel, int code);

// The run-time record of one field (in one block per panel, field order).
struct FieldAtt {
  void* formatter;         // of the field's picture
  const char* picture;     // the picture text the formatter was made from
  void* editor;            // the editor window of a multi-line field
  const char* listSource;  // tree-list source text
  void* highlight;         // quick-filter condition drawn in the hot-key colour
  char* editText;          // the text being edited
  const char* resText;     // a text from the resource
  char* hint;              // owned: overrides the field's hint
  char* second;            // owned: overrides the field's second text
};

struct PanelField {
  uint8_t kind;       // low 4 bits the kind; kKindSkip, kKindHidden
  uint32_t color;     // colour word (panelbits.h)
  uint8_t valueType;  // dictionary field type; 0x80 added: computation form
  void* value;        // borrowed value buffer
  int32_t length;     // its size in bytes
  int16_t x, y;       // relative to the panel's x1, y1
  int16_t width, height;
  int16_t linkPrev, linkNext, linkUp, linkDown;
  uint32_t helpId;
  uint32_t state;  // kState bits
  const char* hint;
  const char* picture;
  uint16_t resourceWord;
  int16_t columnStart;
  FieldAtt* att;
  const char* secondText;
  uint32_t user[2];
};

// A text label, or a box when marker is kLabelBoxMarker.
inline constexpr uint16_t kLabelBoxMarker = 255;
struct PanelLabel {
  uint32_t attr;  // colour word; bits 16-17 the alignment of a text
  const char* text;
  int16_t x, y;
  uint8_t boxX, boxY, boxWidth, boxHeight;
  uint16_t marker;
  int16_t frame;        // box frame kind; 0 fills only
  int16_t shownLength;  // > 0: a text drawn cut to this many characters
};

// A keyed frame caption (in the extension's caption list).
struct FrameCaption {
  RingLink link;
  int32_t key;  // also the position
  int32_t width;
  uint8_t shown;
  uint32_t right;
  char* text;  // owned copy
};

inline constexpr std::size_t kHelpTopicSize = 255;

struct PanelExt {
  uint32_t unused;
  RingList captions;
  uint8_t* modeSnapshot;  // a mode word, then one kind byte per field
  FieldAtt* atts;
  uint8_t separate;  // allocated on its own: closing frees it
  RingList menuResources;
  uint8_t stateFlag;
  char helpTopic[kHelpTopicSize];
  uint8_t spare[4];
};

struct Panel {
  uint32_t flags;  // low byte the colour set, second byte the frame kind
  PanelField* fields;
  uint8_t fieldCount;
  PanelLabel* labels;
  uint8_t labelCount;
  int16_t x1, y1, x2, y2;  // inclusive, frame included
  PanelProc proc;
  uint32_t helpId;
  intptr_t userData;
  uint8_t initialField;  // kNoField: the first selectable
  const char* statusText;
  const char* title;
  PanelField* currentField;
  void* savedScreen;
  uint32_t globalKeysOff;
  uint32_t style;
  const char* extraText;
  uint8_t requestedField;  // kNoField: none
  uint8_t firstSelectable;
  uint8_t lastSelectable;
  void* menuItems;
  uint32_t menuItemCount;
  void* loadedMenu;         // owned
  void* miscItems;          // owned
  void* extraCommandItems;  // owned
  uint8_t extraCommandCount;
  Panel* menuBar;      // owned while the run loop runs
  char* resourceName;  // at most 9 characters; "$MENU$" is special
  PanelExt* ext;
  char* resourceFile;  // at most 255 characters
  uint32_t holderFlags;
  // The block as panelNew made it: what the arrays hold room for, the
  // extra area's size and the whole block's.
  uint8_t fieldCapacity;
  uint8_t labelCapacity;
  uint32_t extraSize;
  std::size_t blockSize;
};

// The extra area behind the header.
inline void* panelExtra(Panel* panel) { return panel + 1; }
