// The fake recordset module: every slot logs its call and answers from the
// test's state.
#include "fakerset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ktdenvironment.h"
#include "kttest.h"

namespace fakerset {
namespace {

// Both interface tables answer from this one state, whatever handle they are given. A test calls
// reset, which restores the defaults and installs the tables in the client, then scripts results
// through the returned reference. Most slots write a log line first and then ask answer for their
// result, so a call that fails or throws is still logged. Slots that deliver data, such as
// columns, options and large values, read it straight from the state, and some change it for later
// calls.
State g_state;
int g_handleCell = 0;
// The handle is just a distinct address that is not null; the slots here never look behind it.
KTDHRS__* const kHandle = reinterpret_cast<KTDHRS__*>(&g_handleCell);

void logLine(const std::string& line) { g_state.log += line + "\n"; }

int32_t answer(const char* slot, int32_t otherwise = KTD_RC_SUCCESS) {
  // The throw is checked before the scripted results, so it wins when a test sets both for one
  // slot.
  if (g_state.throwIn == slot) throw std::runtime_error("module fault");
  auto it = g_state.results.find(slot);
  return it == g_state.results.end() ? otherwise : it->second;
}

std::string hex(uint32_t v) {
  char text[16];
  // The # flag adds 0x except for zero: 26 gives "0x1a" and 0 gives "0". The longest text is ten
  // characters, well within the buffer.
  std::snprintf(text, sizeof text, "%#x", v);
  return text;
}

std::string nameList(const tagKTDRSNAMEBINDING* b) {
  std::string text = "[";
  // The list ends at the first entry with ordinal 0, which callers must supply. A null list and an
  // empty one both print as "[ ]".
  for (; b && b->ordinal != 0; ++b)
    text += " " + std::to_string(b->ordinal) + ":" + b->name + ":" + hex(b->valueType) + ":" +
            std::to_string(b->length) + ":" + std::to_string(b->offset) + ":" +
            std::to_string(b->direction);
  return text + " ]";
}

std::string property(const tagKTDPROPERTY& p) {
  std::string text = std::to_string(p.id);
  // The mode is printed only when it differs from required, which keeps the usual log lines short.
  if (p.mode != KTDMODE_REQUIRED) text += "/" + std::to_string(p.mode);
  if (p.valueType == KTDLONG) return text + "=" + std::to_string(*static_cast<int32_t*>(p.value));
  if (p.valueType == KTDLPSTR)
    return text + "='" + (p.value ? static_cast<const char*>(p.value) : "(null)") + "'";
  // These options carry a binding list behind an untyped pointer, so the id decides the cast.
  // Other pointers are logged only as set or null, as their addresses would change between runs.
  if (p.id == KTDRSOPT_ORDER_BINDINGS || p.id == KTDRSOPT_PK_COLUMNS ||
      p.id == KTDRSOPT_PRIMARY_KEY || p.id == KTDRSOPT_ORDER_BY)
    return text + "=" + nameList(static_cast<const tagKTDRSNAMEBINDING*>(p.value));
  return text + (p.value ? "=ptr" : "=null");
}

std::string columnList(const int32_t* columns) {
  std::string text = "[";
  // Zero ends the list: 1, 3, 0 prints "[ 1 3 ]". Null and empty lists look the same in the log.
  for (; columns && *columns; ++columns) text += " " + std::to_string(*columns);
  return text + " ]";
}

int32_t create(const char* what, KTDHRS__** out, int32_t count, tagKTDPROPERTY* props) {
  std::string line = what;
  for (int32_t i = 0; i < count; ++i) line += " " + property(props[i]);
  logLine(line);
  // The low two bits choose the handle. Results 3 and 2 deliver kHandle, while 4 and 64 leave the
  // address 1, which is neither null nor usable, so the client has to go by the result and not by
  // the pointer.
  const int32_t result = answer(what);
  *out = (result & 3) ? kHandle : reinterpret_cast<KTDHRS__*>(1);
  return result;
}

int32_t rsCreate(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink*) {
  return create("create", out, count, props);
}
int32_t rsReset(KTDHRS__*, tagKTDRSNAMEBINDING* order, int32_t) {
  logLine("reset " + nameList(order));
  return answer("reset");
}
int32_t rsClose(KTDHRS__*) {
  logLine("close");
  return KTD_RC_SUCCESS;
}
// Ids count upwards and are not reused after deleteaccessor; only reset starts them again at 1.
int32_t rsAddAccessor(KTDHRS__*, int32_t count, tagKTDRSETBINDING*, void*, int32_t* id) {
  *id = g_state.nextAccessor++;
  logLine("addaccessor " + std::to_string(*id) + " count " + std::to_string(count));
  return KTD_RC_SUCCESS;
}
int32_t rsGetData(KTDHRS__*, int32_t id) {
  logLine("getdata " + std::to_string(id));
  return answer("getdata");
}
int32_t rsGetFieldCount(KTDHRS__*, int32_t* count) {
  *count = static_cast<int32_t>(g_state.columns.size());
  return KTD_RC_SUCCESS;
}
int32_t rsGetFieldValue(KTDHRS__*, int32_t, uint32_t, void*, int32_t, int32_t*) {
  return KTD_RC_NOT_AVAILABLE;
}
int32_t rsDescribe(KTDHRS__*, int32_t column, tagKTDDESCRIBEITEM* item) {
  // Columns are numbered from 1. With three columns, 3 reads index 2, while 0 and 4 are refused
  // and leave the item untouched.
  if (column < 1 || column > static_cast<int32_t>(g_state.columns.size()))
    return KTD_RC_INVALID_PARAMS;
  const Column& c = g_state.columns[column - 1];
  item->ordinal = column;
  item->valueType = c.type;
  item->size = c.size;
  item->decimalDigits = c.decimalDigits;
  // A name longer than the item's array is cut and still terminated.
  std::snprintf(item->name, sizeof item->name, "%s", c.name.c_str());
  return KTD_RC_SUCCESS;
}
int32_t logged(const char* slot) {
  logLine(slot);
  return answer(slot);
}
int32_t rsMoveFirst(KTDHRS__*) { return logged("movefirst"); }
int32_t rsMoveLast(KTDHRS__*) { return logged("movelast"); }
int32_t rsMoveNext(KTDHRS__*) { return logged("movenext"); }
int32_t rsMovePrev(KTDHRS__*) { return logged("moveprev"); }
// The end tests answer without logging, so however often the client polls them, the log stays the
// same.
int32_t rsIsEOF(KTDHRS__*) { return g_state.eof; }
int32_t rsIsBOF(KTDHRS__*) { return g_state.bof; }
int32_t rsGetBookmark(KTDHRS__*, void** b) {
  *b = g_state.bookmark;
  return KTD_RC_SUCCESS;
}
int32_t rsAddRefBookmark(KTDHRS__*, void*) { return logged("addrefbookmark"); }
int32_t rsReleaseBookmark(KTDHRS__*, void*) { return logged("releasebookmark"); }
int32_t rsMoveToBookmark(KTDHRS__*, void*) { return logged("movetobookmark"); }
int32_t rsMove(KTDHRS__*, intptr_t count, int32_t orientation) {
  logLine("move " + std::to_string(count) + " " + std::to_string(orientation));
  return answer("move");
}
int32_t rsGetRecCount(KTDHRS__*, int32_t* count) {
  *count = g_state.recCount;
  return KTD_RC_SUCCESS;
}
int32_t withAccessor(const char* slot, int32_t id) {
  logLine(std::string(slot) + " " + std::to_string(id));
  return answer(slot);
}
int32_t rsEdit(KTDHRS__*, int32_t id) { return withAccessor("edit", id); }
int32_t rsCancelEdit(KTDHRS__*, int32_t id) { return withAccessor("canceledit", id); }
int32_t rsUpdate(KTDHRS__*, int32_t id, const int32_t* columns) {
  logLine("update " + std::to_string(id) + " " + columnList(columns));
  return answer("update");
}
int32_t rsAddNew(KTDHRS__*, int32_t id) { return withAccessor("addnew", id); }
int32_t rsDelete(KTDHRS__*) {
  // The end state changes before the scripted answer is looked up, so it changes even for a delete
  // that is told to fail or throw.
  if (g_state.eofAfterDelete) g_state.eof = g_state.eofAfterDelete;
  return logged("delete");
}
// The length is the buffer size on entry and the delivered size on return. Ten bytes read with a
// length of 4 arrive as 4, 4 and 2; the next call returns KTD_RC_NO_DATA and leaves the length as
// it was. The column is only logged, so all columns draw on the same data.
int32_t rsReadBlob(KTDHRS__*, int32_t column, void* buffer, int32_t* length) {
  logLine("readblob " + std::to_string(column) + " " + std::to_string(*length));
  if (g_state.blobData.empty()) return KTD_RC_NO_DATA;
  const size_t n = std::min<size_t>(*length, g_state.blobData.size());
  std::memcpy(buffer, g_state.blobData.data(), n);
  // Delivered bytes are removed, so the next call goes on where this one stopped and the value can
  // be read only once.
  g_state.blobData.erase(0, n);
  *length = static_cast<int32_t>(n);
  return KTD_RC_SUCCESS;
}
int32_t rsWriteBlob(KTDHRS__*, int32_t column, const void* data, int32_t* length) {
  logLine("writeblob " + std::to_string(column) + " " + std::to_string(*length));
  // Pieces are joined in call order. The length stays unchanged, which reports the whole piece as
  // written.
  g_state.blobWritten.append(static_cast<const char*>(data), *length);
  return KTD_RC_SUCCESS;
}
int32_t rsSetBlobFile(KTDHRS__*, int32_t, const char*) { return KTD_RC_NOT_AVAILABLE; }
int32_t rsGetBlobFile(KTDHRS__*, int32_t column, char* buffer) {
  logLine("getblobfilename " + std::to_string(column));
  // No size comes with the buffer, so it must hold the scripted name and its terminator.
  std::strcpy(buffer, g_state.blobFile.c_str());
  return KTD_RC_SUCCESS;
}
int32_t rsFind(KTDHRS__*, int32_t count, const tagKTDSEARCHREC* records, int32_t reserved,
               int32_t cond) {
  std::string line = "find " + std::to_string(count);
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDSEARCHREC& r = records[i];
    // The column, type, length and flags are logged, but not the value searched for.
    line += " [" + std::to_string(r.column) + " " + hex(r.valueType) + " " +
            std::to_string(r.length) + " " + hex(static_cast<uint32_t>(r.flags)) + "]";
  }
  logLine(line + " " + std::to_string(reserved) + " cond " + std::to_string(cond));
  return answer("find");
}
int32_t rsPKFind(KTDHRS__*, const void*, bool flag) {
  logLine(std::string("pkfind ") + (flag ? "1" : "0"));
  return answer("pkfind");
}
int32_t rsKeyFind(KTDHRS__*, int32_t cond, const void*) {
  logLine("keyfind " + std::to_string(cond));
  return answer("keyfind");
}
int32_t rsLock(KTDHRS__*, int32_t flags) {
  logLine("lock " + hex(static_cast<uint32_t>(flags)));
  return answer("lock");
}
int32_t rsGetOption(KTDHRS__*, int32_t id, uint32_t type, void* out) {
  logLine("getoption " + std::to_string(id));
  // The table name is answered only when a test has set one; otherwise the request falls through
  // to the long options, where a string type is refused.
  if (type == KTDLPSTR && id == KTDRSOPT_TABLE_NAME && !g_state.tableName.empty()) {
    std::strcpy(static_cast<char*>(out), g_state.tableName.c_str());
    return KTD_RC_SUCCESS;
  }
  auto it = g_state.longOptions.find(id);
  if (type != KTDLONG || it == g_state.longOptions.end()) return KTD_RC_INVALID_PARAMS;
  *static_cast<int32_t*>(out) = it->second;
  return KTD_RC_SUCCESS;
}
int32_t rsSetOption(KTDHRS__*, int32_t id, uint32_t type, void* value) {
  std::string line = "setoption " + std::to_string(id);
  if (type == KTDLONG) line += "=" + std::to_string(*static_cast<int32_t*>(value));
  if (type == KTDLPSTR) line += "='" + std::string(static_cast<const char*>(value)) + "'";
  if (type == KTDBINARY && id == KTDRSOPT_ADDITIONAL_PARAMS) {
    const auto* b = static_cast<const tagKTDBINDING*>(value);
    line += " [dir " + std::to_string(b->direction) + " type " + hex(b->valueType) + " len " +
            std::to_string(b->bufferLength) + "]";
  }
  if (type == 1) line += " type 1" + std::string(value ? " value" : " null");
  logLine(line);
  // Keeps the value so that a later getoption returns it. An entry "specfield" in the results
  // switches this off; only its presence counts, not its number. The value is stored before the
  // answer is looked up, so a scripted failure does not undo it.
  if (type == KTDLONG && id == KTDRSOPT_SPEC_FIELD && !g_state.results.count("specfield"))
    g_state.longOptions[id] = *static_cast<int32_t*>(value);
  // Results are keyed per option: the key is "setoption", a space and the id, the same text that
  // starts the log line.
  return answer(("setoption " + std::to_string(id)).c_str());
}
int32_t rsMoreResults(KTDHRS__*) { return logged("moreresults"); }
int32_t rsDeleteAccessor(KTDHRS__*, int32_t id) { return withAccessor("deleteaccessor", id); }
int32_t rsSetData(KTDHRS__*, int32_t id, const int32_t* columns) {
  logLine("setdata " + std::to_string(id) + " " + columnList(columns));
  return answer("setdata");
}
int32_t rsAddField(KTDHRS__*, const tagKTDRSETBINDING* c, const char* name, int32_t extra) {
  logLine("addfield " + std::string(name) + " " + std::to_string(c->ordinal) + " " +
          hex(c->valueType) + " " + std::to_string(c->bufferLength) + " " + std::to_string(extra));
  // The new column counts at once in rsGetFieldCount and rsDescribe, even if the scripted answer
  // is a failure.
  g_state.columns.push_back({name, static_cast<KTDValType_t>(c->valueType), c->bufferLength});
  return answer("addfield");
}
int32_t rsSetUserCmd(KTDHRS__*, int32_t kind, tagKTDBINDING* b, KTDHCM__* cmd) {
  std::string line = "usercmd " + std::to_string(kind);
  // The bindings end at ordinal 0 and the pointer must not be null, unlike the lists printed by
  // nameList.
  for (; b->ordinal != 0; ++b)
    line += " [" + std::to_string(b->ordinal) + " dir " + std::to_string(b->direction) + " " +
            hex(b->valueType) + " len " + std::to_string(b->bufferLength) + " '" +
            (b->name ? b->name : "") + "' v" + std::to_string(b->version) + "]";
  logLine(line + (cmd ? " cmd" : " nocmd"));
  return KTD_RC_SUCCESS;
}
int32_t rsRefreshRecord(KTDHRS__*) { return logged("refreshrecord"); }
int32_t rsFindText(KTDHRS__*, const char* text) {
  logLine("findtext '" + std::string(text) + "'");
  return answer("findtext");
}
int32_t mrsCreate(KTDHRS__** out, int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink*) {
  return create("mcreate", out, count, props);
}
int32_t mrsSwitch(KTDHRS__*, int32_t number) {
  logLine("switch " + std::to_string(number));
  return answer("switch");
}
// Logs under its own name and can be scripted to fail, whereas rsClose always succeeds.
int32_t mrsClose(KTDHRS__*) { return logged("closemulti"); }

// The order must follow the slot structure. Several neighbours, such as rsMoveFirst and
// rsMoveLast, have the same signature, so the compiler would accept them swapped.
const tagKTDRSetSlots kSlots = {
    rsCreate,         rsReset,           rsClose,          rsAddAccessor, rsGetData,
    rsGetFieldCount,  rsGetFieldValue,   rsDescribe,       rsMoveFirst,   rsMoveLast,
    rsMoveNext,       rsMovePrev,        rsIsEOF,          rsIsBOF,       rsGetBookmark,
    rsAddRefBookmark, rsReleaseBookmark, rsMoveToBookmark, rsMove,        rsGetRecCount,
    rsEdit,           rsCancelEdit,      rsUpdate,         rsAddNew,      rsDelete,
    rsReadBlob,       rsWriteBlob,       rsSetBlobFile,    rsGetBlobFile, rsFind,
    rsPKFind,         rsKeyFind,         rsLock,           rsGetOption,   rsSetOption,
    rsMoreResults,    rsDeleteAccessor,  rsSetData};
// Each table holds its own copy of kSlots, which therefore has to be defined above them.
// rsAddField is the first extra slot here but the last one in the multi table.
const tagIKTRecordSet kPlain = {kSlots, rsAddField, rsSetUserCmd, rsRefreshRecord, rsFindText};
const tagIKTMultiRecordSet kMulti = {kSlots, mrsCreate, mrsSwitch, mrsClose, rsAddField};

}  // namespace

State& state() { return g_state; }

State& reset() {
  // Assigns in place, so references taken earlier stay valid and see the cleared state.
  g_state = State{};
  g_state.columns = {{"ID", KTDLONG, 4}, {"NAME", KTDLPSTR, 21}, {"AMOUNT", KTDDOUBLE, 8}};
  // No library is loaded; the address of the state is passed where the module goes.
  CKtdEnvironment::SetRecordsetModule(&g_state);
  // The setters take pointers that are not const, but the tables are const objects, so nothing may
  // write through them.
  CKtdEnvironment::SetRecordsetInterface(const_cast<tagIKTRecordSet*>(&kPlain));
  CKtdEnvironment::SetMRecordsetInterface(const_cast<tagIKTMultiRecordSet*>(&kMulti));
  return g_state;
}

// A short prefix can catch more than one slot: "close" also selects "closemulti", and "move"
// selects "movenext" and "movetobookmark".
std::string lines(const std::string& prefix) {
  return kttest::linesStartingWith(g_state.log, prefix);
}

}  // namespace fakerset
