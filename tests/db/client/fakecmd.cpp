// A driver module with a command table for the client library's command
// tests.  It records every "IKTCmd" call it receives as one line of a log the
// tests read through ktdFakeCmdLog, answers Execute with the result set by
// ktdFakeCmdExecuteResult and writes 7 into the rows-affected word, logs
// where the records of further rows of a row-wise array point, and
// describes a procedure of ktdFakeCmdProcedure(n, national) parameters
// ("p1".."pn", KTDLONG input, or KTDLPSTR of 20 with the national flag),
// which also answer the describes of a table's key columns (of one kind
// only after ktdFakeCmdOnlyKeyKind).
#include <cstdio>
#include <cstring>
#include <string>

#include "ktdproto.h"

namespace {

// The state belongs to the module, not to a handle: two commands open at once write into the same
// log and share the answers set below. Tests must reset it between cases.
std::string g_log;
int32_t g_executeResult = KTD_RC_SUCCESS;
int32_t g_procParams = 0;
bool g_national = false;
// Numbers the handles over the module's whole life. ktdFakeCmdReset leaves it alone, because
// handles may outlive a reset.
int g_handles = 0;
// The row count and the layout flag are learned from cmdSetAttribute and used by cmdBind to decide
// how many records it was given.
int32_t g_rows = 1;
bool g_columnWise = true;
// Of the two row-identifying describes (3 best row identifier, 4 primary
// key) only this one answers; 0: both.
int32_t g_onlyKeyKind = 0;

void logLine(const std::string& line) { g_log += line + "\n"; }

// A handle is the address of a heap int behind an opaque type, so live handles are distinct. The
// matching free function must cast it back to int* before deleting; deleting through the opaque
// type would not be valid.
KTDHEN__* newHandle() { return reinterpret_cast<KTDHEN__*>(new int(++g_handles)); }

int32_t envCreate(KTDHEN__** out, int32_t, tagKTDPROPERTY*, tagKTDErrorSink*) {
  *out = newHandle();
  return KTD_RC_SUCCESS;
}
int32_t envFree(KTDHEN__* h) {
  delete reinterpret_cast<int*>(h);
  return KTD_RC_SUCCESS;
}
// The sink is accepted but not kept, so this module reports failures by result alone and adds no
// error records.
int32_t envSink(KTDHEN__*, tagKTDErrorSink*) { return KTD_RC_SUCCESS; }

int32_t conCreate(KTDHEN__*, KTDHCN__** out, int32_t, tagKTDPROPERTY*) {
  *out = reinterpret_cast<KTDHCN__*>(newHandle());
  return KTD_RC_SUCCESS;
}
int32_t conFree(KTDHCN__* h) {
  delete reinterpret_cast<int*>(h);
  return KTD_RC_SUCCESS;
}
int32_t conPlain(KTDHCN__*) { return KTD_RC_SUCCESS; }
// Attribute calls on a connection are refused, so a test cannot rely on connection attributes with
// this module.
int32_t conAttr(KTDHCN__*, int32_t, uint32_t, void*) { return KTD_RC_INVALID_PARAMS; }
int32_t conTest(KTDHCN__*, const char*, int32_t* found) {
  *found = 0;
  return KTD_RC_SUCCESS;
}

// Gives the id, followed by the value for two types only. A long 7 under id 12 becomes "12=7" and
// a string "ab" becomes "12='ab'"; other types show the id alone. The value pointer must not be
// null for those two types.
std::string property(const tagKTDPROPERTY& p) {
  std::string text = std::to_string(p.id);
  if (p.valueType == KTDLONG) text += "=" + std::to_string(*static_cast<int32_t*>(p.value));
  if (p.valueType == KTDLPSTR) text += "='" + std::string(static_cast<char*>(p.value)) + "'";
  return text;
}

// Properties are logged in the order received, so a test comparing the line also fixes the order
// in which the client sends them.
int32_t cmdCreate(KTDHCN__*, KTDHCM__** out, int32_t count, tagKTDPROPERTY* props) {
  std::string line = "create";
  for (int32_t i = 0; i < count; ++i) line += " " + property(props[i]);
  logLine(line);
  *out = reinterpret_cast<KTDHCM__*>(newHandle());
  return KTD_RC_SUCCESS;
}
int32_t cmdFree(KTDHCM__* h) {
  logLine("free");
  delete reinterpret_cast<int*>(h);
  return KTD_RC_SUCCESS;
}
int32_t cmdBind(KTDHCM__*, int32_t count, tagKTDBINDING* b, int32_t* id) {
  // Column-wise, count records describe the whole array. Row-wise, there are count records for
  // every row, one row after another, and the log adds their distance in bytes from row 0. With
  // two rows of 12 bytes and two parameters, records 2 and 3 are compared with 0 and 1, giving "
  // +12 +12".
  std::string line = "bind " + std::to_string(count);
  for (int32_t i = 0; i < count; ++i) {
    char text[96];
    // The type is printed in hex so that flag bits combined with it remain visible in the log.
    std::snprintf(text, sizeof text, " [%u dir %u type %#x len %d]", b[i].ordinal, b[i].direction,
                  b[i].valueType, b[i].bufferLength);
    line += text;
  }
  // Row-wise arrays: where each further row's records point, from row 0's.
  for (int32_t r = 1; !g_columnWise && r < g_rows; ++r)
    for (int32_t i = 0; i < count; ++i)
      line += " +" + std::to_string(static_cast<char*>(b[r * count + i].data) -
                                    static_cast<char*>(b[i].data));
  logLine(line);
  *id = 40;
  return KTD_RC_SUCCESS;
}
int32_t cmdCancel(KTDHCM__*) { return KTD_RC_SUCCESS; }
int32_t cmdExecute(KTDHCM__*, int32_t count, tagKTDPROPERTY* props, int32_t id) {
  // The id is whatever the client passes. If it hands back the one from cmdBind, the line starts
  // "execute 40", which tells a bound execution from an unbound one.
  std::string line = "execute " + std::to_string(id);
  for (int32_t i = 0; i < count; ++i) {
    // Only string properties are logged with their content here; others leave a trace only if one
    // of the tests below picks them out.
    if (props[i].valueType == KTDLPSTR) line += " " + property(props[i]);
    // The count is written whatever result was set, so a failing Execute leaves 7 behind as well.
    if (props[i].id == KTDPROP_ROWS_AFFECTED) *static_cast<int32_t*>(props[i].value) = 7;
    if (props[i].id == KTDPROP_STORE_TEXT) line += " store";
    if (props[i].id == KTDPROP_EXEC_MODE)
      line += " mode=" + std::to_string(*static_cast<int32_t*>(props[i].value));
  }
  logLine(line);
  return g_executeResult;
}
int32_t cmdFetch(KTDHCM__*, int32_t, int32_t, int32_t, int32_t*) { return KTD_RC_NO_DATA; }
int32_t cmdRow(KTDHCM__*, int32_t) { return KTD_RC_NOT_AVAILABLE; }
// The count goes in as the room in items and comes out as the number available. With three
// parameters and room 0 nothing is written and the count becomes 3, so a caller can ask for the
// size first and call again with enough room.
int32_t cmdDescribe(KTDHCM__*, int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items) {
  logLine("describe " + std::to_string(kind) + " room " + std::to_string(*count));
  // The room is saved before the count is overwritten with the answer.
  const int32_t room = *count;
  // A silenced key kind answers success with zero items, not an error, which lets a test see
  // whether the client goes on to the other kind. Kinds other than 3 and 4 are not affected.
  if (g_onlyKeyKind != 0 && (kind == 3 || kind == 4) && kind != g_onlyKeyKind) {
    *count = 0;
    return KTD_RC_SUCCESS;
  }
  for (int32_t i = 0; i < g_procParams && i < room; ++i) {
    tagKTDDESCRIBEITEM& item = items[i];
    // Clearing the item first removes what the caller's buffer held, so fields not set below are
    // zero.
    item = {};
    item.ordinal = i + 1;
    item.kind = KTDPARAM_INPUT;
    // The national flag is combined with the string type in one word, so a client must mask it off
    // before comparing types.
    item.valueType = g_national ? (uint32_t(KTDLPSTR) | KTDBIND_NATIONAL) : uint32_t(KTDLONG);
    item.size = g_national ? 20 : 4;
    std::snprintf(item.name, sizeof item.name, "p%d", i + 1);
  }
  *count = g_procParams;
  return KTD_RC_SUCCESS;
}
int32_t cmdGetAttribute(KTDHCM__*, int32_t id, uint32_t, void* out) {
  // Only the cursor type gets a value. For another id the result is still success but the output
  // stays untouched, so the caller's starting value is what it reads.
  if (id == KTDPROP_CURSOR_TYPE) *static_cast<int32_t*>(out) = 1;
  return KTD_RC_SUCCESS;
}
int32_t cmdCloseCursor(KTDHCM__*, int32_t mode) {
  logLine("closecursor " + std::to_string(mode));
  return KTD_RC_SUCCESS;
}
int32_t cmdGetData(KTDHCM__*, int32_t, void*, int32_t*) { return KTD_RC_NOT_AVAILABLE; }
int32_t cmdWriteBlob(KTDHCM__*, int32_t, const void*, int32_t*) { return KTD_RC_NOT_AVAILABLE; }
int32_t cmdSetBlobFile(KTDHCM__*, int32_t, const char*) { return KTD_RC_NOT_AVAILABLE; }
int32_t cmdGetBlobFile(KTDHCM__*, int32_t, char*) { return KTD_RC_NOT_AVAILABLE; }
int32_t cmdMoreResults(KTDHCM__*) { return KTD_RC_NO_DATA; }
int32_t cmdSetAttribute(KTDHCM__*, int32_t id, uint32_t, void* value) {
  // The value is read as a 32-bit integer for every id, so the pointer must be valid and refer to
  // at least that much, even for attributes that are only logged.
  const int32_t v = *static_cast<int32_t*>(value);
  // Size and layout must arrive before the bind they describe, since cmdBind uses the latest
  // values to walk its records.
  if (id == KTDPROP_PARAM_ARRAY_SIZE) g_rows = v;
  if (id == KTDPROP_COLUMN_WISE) g_columnWise = v != 0;
  logLine("attr " + std::to_string(id) + "=" + std::to_string(v));
  return KTD_RC_SUCCESS;
}

const tagIKTEnv kEnv = {envCreate, envFree, envSink};
const tagIKTCon kCon = {conCreate, conFree, conPlain, conPlain, conPlain,
                        conAttr,   conAttr, conTest,  conPlain};
// The initializers are positional, so their order must follow the members of tagIKTCmd. Functions
// with equal signatures could be swapped here without a complaint from the compiler.
const tagIKTCmd kCmd = {
    cmdCreate,  cmdFree,      cmdBind,        cmdCancel,      cmdExecute,      cmdFetch,
    cmdRow,     cmdRow,       cmdRow,         cmdDescribe,    cmdGetAttribute, cmdCloseCursor,
    cmdGetData, cmdWriteBlob, cmdSetBlobFile, cmdGetBlobFile, cmdMoreResults,  cmdSetAttribute};

const tagKTDModuleInterface kRecords[] = {
    {"IKTEnv", nullptr, 1, 0, &kEnv},
    {"IKTCon", nullptr, 1, 0, &kCon},
    {"IKTCmd", nullptr, 1, 0, &kCmd},
};

}  // namespace

