// The server version as the INHERIT steps read it, from a v$instance view
// in an SQLite file.
#include "parmfixture.h"
#include "registryrun.h"

using parmtest::Connection;

namespace {

TEST(ParmVersion, TheVersionTextIsCutAtEachDot) {
  std::string fifty, fiftyOne = "1";
  // Builds fifty ones joined by 49 dots; one more piece in front makes fifty-one. The pair marks
  // the limit: fifty pieces are accepted, fifty-one are a failure.
  for (int i = 0; i < 50; ++i) fifty += i ? ".1" : "1";
  fiftyOne += "." + fifty;
  // Each piece gives its leading digits, so '12c.x.7beta' reads as 12, 0, 7. An empty text
  // succeeds with no numbers, but a dot with nothing after it fails, and so does any row count
  // other than one.
  const struct {
    const char* what;
    std::string rows;  // the view's select
    int ok;
    std::vector<int> numbers;
  } cases[] = {
      {"an Oracle 11 version", "SELECT '11.2.0.4.0'", 1, {11, 2, 0, 4, 0}},
      {"two pieces", "SELECT '19.3'", 1, {19, 3}},
      {"pieces without digits give 0", "SELECT '12c.x.7beta'", 1, {12, 0, 7}},
      {"one piece", "SELECT '23'", 1, {23}},
      {"an empty text gives no number", "SELECT ''", 1, {}},
      {"a trailing dot", "SELECT '12.1.'", 0, {}},
      {"a lone dot", "SELECT '.'", 0, {}},
      {"fifty pieces", "SELECT '" + fifty + "'", 1, std::vector<int>(50, 1)},
      {"fifty-one pieces", "SELECT '" + fiftyOne + "'", 0, {}},
      {"no row", "SELECT '12.1' WHERE 0", 0, {}},
      {"two rows", "SELECT '12.1' UNION ALL SELECT '11.2'", 0, {}},
  };
  for (const auto& c : cases) {
    kttest::TempDir dir;
    const std::string conn = kttest::sqliteConnString(dir);
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(conn, "CREATE VIEW \"v$instance\"(version) AS " + c.rows, &out),
              0)
        << out;
    // GetServerVersion takes no connection argument, so db must be open before the call and stay
    // in scope.
    Connection db(conn);
    ASSERT_TRUE(db.ok()) << db.message();
    // The 99 must be gone after a success, which shows that old contents are replaced and not
    // appended to.
    std::vector<int> numbers{99};
    EXPECT_EQ(GetServerVersion(numbers), c.ok) << c.what;
    // After a failure the vector's contents are left unchecked, so callers can't count on them.
    if (c.ok) {
      EXPECT_EQ(numbers, c.numbers) << c.what;
    }
  }
}

// The fresh database has no v$instance view, so the query itself fails; the result is 0, the same
// as for a version that can't be used.
TEST(ParmVersion, AFailedQueryIsAFailure) {
  kttest::TempDir dir;
  Connection db(kttest::sqliteConnString(dir));
  ASSERT_TRUE(db.ok()) << db.message();
  std::vector<int> numbers;
  EXPECT_EQ(GetServerVersion(numbers), 0);
}

}  // namespace
