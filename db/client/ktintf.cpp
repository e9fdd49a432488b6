// The plain function table of the client library: its 46 entries over the
// cursor.  Every entry keeps exceptions inside: a library error becomes the
// last error text and the entry's failure result.
#include "ktintf.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ktintfcursor.h"

namespace {

using Cursor = CKtdIntfCursor;

// The outer guard of every entry that takes a cursor: a null cursor fails,
// and so does anything that escapes the entry's own handling.
template <class Call>
int32_t entry(Cursor* c, const char* name, Call call, int32_t failure = 1) {
  // This test comes first because guarded and the error text are members of the cursor: without
  // one there is nowhere to leave a text.
  if (!c) return failure;
  int32_t result = failure;
  // Two results meet here. guarded tells whether the call threw, and the captured result carries
  // what the call itself returned. A call that returns 1 without throwing therefore still reaches
  // the host as 1, but with no error text unless it set one.
  if (c->guarded(
          name, [&] { result = call(); }, failure) != 0)
    return failure;
  return result;
}

// Lets a host pass null for a result it does not want.
template <class Value>
void store(bool* out, Value value) {
  if (out) *out = value;
}

// 1 for the cursor kinds that keep every row on the client.
bool clientCache(const Cursor& c) { return c.cursorType == 1 && c.cursorLocation == 1; }

// Does not touch the handle, so a host can ask before it has made a cursor.
int32_t ktIntfGetVersion(HKTINTF) { return 2; }

HKTINTF ktIntfCreate(const char* cmdText, CKtdRecordset* rs, const char* conString,
                     int32_t encodingFlag, int32_t pageSize, int32_t cursorType,
                     int32_t cursorLocation) {
  // Holds the cursor until release, so that a throw further down runs its destructor, which frees
  // whatever was made so far.
  auto c = std::make_unique<Cursor>();
  c->encodingFlag = encodingFlag;
  const KTDEncoding_t client = encodingFlag == 1 ? KTDENC_ANSI : KTDENC_OEM;
  try {
    // With the host's recordset owns stays false, so freeing the cursor neither closes nor deletes
    // it. The cursor kind is read back from the recordset, and the arguments for it are ignored.
    if (rs) {
      c->recordset = rs;
      // The encodings are set only before opening; a recordset that is already open keeps the ones
      // it has.
      if (!rs->IsOpened()) {
        rs->setServerEncoding(KTDENC_OEM);
        rs->setClientEncoding(client);
      }
      c->cursorType = rs->getCursorType();
      c->cursorLocation = rs->getCursorLocation();
      return c.release();
    }
    // Set before the first object is made: if a later step throws, the destructor returns early
    // unless owns is true and would leak the earlier objects.
    c->owns = true;
    c->cursorType = cursorType;
    c->cursorLocation = cursorLocation;
    c->environment = new CKtdEnvironment("odbcgate", nullptr);
    c->connection = new CKtdConnection();
    c->connection->setEnvironment(c->environment);
    c->connection->setConString(conString);
    c->command = new CKtdCommand(*c->connection, cmdText);
    // For this kind of cursor cmdText is the name of a table and not a query, hence the table
    // command type. It is also the one kind that uses pageSize.
    const bool keyed = cursorLocation == KTDLOCATION_CLIENT && cursorType == KTDCURSOR_DYNAMIC;
    if (keyed) c->command->setCmdType(KTDCMD_TABLE);
    c->recordset = new CKtdRecordset(*c->command, static_cast<KTDCursorLocation_t>(cursorLocation),
                                     static_cast<KTDCursorType_t>(cursorType), 10, -1);
    c->recordset->setServerEncoding(KTDENC_OEM);
    c->recordset->setClientEncoding(client);
    if (keyed) {
      c->recordset->setMaxPages(1);
      c->recordset->setPageSize(pageSize);
    }
    return c.release();
  } catch (...) {
    return nullptr;
  }
}

int32_t ktIntfOpen(HKTINTF c) {
  // Success and failure are the reverse of most entries here: 0 is failure and 1 is success.
  if (!c || !c->recordset) return 0;
  if (c->guarded("Open", [&] { c->recordset->open(); }) != 0) return 0;
  // With the host's recordset the connection and environment are borrowed once it is open. The
  // environment is where takeErrors looks for error texts; until it is set, the one named by the
  // exception serves. The destructor leaves both alone because owns is false.
  if (!c->owns) {
    CKtdCommand* cmd = c->recordset->getCommand();
    c->connection = cmd ? cmd->getConnection() : nullptr;
    c->environment = c->connection ? c->connection->getEnvironment() : nullptr;
  }
  if (c->guarded("setNullConversion", [&] { c->recordset->setNullConversion(true); }) != 0)
    return 0;
  // Called for its effect: the table's name is asked of the module now and kept for the generated
  // statements.
  c->tableName();
  return 1;
}

int32_t ktIntfFree(HKTINTF c) {
  // Deleting null does nothing, so a null handle also returns 0. The destructor decides by owns
  // what to close and delete.
  delete c;
  return 0;
}

int32_t ktIntfGetFieldInfo(HKTINTF c, int32_t index, tagKTINTFFIELDINFO* info) {
  return entry(c, "GetFieldInfo", [&] {
    CKtdField& f = c->field(index);
    // Fails without a text of its own, so the last error still shows whatever an earlier failure
    // left.
    if (!info) return 1;
    *info = {};
    info->column = index + 1;
    info->type = f.getType();
    info->bufferLength = f.getBufferLen();
    info->isNull = f.isNull() ? 1 : 0;
    // The record was zeroed above and at most 255 bytes are copied, so the name always ends in a
    // zero byte: a name of 300 bytes keeps its first 255.
    std::strncpy(info->name, f.getName(), sizeof info->name - 1);
    std::memcpy(info->name2, info->name, sizeof info->name);
    return 0;
  });
}

int32_t ktIntfGetFieldCount(HKTINTF c, int32_t* count) {
  return entry(c, "GetFieldCount", [&] {
    // A cursor without a recordset has 0 fields; that is not a failure.
    if (count) *count = c->recordset ? c->recordset->getFldCount() : 0;
    return 0;
  });
}

int32_t ktIntfGetRecCount(HKTINTF c, int32_t* count) {
  // Refused for every cursor that does not keep all rows on the client, and without an error text.
  if (!c || !clientCache(*c)) return 1;
  return c->guarded("GetRecCount", [&] {
    const int32_t n = static_cast<int32_t>(c->recordset->getRecCount());
    if (count) *count = n;
  });
}

int32_t ktIntfGetRecIndex(HKTINTF c, int32_t* index) {
  if (!c || !clientCache(*c)) return 1;
  return c->guarded("GetRecIndex", [&] {
    const int32_t n = c->recordset->getCurPos();
    if (index) *index = n;
  });
}

int32_t ktIntfGetProperty(HKTINTF c, int32_t id, uint32_t valueType, int32_t* value) {
  return entry(c, "GetProperty", [&] {
    // Property 0 tells whether the cursor is of a kind other than forward (type 0). It must be
    // asked for as KTDLONG; another type fails below without a text.
    if (id == 0 && valueType == KTDLONG) {
      if (value) *value = c->cursorType != 0 ? 1 : 0;
      return 0;
    }
    if (id == 0) return 1;
    // Property 3 tells whether the client encoding is ANSI; the value type is not looked at.
    if (id == 3) {
      if (value) *value = c->recordset->getClientEncoding() == KTDENC_ANSI ? 1 : 0;
      return 0;
    }
    c->lastError = "Invalid property Id";
    return 1;
  });
}

int32_t ktIntfSetProperty(HKTINTF c, int32_t id, uint32_t valueType, const char* text) {
  return entry(c, "SetProperty", [&] {
    if (valueType != KTDLPSTR) {
      c->lastError = "Invalid property type";
      return 1;
    }
    // The inner guarded calls catch a throw themselves, so that the error text names the filter or
    // the sort. The outer entry then sees a normal return and passes the result on.
    int32_t result;
    if (id == 6)
      result = c->guarded("Set filter", [&] { c->recordset->setFilter(text); });
    else if (id == 7)
      result = c->guarded("Set sort", [&] { c->recordset->setSort(text); });
    else {
      c->lastError = "Unknown property";
      return 1;
    }
    c->endReached = false;
    return result;
  });
}

int32_t ktIntfGetFieldValue(HKTINTF c, int32_t index, int32_t, void* buffer, int32_t bufferLength,
                            int32_t* length, int32_t) {
  return entry(c, "GetFieldValue", [&] {
    CKtdField& f = c->field(index);
    // The length is stored before the copy and does not depend on it, so a host can pass a null
    // buffer or a length of 0 to ask for the length alone. It is the value's full length, even
    // when the buffer is shorter.
    if (length) *length = f.isNull() ? KTD_IND_NULL : f.getValueLen();
    if (buffer && bufferLength > 0) f.getVal(buffer, bufferLength);
    return 0;
  });
}

// The outcome goes out in two ways: the return value tells whether the call threw, and moved holds
// what the recordset answered. A move that finds no row thus returns 0 with moved false. The BOF
// and EOF questions use the same path.
template <class Move>
int32_t moveEntry(HKTINTF c, const char* name, bool* moved, Move move) {
  if (!c || !c->recordset) return 1;
  return c->guarded(name, [&] { store(moved, move(*c->recordset)); });
}

int32_t ktIntfFirst(HKTINTF c, bool* moved) {
  return moveEntry(c, "First", moved, [](CKtdRecordset& rs) { return rs.moveFirst(); });
}

int32_t ktIntfLast(HKTINTF c, bool* moved) {
  return moveEntry(c, "Last", moved, [](CKtdRecordset& rs) { return rs.moveLast(); });
}

int32_t ktIntfNext(HKTINTF c, bool* moved) {
  if (!c || !c->recordset) return 1;
  // At the end of a forward cursor the recordset has been closed, so the answer is given without
  // touching it.
  if (c->cursorType == 0 && c->endReached) {
    store(moved, false);
    return 0;
  }
  return c->guarded("Next", [&] {
    const bool ok = c->recordset->moveNext();
    store(moved, ok);
    if (ok) return;
    // Set before the closing below, so that even if a close throws, the next call on a forward
    // cursor stops at the test above.
    c->endReached = true;
    // Other kinds of cursor stay open at the end, so that the host can still move back.
    if (c->cursorType != 0) return;
    // A forward cursor frees the statement at its end.  The recordset goes
    // first: the module reads through the command while it is open.
    CKtdCommand* cmd = c->recordset->getCommand();
    c->recordset->close();
    if (cmd) cmd->close();
  });
}

int32_t ktIntfPrev(HKTINTF c, bool* moved) {
  return moveEntry(c, "Prev", moved, [](CKtdRecordset& rs) { return rs.movePrev(); });
}

int32_t ktIntfGetBOF(HKTINTF c, bool* yes) {
  return moveEntry(c, "getBOF", yes, [](CKtdRecordset& rs) { return rs.getBOF(); });
}

int32_t ktIntfGetEOF(HKTINTF c, bool* yes) {
  return moveEntry(c, "getEOF", yes, [](CKtdRecordset& rs) { return rs.getEOF(); });
}

int32_t ktIntfGetBookmark(HKTINTF c, void** bookmark) {
  return entry(
      c, "GetBookmark",
      [&] {
        void* b = c->recordset ? c->recordset->getBookmark() : nullptr;
        // -1 stands for a null cursor, an exception and a missing bookmark alike; in each case the
        // host's pointer is left unwritten.
        if (!b) return -1;
        if (bookmark) *bookmark = b;
        return 0;
      },
      -1);
}

int32_t ktIntfAddRefBookmark(HKTINTF c, void* bookmark) {
  return entry(c, "AddRefBookmark", [&] {
    // For all but client cursors of type 3 the call does nothing and counts as success, so a host
    // need not tell the kinds apart.
    if (c->cursorLocation != 1 || c->cursorType != 3) return 0;
    return c->recordset->AddRefBookmark(bookmark) ? 0 : 1;
  });
}

int32_t ktIntfReleaseBookmark(HKTINTF c, void* bookmark) {
  return entry(c, "ReleaseBookmark",
               [&] { return c->recordset->ReleaseBookmark(bookmark) ? 0 : 1; });
}

int32_t ktIntfMoveToBookmark(HKTINTF c, void* bookmark) {
  return entry(c, "MoveToBookmark", [&] {
    if (!bookmark) return 1;
    return c->recordset->moveToBookmark(bookmark) ? 0 : 1;
  });
}

// Copies the bytes because the host's pointer need not be aligned for T. T must be a type that may
// be copied byte by byte.
template <class T>
T valueAt(const void* value) {
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

int32_t ktIntfSetFieldValue(HKTINTF c, int32_t index, uint32_t type, const void* value, int32_t) {
  return entry(c, "SetFieldValue", [&] {
    CKtdField& f = c->field(index);
    // Null is not a way to store NULL; ktIntfSetFieldNull does that.
    if (!value) return 1;
    // The type code picks both how many bytes are read from the host and which setVal overload
    // takes them: KTDSHORT reads 2 bytes, KTDBIGINT 8. A code that does not match the host's
    // variable reads the wrong number of bytes.
    switch (type) {
      case KTDBYTE:
        f.setVal(valueAt<unsigned char>(value));
        break;
      case KTDSHORT:
        f.setVal(valueAt<int16_t>(value));
        break;
      case KTDLONG:
        f.setVal(valueAt<int32_t>(value));
        break;
      case KTDFLOAT:
        f.setVal(valueAt<float>(value));
        break;
      case KTDDOUBLE:
        f.setVal(valueAt<double>(value));
        break;
      case KTDLPSTR:
        // Text is passed as a pointer without a length, since the entry ignores its last argument;
        // the text must carry its own terminator.
        f.setVal(static_cast<const char*>(value));
        break;
      case KTDBINARY:
        f.setVal(value, f.getBufferLen());
        break;
      case KTDDECIMAL:
        f.setVal(valueAt<FDecimal_t>(value));
        break;
      case KTDBIT:
        f.setVal(valueAt<bool>(value));
        break;
      case KTDDATE:
        // Dates and times come in the packed records bdate, btime and btimestamp, of 4, 4 and 8
        // bytes; the host must use the same layout.
        f.setVal(valueAt<bdate>(value));
        break;
      case KTDTIME:
        f.setVal(valueAt<btime>(value));
        break;
      case KTDTIMESTAMP:
        f.setVal(valueAt<btimestamp>(value));
        break;
      case KTDLPWSTR:
        f.setVal(static_cast<const char16_t*>(value));
        break;
      case KTDCHAR:
        f.setVal(valueAt<char>(value));
        break;
      case KTDUSHORT:
        f.setVal(valueAt<uint16_t>(value));
        break;
      case KTDULONG:
        f.setVal(valueAt<uint32_t>(value));
        break;
      case KTDNUMERIC:
        f.setVal(valueAt<Numeric96_t>(value));
        break;
      case KTDBIGINT:
        f.setVal(valueAt<int64_t>(value));
        break;
      case KTDUBIGINT:
        f.setVal(valueAt<uint64_t>(value));
        break;
      default:
        // An unknown type code leaves the field unchanged and sets no error text.
        return 1;
    }
    return 0;
  });
}

int32_t ktIntfSetFieldNull(HKTINTF c, int32_t index) {
  return entry(c, "SetFieldNull", [&] {
    c->field(index).setNull();
    return 0;
  });
}

// Like moveEntry, but without a value for the host; an edit that has a result captures a variable
// of its caller. Because a null cursor gives 1 here, callers may use the cursor freely once they
// have seen 0.
template <class Edit>
int32_t editEntry(HKTINTF c, const char* name, Edit edit) {
  if (!c || !c->recordset) return 1;
  return c->guarded(name, [&] { edit(*c->recordset); });
}

int32_t ktIntfAddNew(HKTINTF c) {
  return editEntry(c, "AddNew", [](CKtdRecordset& rs) { rs.AddNew(false); });
}

int32_t ktIntfEdit(HKTINTF c) {
  return editEntry(c, "Edit", [](CKtdRecordset& rs) { rs.Edit(); });
}

int32_t ktIntfCancelEdit(HKTINTF c) {
  return editEntry(c, "CancelEdit", [](CKtdRecordset& rs) { rs.CancelEdit(); });
}

// Delete and Update answer 256 when the module found nothing to do.
int32_t ktIntfDelete(HKTINTF c) {
  int32_t result = KTD_RC_SUCCESS;
  if (editEntry(c, "Delete", [&](CKtdRecordset& rs) { result = rs.Delete(); }) != 0) return 1;
  // Finding no row is a return code and not an exception, so guarded cannot see it. It is turned
  // into a failure with its own text here, and the host gets 1 and not the module's code.
  if (result != KTD_RC_NO_DATA) return 0;
  c->lastError = "No data to delete";
  return 1;
}

int32_t ktIntfUpdate(HKTINTF c) {
  int32_t result = KTD_RC_SUCCESS;
  if (editEntry(c, "Update", [&](CKtdRecordset& rs) { result = rs.Update(); }) != 0) return 1;
  if (result != KTD_RC_NO_DATA) return 0;
  c->lastError = "No data to update";
  return 1;
}

int32_t ktIntfGetKeyFields(HKTINTF c, int32_t* keys) {
  return entry(c, "GetKeyFields", [&] {
    if (!keys) return 1;
    std::string missing;
    const std::vector<int32_t> columns = c->keyFields(missing);
    // Checked before anything is written, so a failed call leaves the host's array as it was.
    if (!missing.empty()) {
      c->lastError = ktIntfMissingKey(missing);
      return 1;
    }
    std::copy(columns.begin(), columns.end(), keys);
    // The end mark follows the last key column: columns 0 and 2 give 0, 2, -1, and an empty list
    // gives just -1. With 30 columns it lands in the 31st place.
    keys[columns.size()] = -1;
    return 0;
  });
}

int32_t ktIntfGetLastError(HKTINTF c, const char** text) {
  if (!c) return 1;
  // The pointer leads into the cursor's own string, so it holds until the next error text is
  // written or the cursor is freed. A successful guarded call does not clear the text; it means
  // something only right after a failure.
  if (text) *text = c->lastError.c_str();
  return 0;
}

int32_t ktIntfGetRecord(HKTINTF c, tagKTINTFVALUE* values) {
  return entry(c, "GetRecord", [&] {
    // A forward cursor that has reached its end has no current row, and its recordset is closed.
    if (!values || (c->cursorType == 0 && c->endReached)) return 1;
    // The array needs one record for each field of the recordset; no count comes from the host to
    // check it against.
    for (int32_t i = 0; i < c->recordset->getFldCount(); ++i) {
      CKtdField& f = c->field(i);
      tagKTINTFVALUE& v = values[i];
      // The host's buffer bounds the copy, whatever the column holds.
      const int32_t room = std::min(v.length, f.getBufferLen());
      // The buffer is zeroed so that it does not keep the bytes of the row read before. With a
      // host length of 10 and a field buffer of 4, 4 bytes are cleared and the other 6 stay as
      // they were.
      if (f.isNull()) {
        if (room > 0) std::memset(v.value, 0, room);
        if (v.lengthWord) *v.lengthWord = KTD_IND_NULL;
        continue;
      }
      // Without room nothing is copied and the length is 0. The length word gets what getVal
      // returns, whereas ktIntfGetFieldValue reports getValueLen.
      const int32_t copied = room > 0 ? f.getVal(v.value, room) : 0;
      if (v.lengthWord) *v.lengthWord = copied;
    }
    return 0;
  });
}

int32_t ktIntfInsertRecord(HKTINTF c, tagKTINTFVALUE* values) {
  return entry(c, "InsertRecord", [&] { return values ? c->insertRecord(values) : 1; });
}

int32_t ktIntfDeleteRecord(HKTINTF c, tagKTINTFVALUE* values) {
  return entry(c, "DeleteRecord", [&] { return values ? c->deleteRecord(values) : 1; });
}

int32_t ktIntfUpdateRecord(HKTINTF c, tagKTINTFVALUE* newValues, tagKTINTFVALUE* oldValues,
                           ktIntfCompare_t compare) {
  return entry(c, "UpdateRecord", [&] {
    // Both arrays are required, while compare is handed on unchecked.
    return newValues && oldValues ? c->updateRecord(newValues, oldValues, compare) : 1;
  });
}

int32_t ktIntfRefresh(HKTINTF c) {
  // No recordset means nothing to refresh, which is success; a null cursor goes on to editEntry
  // and fails there.
  if (c && !c->recordset) return 0;
  return editEntry(c, "Refresh", [](CKtdRecordset& rs) { rs.refresh(); });
}

int32_t ktIntfSetSort(HKTINTF c, const char* text, int32_t) {
  const int32_t result = editEntry(c, "Set sort", [&](CKtdRecordset& rs) { rs.setSort(text); });
  // Without this a forward cursor that had reached its end would go on answering false in
  // ktIntfNext without asking the recordset. After a failed sort the flag stays.
  if (result == 0) c->endReached = false;
  return result;
}

int32_t ktIntfSetFilter(HKTINTF c, const char* text, int32_t, int32_t) {
  const int32_t result = editEntry(c, "Set filter", [&](CKtdRecordset& rs) { rs.setFilter(text); });
  if (result == 0) c->endReached = false;
  return result;
}

// Fills the two places 39 and 40 of the table, so that the entries after them keep their
// positions.
int32_t ktIntfStub(HKTINTF) { return 3; }

int32_t ktIntfSetFieldAlias(HKTINTF c, const char* column, const char* alias) {
  return entry(c, "SetFieldAlias", [&] {
    const std::string text = alias ? alias : "";
    // An alias becomes part of the statement's text and cannot be bound as a parameter, so it is
    // checked before it is stored.
    if (!ktIntfPlainIdentifier(text)) {
      c->lastError = "Not a plain identifier: " + text;
      return 1;
    }
    // emplace does not replace: the first alias given for a column stays, and names that differ
    // only in case are the same column.
    c->aliases.emplace(column ? column : "", text);
    return 0;
  });
}

const char* ktIntfGetCmdText(HKTINTF c) {
  // Gives an empty text and not null, so the host can use the result without a test.
  if (!c || !c->recordset || !c->recordset->getCommand()) return "";
  return c->recordset->getCommand()->getCmdText();
}

const char* ktIntfGetDbmsName(HKTINTF c) {
  if (!c) return "";
  // The name is asked for once. The flag is set after the question, so a throw leaves it unset and
  // the next call asks again, while a missing command or connection is remembered as an empty
  // name.
  if (!c->dbmsKnown) {
    c->guarded("GetDbmsName", [&] {
      CKtdCommand* cmd = c->recordset ? c->recordset->getCommand() : nullptr;
      if (cmd && cmd->getConnection()) c->dbmsName = cmd->getConnection()->getDbmsName();
      c->dbmsKnown = true;
    });
  }
  return c->dbmsName.c_str();
}

int32_t ktIntfRefreshRecord(HKTINTF c) {
  if (c && !c->recordset) return 0;
  // A forward cursor cannot refresh a single row; the refusal sets no error text.
  if (c && c->cursorType == 0) return 1;
  return editEntry(c, "Refresh", [](CKtdRecordset& rs) { rs.refreshRecord(); });
}

// The entries are matched to tagKTINTF by position alone. Many share a signature, so swapping two
// such as ktIntfFirst and ktIntfLast would still compile, and the size check in the header would
// not notice. Keep both lists in the same order.
const tagKTINTF kTable = {
    ktIntfGetVersion,     ktIntfCreate,        ktIntfOpen,           ktIntfFree,
    ktIntfGetFieldInfo,   ktIntfGetFieldCount, ktIntfGetRecCount,    ktIntfGetRecIndex,
    ktIntfGetProperty,    ktIntfSetProperty,   ktIntfGetFieldValue,  ktIntfFirst,
    ktIntfLast,           ktIntfNext,          ktIntfPrev,           ktIntfGetBOF,
    ktIntfGetEOF,         ktIntfGetBookmark,   ktIntfAddRefBookmark, ktIntfReleaseBookmark,
    ktIntfMoveToBookmark, ktIntfSetFieldValue, ktIntfSetFieldNull,   ktIntfAddNew,
    ktIntfDelete,         ktIntfEdit,          ktIntfCancelEdit,     ktIntfUpdate,
    ktIntfReadBlob,       ktIntfWriteBlob,     ktIntfGetKeyFields,   ktIntfGetLastError,
    ktIntfGetRecord,      ktIntfInsertRecord,  ktIntfDeleteRecord,   ktIntfUpdateRecord,
    ktIntfRefresh,        ktIntfSetSort,       ktIntfSetFilter,      ktIntfStub,
    ktIntfStub,           ktIntfSetFieldAlias, ktIntfGetCmdText,     ktIntfGetDbmsName,
    ktIntfRefreshRecord,  ktIntfGetBlobSize,
};

}  // namespace

extern "C" const tagKTINTF* GetKtIntf() { return &kTable; }