extern "C" {

// C linkage and default visibility keep the name unmangled and exported, so the client can look it
// up after loading the library. The second argument is ignored.
__attribute__((visibility("default"))) const tagKTDModuleInterface* KTDGetModuleInterface(
    const char* name, const char*) {
  // Names must match exactly. An unknown one gives null, which the client has to treat as a
  // missing interface.
  for (const tagKTDModuleInterface& record : kRecords)
    if (std::strcmp(record.interfaceName, name) == 0) return &record;
  return nullptr;
}

// The pointer leads into the live log, so the next logged call or a reset may invalidate it. Copy
// the text before going on.
__attribute__((visibility("default"))) const char* ktdFakeCmdLog() { return g_log.c_str(); }

// This also undoes the answers set through the functions below, so a test must reset first and
// configure afterwards.
__attribute__((visibility("default"))) void ktdFakeCmdReset() {
  g_log.clear();
  g_executeResult = KTD_RC_SUCCESS;
  g_procParams = 0;
  g_national = false;
  g_rows = 1;
  g_columnWise = true;
  g_onlyKeyKind = 0;
}

__attribute__((visibility("default"))) void ktdFakeCmdExecuteResult(int32_t result) {
  g_executeResult = result;
}

__attribute__((visibility("default"))) void ktdFakeCmdProcedure(int32_t n, bool national) {
  g_procParams = n;
  g_national = national;
}

// Passing 0 lets both kinds answer again; otherwise the choice holds until the next reset.
__attribute__((visibility("default"))) void ktdFakeCmdOnlyKeyKind(int32_t kind) {
  g_onlyKeyKind = kind;
}
}
