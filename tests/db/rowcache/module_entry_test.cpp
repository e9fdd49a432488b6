// The module as a client meets it: loaded by name, asked for interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "ktdproto.h"
#include "kttest.h"
#include "os/osmodule.h"

namespace {

// Loads the row cache library once for the suite, looks up its entry function by name and checks
// what a caller gets back. The static library handle and function pointer are set before the first
// test, and the tests share them. They check which pairs of names are answered, that a record and
// its table keep their addresses between calls, and that the library exports a single function.
// That last check reads the symbol list of the file and makes no call into the module.
class ModuleEntry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = osModuleLoad(kttest::binDir() + "/librowcache.so");
    ASSERT_NE(module, nullptr) << osModuleError();
    entry =
        reinterpret_cast<KTDGetModuleInterface_t>(osModuleSymbol(module, "KTDGetModuleInterface"));
    ASSERT_NE(entry, nullptr);
  }
  static void* module;
  static KTDGetModuleInterface_t entry;
};
void* ModuleEntry::module = nullptr;
KTDGetModuleInterface_t ModuleEntry::entry = nullptr;

TEST_F(ModuleEntry, AnswersOnlyTheRecordsetInterfacesOfItsDriver) {
  struct Case {
    const char* iface;
    const char* driver;
    bool answered;
  } cases[] = {
      {"IKTRecordSet", "rowcache", true},  {"IKTMultiRecordSet", "rowcache", true},
      {"IKTRecordSet", "ROWCACHE", true},  {"IKTMultiRecordSet", "RowCache", true},
      {"iktrecordset", "rowcache", false}, {"IKTRecordSetX", "rowcache", false},
      {"IKTRecordSe", "rowcache", false},  {"IKTEnv", "rowcache", false},
      {"IKTCon", "rowcache", false},       {"IKTCmd", "rowcache", false},
      {"IKTRecordSet", "odbcgate", false}, {"IKTRecordSet", "rowcache2", false},
      {"IKTRecordSet", "", false},
  };
  for (auto& c : cases) {
    const tagKTDModuleInterface* r = entry(c.iface, c.driver);
    EXPECT_EQ(r != nullptr, c.answered) << c.iface << " / " << c.driver;
    if (r == nullptr) continue;
    // On char pointers EXPECT_EQ compares addresses, not text. The record holds the caller's own
    // pointer, so the caller's string must live as long as the name is read.
    EXPECT_EQ(r->interfaceName, c.iface);
    EXPECT_EQ(r->moduleName, c.driver);
    EXPECT_EQ(r->one, 1);
    EXPECT_EQ(r->zero, 0);
    EXPECT_NE(r->table, nullptr);
  }
}

TEST_F(ModuleEntry, RecordsAndTablesStayPut) {
  // Equal text in separate storage, so the pointer in the record shows which call wrote it last.
  std::string name1 = "IKTRecordSet", name2 = "IKTRecordSet";
  const tagKTDModuleInterface* first = entry(name1.c_str(), "rowcache");
  const void* table = first->table;
  const tagKTDModuleInterface* second = entry(name2.c_str(), "ROWCACHE");
  EXPECT_EQ(first, second);
  // Both calls answered the same record, so the name seen through first has changed as well.
  EXPECT_EQ(second->interfaceName, name2.c_str());
  EXPECT_EQ(second->table, table);

  const tagKTDModuleInterface* multi = entry("IKTMultiRecordSet", "rowcache");
  // Each interface keeps its own record, so the first answer is unchanged.
  EXPECT_NE(multi, first);
  EXPECT_EQ(first->table, table);

  // The multi-recordset table shares slots 0 to 37 and AddField.
  auto rs = static_cast<const tagIKTRecordSet*>(table);
  auto mrs = static_cast<const tagIKTMultiRecordSet*>(multi->table);
  EXPECT_EQ(std::memcmp(&rs->rs, &mrs->rs, sizeof rs->rs), 0);
  EXPECT_EQ(rs->KTDRSet_AddField, mrs->KTDRSet_AddField);
  EXPECT_NE(mrs->KTDMRSet_Create, rs->rs.KTDRSet_Create);
  const void* const* slots = reinterpret_cast<const void* const*>(mrs);
  // The table is read as a flat array of pointers, which holds only while its members are all
  // function pointers without gaps.
  for (int i = 0; i < 42; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  slots = reinterpret_cast<const void* const*>(rs);
  for (int i = 0; i < 42; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST_F(ModuleEntry, ExportsOnlyTheEntryFunction) {
  std::string out;
  ASSERT_EQ(
      kttest::runProgram(
          {"/usr/bin/nm", "-D", "--defined-only", kttest::binDir() + "/librowcache.so"}, &out),
      0)
      << out;
  std::set<std::string> functions;
  std::istringstream lines(out);
  std::string addr, kind, name;
  // Each line must give three words. An undefined symbol has no address and would shift the reads,
  // which is why nm gets --defined-only.
  while (lines >> addr >> kind >> name)
    if (kind == "T" || kind == "W" || kind == "i") functions.insert(name);
  EXPECT_EQ(functions, std::set<std::string>{"KTDGetModuleInterface"}) << out;
}

}  // namespace
