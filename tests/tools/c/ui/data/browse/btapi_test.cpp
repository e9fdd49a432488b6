// A browser made after a Bt API database was opened and closed, each in a
// run of the record layer of its own: the database's close leaves nothing
// behind that the browser's creation trips on.  Outside a run the record
// layer answers 20 (inactive) to the database as to every caller.
#include "btrv/core/btapi.h"

#include <gtest/gtest.h>

#include "browsefixture.h"

namespace {

class BrowseAfterBtApi : public BrowseTest {
 protected:
  void SetUp() override {}  // each step of the test starts the record layer itself

  // Opens the demo database, reads a record through its table and closes
  // both; the database's error code, 0 when it opened.
  int32_t readThroughBtApi(const std::string& dir) {
    const std::string dict = dir + "/demo.def";
    BtErrorInfo info{};
    BtDatabase* db = BtOpenDataBaseSimple(dict.c_str(), dir.c_str(), 1, &info);
    if (!db) return info.code;
    BtTable* t = BtOpenTable(db, "demo.dbt", 0, 0, nullptr);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(BtFetchNext(t), 0);
    BtCloseTable(t);
    BtCloseDataBase(db);
    return 0;
  }
};

TEST_F(BrowseAfterBtApi, ABrowserOpensAfterADatabaseWasClosed) {
  ++made_;
  run({"mkdemo", folder(), "3"});
  const std::string dir = folder();
  EXPECT_EQ(readThroughBtApi(dir), 20);

  BrowseTest::SetUp();
  ASSERT_EQ(readThroughBtApi(dir), 0);
  BrowseTest::TearDown();

  BrowseTest::SetUp();
  dictSetDirs(dir.c_str());
  dictSetPath("demo");
  ASSERT_EQ(btrvOpen(&file_, path().c_str(), 0, 4096, 255, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  console();
  openBrowser();
  EXPECT_EQ(browser_->list.rowCount, 3);
}

}  // namespace
