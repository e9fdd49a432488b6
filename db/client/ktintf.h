// The plain function table of the client library, for hosts that cannot
// use its classes.  GetKtIntf returns a static table of 46 C functions (the
// host never frees it) that drive one recordset at a time through a cursor:
// made over a new environment, connection and command on the driver module
// "odbcgate" or over a recordset the host already has, then opened, read,
// moved and edited through the recordset module, or written with INSERT,
// UPDATE and DELETE statements that the table builds from the host's value
// records, with every value bound as a parameter.  Table names and column
// names or aliases that go into those statements must be plain identifiers
// (letters, digits, '_', '$', '#', with at most one schema qualifier).
//
// Unless said otherwise an entry returns 0 on success and 1 on failure and
// leaves the failure's text for ktIntfGetLastError; ktIntfOpen returns 1 on
// success and 0 on failure; no exception leaves an entry.  Filter and sort
// texts are SQL fragments of the host program, never operator input.
#pragma once

#include <cstdint>

class CKtdRecordset;

extern "C" {

struct CKtdIntfCursor;

// A host's column value: one record per column, in column order.
struct tagKTINTFVALUE {
  int32_t reserved;
  uint32_t type;   // KTDValType_t
  int32_t length;  // of the value buffer, in bytes
  void* value;
  int32_t* lengthWord;  // the value's length, or -2 for NULL
};

struct tagKTINTFFIELDINFO {
  int32_t column;  // 1-based
  uint32_t type;   // KTDValType_t
  int32_t bufferLength;
  int32_t isNull;
  int32_t reserved;
  char name[256];
  char name2[256];
};

// Nonzero when the new value equals the old one; the third argument is 1.
typedef int32_t (*ktIntfCompare_t)(const tagKTINTFVALUE* newValue, const void* oldValue, int32_t);

typedef CKtdIntfCursor* HKTINTF;

struct tagKTINTF {
  int32_t (*ktIntfGetVersion)(HKTINTF);  // 2
  // cmdText names a query (or with location 1 and type 3 a table); rs, when
  // given, is the host's and the other arguments but the encoding flag are
  // taken from it.  Encoding flag 1 selects the ANSI client encoding.
  HKTINTF (*ktIntfCreate)
  (const char* cmdText, CKtdRecordset* rs, const char* conString, int32_t encodingFlag,
   int32_t pageSize, int32_t cursorType, int32_t cursorLocation);
  int32_t (*ktIntfOpen)(HKTINTF);
  int32_t (*ktIntfFree)(HKTINTF);
  int32_t (*ktIntfGetFieldInfo)(HKTINTF, int32_t index, tagKTINTFFIELDINFO* info);
  int32_t (*ktIntfGetFieldCount)(HKTINTF, int32_t* count);
  int32_t (*ktIntfGetRecCount)(HKTINTF, int32_t* count);
  int32_t (*ktIntfGetRecIndex)(HKTINTF, int32_t* index);
  int32_t (*ktIntfGetProperty)(HKTINTF, int32_t id, uint32_t valueType, int32_t* value);
  int32_t (*ktIntfSetProperty)(HKTINTF, int32_t id, uint32_t valueType, const char* text);
  int32_t (*ktIntfGetFieldValue)(HKTINTF, int32_t index, int32_t, void* buffer,
                                 int32_t bufferLength, int32_t* length, int32_t);
  int32_t (*ktIntfFirst)(HKTINTF, bool* moved);
  int32_t (*ktIntfLast)(HKTINTF, bool* moved);
  int32_t (*ktIntfNext)(HKTINTF, bool* moved);
  int32_t (*ktIntfPrev)(HKTINTF, bool* moved);
  int32_t (*ktIntfGetBOF)(HKTINTF, bool* yes);
  int32_t (*ktIntfGetEOF)(HKTINTF, bool* yes);
  int32_t (*ktIntfGetBookmark)(HKTINTF, void** bookmark);  // -1 without one
  int32_t (*ktIntfAddRefBookmark)(HKTINTF, void* bookmark);
  int32_t (*ktIntfReleaseBookmark)(HKTINTF, void* bookmark);
  int32_t (*ktIntfMoveToBookmark)(HKTINTF, void* bookmark);
  int32_t (*ktIntfSetFieldValue)(HKTINTF, int32_t index, uint32_t type, const void* value, int32_t);
  int32_t (*ktIntfSetFieldNull)(HKTINTF, int32_t index);
  int32_t (*ktIntfAddNew)(HKTINTF);
  int32_t (*ktIntfDelete)(HKTINTF);
  int32_t (*ktIntfEdit)(HKTINTF);
  int32_t (*ktIntfCancelEdit)(HKTINTF);
  int32_t (*ktIntfUpdate)(HKTINTF);
  int32_t (*ktIntfReadBlob)(HKTINTF, int32_t index, void* buffer, int32_t* length);
  int32_t (*ktIntfWriteBlob)(HKTINTF, int32_t index, const void* data, int32_t* length);
  // Writes the 0-based key columns (at most 30), then -1; room for 31.
  int32_t (*ktIntfGetKeyFields)(HKTINTF, int32_t* keys);
  int32_t (*ktIntfGetLastError)(HKTINTF, const char** text);
  int32_t (*ktIntfGetRecord)(HKTINTF, tagKTINTFVALUE* values);
  int32_t (*ktIntfInsertRecord)(HKTINTF, tagKTINTFVALUE* values);
  int32_t (*ktIntfDeleteRecord)(HKTINTF, tagKTINTFVALUE* values);
  int32_t (*ktIntfUpdateRecord)(HKTINTF, tagKTINTFVALUE* newValues, tagKTINTFVALUE* oldValues,
                                ktIntfCompare_t compare);
  int32_t (*ktIntfRefresh)(HKTINTF);
  int32_t (*ktIntfSetSort)(HKTINTF, const char* text, int32_t);
  int32_t (*ktIntfSetFilter)(HKTINTF, const char* text, int32_t, int32_t);
  int32_t (*ktIntfStub39)(HKTINTF);  // 3
  int32_t (*ktIntfStub40)(HKTINTF);  // 3
  int32_t (*ktIntfSetFieldAlias)(HKTINTF, const char* column, const char* alias);
  const char* (*ktIntfGetCmdText)(HKTINTF);
  const char* (*ktIntfGetDbmsName)(HKTINTF);
  int32_t (*ktIntfRefreshRecord)(HKTINTF);
  int32_t (*ktIntfGetBlobSize)(HKTINTF, int32_t index, int32_t* size);
};

__attribute__((visibility("default"))) const tagKTINTF* GetKtIntf();

}  // extern "C"

static_assert(sizeof(tagKTINTF) == 46 * sizeof(void*));
static_assert(sizeof(tagKTINTFVALUE) == 32);
