// A driver module for the client library's own tests.  It offers "IKTEnv"
// and "IKTCon", writes what it receives into a log the tests read through
// ktdFakeLog, and fails where a test asks it to:
//   driver name "fake-envfail": the environment creation reports and fails;
//   data source "failN": the connection creation reports an error and returns N;
//   data source "commitfail": the commit reports and fails.
// "IKTNull" is answered with a record without a table.
#include <cstdio>
#include <cstring>
#include <string>

#include "ktdproto.h"

namespace {

// One log, one driver name and one error sink serve the whole module, so every environment and
// connection shares them. KTDGetModuleInterface stores the module name and hands out a table of
// slots; envCreate reads that name later, so the lookup has to come first. The create slots log
// their properties before they settle the result, which keeps a refused call visible in the log.
// Refusals go through report, which passes the error to the latest sink and returns the code for
// the slot to return.
std::string g_log;
std::string g_driver;
tagKTDErrorSink* g_sink = nullptr;

struct FakeCon {
  std::string dsn;
};

void logLine(const std::string& line) { g_log += line + "\n"; }

int32_t report(int32_t code, const char* message) {
  tagKTDErrorInfo error{};
  error.code = code;
  std::snprintf(error.message, sizeof error.message, "%s", message);
  std::snprintf(error.sqlState, sizeof error.sqlState, "42000");
  error.nativeError = code * 10;
  error.notify = 1;
  // The record is a local variable, so the pointer holds only during this call. Without a sink the
  // error is dropped and the code still returned.
  if (g_sink) g_sink->methods->pAddError(g_sink, &error);
  return code;
}

std::string describe(const tagKTDPROPERTY& p) {
  std::string text = std::to_string(p.id) + " mode " + std::to_string(p.mode) + " type " +
                     std::to_string(p.valueType);
  // A long in default mode is logged without its value and its pointer is not read; a string is
  // read in every mode, so it must point to text.
  if (p.mode != KTDMODE_DEFAULT && p.valueType == KTDLONG)
    text += " = " + std::to_string(*static_cast<int32_t*>(p.value));
  if (p.valueType == KTDLPSTR) text += " = " + std::string(static_cast<char*>(p.value));
  return text;
}

int32_t envCreate(KTDHEN__** out, int32_t count, tagKTDPROPERTY* props, tagKTDErrorSink* sink) {
  // Stored before the refusal below, because report needs the sink.
  g_sink = sink;
  for (int32_t i = 0; i < count; ++i) logLine("env " + describe(props[i]));
  if (g_driver == "fake-envfail") return report(KTD_RC_FALSE, "environment refused");
  *out = reinterpret_cast<KTDHEN__*>(new int(0));
  return KTD_RC_SUCCESS;
}

int32_t envFree(KTDHEN__* env) {
  logLine("free env");
  // The cast must match the new int in envCreate, which serves as the environment handle.
  delete reinterpret_cast<int*>(env);
  return KTD_RC_SUCCESS;
}

int32_t envSetErrorSink(KTDHEN__*, tagKTDErrorSink* sink) {
  g_sink = sink;
  return KTD_RC_SUCCESS;
}

FakeCon* con(KTDHCN__* handle) { return reinterpret_cast<FakeCon*>(handle); }

int32_t conCreate(KTDHEN__*, KTDHCN__** out, int32_t count, tagKTDPROPERTY* props) {
  auto* c = new FakeCon;
  for (int32_t i = 0; i < count; ++i) {
    logLine("con " + describe(props[i]));
    if (props[i].id == KTDPROP_DSN) c->dsn = static_cast<char*>(props[i].value);
  }
  // Only a prefix counts, so "commitfail" still connects. "fail4" leaves "4" after the cut, and
  // the call returns 4 with the text "refused with 4" and native error 40. Digits must follow,
  // since std::stoi throws without them.
  if (c->dsn.rfind("fail", 0) == 0) {
    int32_t code = std::stoi(c->dsn.substr(4));
    delete c;
    return report(code, ("refused with " + std::to_string(code)).c_str());
  }
  *out = reinterpret_cast<KTDHCN__*>(c);
  return KTD_RC_SUCCESS;
}

int32_t conFree(KTDHCN__* handle) {
  logLine("free con");
  delete con(handle);
  return KTD_RC_SUCCESS;
}

int32_t conBegin(KTDHCN__*) {
  logLine("begin");
  return KTD_RC_SUCCESS;
}

int32_t conCommit(KTDHCN__* handle) {
  logLine("commit");
  return con(handle)->dsn == "commitfail" ? report(KTD_RC_FALSE, "commit refused") : KTD_RC_SUCCESS;
}

int32_t conRollback(KTDHCN__*) {
  logLine("rollback");
  return KTD_RC_SUCCESS;
}

int32_t conSetAttribute(KTDHCN__*, int32_t, uint32_t, void*) {
  return report(KTD_RC_INVALID_PARAMS, "Invalid parameters.");
}

int32_t conGetAttribute(KTDHCN__*, int32_t id, uint32_t, void* out) {
  switch (id) {
    case KTDPROP_DBMS_NAME:
      // No size is passed in, so the caller's buffer must hold nine bytes.
      std::strcpy(static_cast<char*>(out), "FakeDBMS");
      return KTD_RC_SUCCESS;
    // The two handle patterns differ and fill eight bytes, so a swapped or shortened value shows.
    case KTDPROP_ODBC_HDBC:
      *static_cast<intptr_t*>(out) = intptr_t{0x1122334455667788};
      return KTD_RC_SUCCESS;
    case KTDPROP_ODBC_HENV:
      *static_cast<intptr_t*>(out) = intptr_t{0x0102030405060708};
      return KTD_RC_SUCCESS;
  }
  return report(KTD_RC_INVALID_PARAMS, "Invalid parameters.");
}

int32_t conTestTable(KTDHCN__*, const char* table, int32_t* found) {
  *found = std::strcmp(table, "present") == 0;
  return KTD_RC_SUCCESS;
}

int32_t conCancel(KTDHCN__*) {
  logLine("cancel");
  return KTD_RC_SUCCESS;
}

const tagIKTEnv kEnv = {envCreate, envFree, envSetErrorSink};
const tagIKTCon kCon = {conCreate,       conFree,         conBegin,     conCommit, conRollback,
                        conSetAttribute, conGetAttribute, conTestTable, conCancel};

const tagKTDModuleInterface kRecords[] = {
    {"IKTEnv", nullptr, 1, 0, &kEnv},
    {"IKTCon", nullptr, 1, 0, &kCon},
    {"IKTNull", nullptr, 1, 0, nullptr},
};

}  // namespace

// The name is stored on each call, even when no record matches; a null name becomes empty.
const tagKTDModuleInterface* KTDGetModuleInterface(const char* interfaceName,
                                                   const char* moduleName) {
  g_driver = moduleName ? moduleName : "";
  for (const auto& record : kRecords)
    if (std::strcmp(record.interfaceName, interfaceName) == 0) return &record;
  return nullptr;
}

// The pointer lasts only until the log next changes, so callers copy the text.
extern "C" __attribute__((visibility("default"))) const char* ktdFakeLog() { return g_log.c_str(); }

extern "C" __attribute__((visibility("default"))) void ktdFakeReset() { g_log.clear(); }
