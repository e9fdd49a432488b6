// The module's entry, its environment's property reading, the slot guard and
// what the shared library exports.
#include <sstream>

#include "core/ktexception.h"
#include "gatefixture.h"
#include "handles.h"
#include "os/osmodule.h"
#include "slotguard.h"

using namespace gatetest;

namespace {

// Tests the module from the outside in: lookup of its interfaces, the symbols its library exports,
// environment creation with good and bad properties, handle ownership, and the guard around
// operations. The first tests reach it through the tables that module() loads, and the guard is
// called directly with a probe object. Errors are observed in two ways, by the returned code and
// by the records a Sink collects, and several tests check that both agree.
TEST(ModuleEntry, AnswersItsInterfacesByExactName) {
  const Module& m = module();
  ASSERT_NE(m.entry, nullptr) << osModuleError();
  struct Case {
    const char* name;
    const char* moduleName;
    bool offered;
  } cases[] = {
      {"IKTEnv", "odbcgate", true},
      {"IKTCon", "anything", true},
      {"IKTCon", nullptr, true},
      {"iktenv", "odbcgate", false},
      {"IKTRecordSet", "odbcgate", false},
      {"IKTEnv ", "odbcgate", false},
      {"", "odbcgate", false},
      {nullptr, "odbcgate", false},
  };
  for (const auto& c : cases) {
    const tagKTDModuleInterface* rec = m.entry(c.name, c.moduleName);
    // The interface name must match to the letter, so another case, a trailing blank or null finds
    // nothing. The module name plays no part, and even null is accepted.
    EXPECT_EQ(rec != nullptr, c.offered) << (c.name ? c.name : "(null)");
    if (rec) {
      EXPECT_STREQ(rec->interfaceName, c.name);
      EXPECT_EQ(rec->moduleName, nullptr);
      EXPECT_EQ(rec->one, 1);
      EXPECT_EQ(rec->zero, 0);
      EXPECT_NE(rec->table, nullptr);
    }
  }
}

TEST(ModuleEntry, SharedLibraryExportsOnlyTheEntry) {
  std::string out;
  ASSERT_EQ(
      kttest::runProgram(
          {"/usr/bin/nm", "-D", "--defined-only", kttest::binDir() + "/libodbcgate.so"}, &out),
      0)
      << out;
  std::istringstream lines(out);
  std::vector<std::string> functions;
  for (std::string line; std::getline(lines, line);) {
    // A line of nm for a defined symbol holds address, kind and name.
    std::istringstream words(line);
    std::string address, kind, name;
    words >> address >> kind >> name;
    // Counts global functions, weak symbols and indirect functions; other kinds, such as data, are
    // passed over.
    if (kind == "T" || kind == "W" || kind == "i") functions.push_back(name);
  }
  // Comparing the whole list shows both that the entry is exported and that no other function is.
  EXPECT_EQ(functions, std::vector<std::string>{"KTDGetModuleInterface"}) << out;
}

// Environment creation reads every record, reports each bad one through the
// sink and still succeeds.
TEST(EnvironmentCreate, ReportsBadPropertiesAndGoesOn) {
  const Module& m = module();
  ASSERT_NE(m.env, nullptr);
  int32_t v2 = 0, v3 = 1, bad = 7, encoding = KTDENC_ANSI;
  struct Case {
    const char* what;
    tagKTDPROPERTY prop;
    bool reported;
    // Each reported record ends with failed set to 1. A well-formed KTDPROP_CLIENT_ENCODING ends
    // the same way but without an error record, so the two columns are checked separately.
    uint8_t failedAfter;
  } cases[] = {
      {"default version", longProp(KTDPROP_ODBC_VERSION, nullptr, KTDMODE_DEFAULT), false, 0},
      {"ODBC 3", longProp(KTDPROP_ODBC_VERSION, &v3), false, 0},
      {"ODBC 2", longProp(KTDPROP_ODBC_VERSION, &v2), false, 0},
      {"version 7", longProp(KTDPROP_ODBC_VERSION, &bad), true, 1},
      {"version as text", textProp(KTDPROP_ODBC_VERSION, "3"), true, 1},
      {"client encoding", longProp(KTDPROP_CLIENT_ENCODING, &encoding), false, 1},
      {"client encoding as text", textProp(KTDPROP_CLIENT_ENCODING, "2"), true, 1},
      {"unknown id", longProp(77, &v3), true, 1},
      {"connection id", textProp(KTDPROP_DSN, "x"), true, 1},
  };
  for (auto& c : cases) {
    // The case under test sits between two good records.
    tagKTDPROPERTY props[] = {longProp(KTDPROP_CLIENT_ENCODING, &encoding), c.prop,
                              longProp(KTDPROP_ODBC_VERSION, &v3)};
    // A new sink for each case keeps the count of records to that case alone.
    Sink sink;
    KTDHEN__* env = nullptr;
    EXPECT_EQ(m.env->KTDEnv_Create(&env, 3, props, &sink), KTD_RC_SUCCESS) << c.what;
    ASSERT_NE(env, nullptr) << c.what;
    EXPECT_EQ(props[1].failed, c.failedAfter) << c.what;
    // The record after the tested one must remain unmarked, whatever happened before it.
    EXPECT_EQ(props[2].failed, 0) << c.what;
    ASSERT_EQ(sink.errors.size(), c.reported ? 1u : 0u) << c.what;
    if (c.reported) {
      const tagKTDErrorInfo& e = sink.errors[0];
      EXPECT_STREQ(e.message, "Invalid parameters.") << c.what;
      EXPECT_EQ(e.code, KTD_RC_INVALID_PARAMS);
      // Folds the three status numbers into one comparison: 1, 0 and 1 give 101.
      EXPECT_EQ(e.status1 * 100 + e.status2 * 10 + e.status3, 101) << c.what;
      EXPECT_STREQ(e.sqlState, "");
      EXPECT_EQ(e.nativeError, 0);
      EXPECT_EQ(e.notify, 1);
      // The error names the very environment that was created in spite of it.
      EXPECT_EQ(e.raisingObject, env);
    }
    EXPECT_EQ(m.env->KTDEnv_Free(env), KTD_RC_SUCCESS);
  }
}

TEST(EnvironmentCreate, SinkCanBeReplaced) {
  Env env;
  Sink other;
  ASSERT_EQ(module().env->KTDEnv_SetErrorSink(env.handle, &other), KTD_RC_SUCCESS);
  int32_t bad = 9;
  // An id the connection does not know. Unlike environment creation, which goes on, connection
  // creation returns 4 here.
  tagKTDPROPERTY prop = longProp(KTDPROP_LOGIN_TIMEOUT + 100, &bad);
  KTDHCN__* con = nullptr;
  // A connection made after the change reports to the new sink.
  EXPECT_EQ(module().con->KTDCon_Create(env.handle, &con, 1, &prop), 4);
  // The first sink must stay empty, or the error would have gone to both.
  EXPECT_TRUE(env.sink.errors.empty());
  EXPECT_TRUE(other.has("Invalid parameters."));
}

TEST(HandleOwnership, FreeingTheEnvironmentFreesItsConnections) {
  kttest::TempDir dir;
  std::string cs = kttest::sqliteConnString(dir);
  {
    // Declared in an inner block so that the environment closes its database before the temporary
    // directory is removed.
    Env env;
    KTDHCN__ *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(env.connect(cs, &a), KTD_RC_SUCCESS);
    ASSERT_EQ(env.connect(cs, &b), KTD_RC_SUCCESS);
    ASSERT_EQ(env.connect(cs, &c), KTD_RC_SUCCESS);
    // One freed first, the others with the environment: the sanitizer build
    // sees a double free or a leak.
    EXPECT_EQ(module().con->KTDCon_Free(b), KTD_RC_SUCCESS);
  }
}

// Anything thrown inside an operation comes out of the guard as the
// module's error of the nearest kind, reported through the sink.
TEST(SlotGuard, TurnsEveryExceptionIntoAReportedCode) {
  // Adds nothing to the base; it only gives the guard a handle object to report for.
  struct Probe : KTDHndBase {
    using KTDHndBase::KTDHndBase;
  };
  // An allocation failure and an unknown exception share code 4 and differ only in the message. A
  // KTException becomes the conversion error -4 and its own text is replaced, while an error the
  // module raised itself keeps its code 8.
  struct Case {
    const char* what;
    void (*raise)();
    int32_t code;
    const char* message;
  } cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, 4, "Resource de/allocation error"},
      {"number type", [] { throw KTException("Overflow"); }, -4, "Conversion error"},
      {"anything else", [] { throw 42; }, 4, "General fault."},
      {"module error", [] { throw ktdError(nullptr, KTDErrKind::NotSupported); }, 8,
       "This feature isn't supported."},
  };
  for (const auto& c : cases) {
    Sink sink;
    Probe probe(&sink);
    int32_t rc = ktdGuard(&probe, &sink, [&]() -> int32_t {
      c.raise();
      // Reached only if nothing was thrown; no case expects 3, so a swallowed exception would
      // show.
      return 3;
    });
    EXPECT_EQ(rc, c.code) << c.what;
    ASSERT_EQ(sink.errors.size(), 1u) << c.what;
    EXPECT_STREQ(sink.errors[0].message, c.message) << c.what;
  }
}

}  // namespace
