// The interface of the outside formatting library ("ktformat.dll", loaded
// as libktformat.so): a formatter is an object whose first word points to
// its function table; every entry takes the formatter and two arguments
// and answers a number.  The library exports KTCreateFormatC and
// KTDeleteFormatC, and may export KTSetBtrDecimal (the packed-decimal mode).
#pragma once

#include <cstdint>

typedef intptr_t (*KtFormatSlot)(void* formatter, intptr_t a, intptr_t b);

struct KtFormatObject {
  const KtFormatSlot* slots;
};

// A value handed to a formatter (kFmtSetValue) or asked of it
// (kFmtGetValue; for a text, type 7 and the buffer's size as dec).
struct KtFormatValue {
  int32_t type;       // the value type
  const void* value;  // the value buffer
  int16_t dec;        // the field's length word
};

// The entries the console uses, by position.
enum KtFormatSlotIndex {
  kFmtSetName = 0,     // a: the format name (const char*)
  kFmtSetText = 1,     // a: the text of a text value (const char*)
  kFmtSetValue = 2,    // a: the value of another type (const KtFormatValue*)
  kFmtFormat = 3,      // makes the text of the value held
  kFmtGetText = 4,     // the text made (const char*)
  kFmtTextLength = 5,  // the length of the text held
  kFmtGetValue = 6,    // a: where the value goes (const KtFormatValue*)
  kFmtSetFill = 22,    // a: the fill character
  kFmtOwned = 27,      // 1 for a formatter of this library
  kFmtInit = 29,       // a: 1 after creation
  kFmtVersion = 30,    // the library version of the formatter
  kFmtAlign = 31,      // a: 0 right, 1 left, 2 centred, 255 queries
  kFmtSetType = 32,    // a: the value type, b: -1; (-1, 1) after a type template
  kFmtType = 33,       // the value type
  kFmtStart = 39,      // a: the alignment, b: the start position; a 255 queries
  kFmtEditable = 40,   // a: 0 read-only, 255 queries
  // Editing the text held, at the formatter's own cursor:
  kFmtEditInsert = 41,    // a: 1 insert, 0 overwrite
  kFmtEditStart = 42,     // starts editing the text held
  kFmtEditMove = 43,      // a: 0 home, 1 left, 2 right, 3 end
  kFmtEditDelete = 44,    // a: 0 before the cursor, 1 at it
  kFmtEditPut = 45,       // a: a character; 1 taken, 0 refused
  kFmtEditCursor = 46,    // a: the position to set, -1 queries; the cursor
  kFmtEditClear = 47,     // empties the text
  kFmtDelimiters = 48,    // the picture's delimiter characters (const char*)
  kFmtEditComplete = 49,  // 1 when the text may be left
  kFmtCapability = 50,    // a: 255 asks whether the formatter edits its text
  kFmtSlotCount = 51,
};

extern "C" {
typedef void* (*KTCreateFormatCFn)();
typedef void (*KTDeleteFormatCFn)(void* formatter);
typedef void (*KTSetBtrDecimalFn)(int mode);
}
