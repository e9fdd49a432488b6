// Set directory (17): each client's base folder for relative names, what
// it refuses, and files created under it as the sqlite3 shell sees them.
#include <filesystem>

#include "btrtest.h"

namespace {

using namespace btrtest;
namespace fs = std::filesystem;

const uint16_t X = 0x100;

std::string intLayout() { return layout(10, 1, {{1, 4, X, 1}}); }

// Operation 17 for a client: the folder as the key, its length + 1, key 0.
int16_t setDirectory(const std::string& client, const std::string& folder) {
  uint8_t pos[128] = {};
  uint32_t len = 0;
  std::string key = cname(folder);
  return btrCallId()(17, pos, nullptr, &len, key.data(), uint8_t(key.size()), 0,
                     reinterpret_cast<const uint8_t*>(client.data()));
}

// Create (14) of a relative name for a client.
int16_t createFor(const std::string& client, const std::string& name) {
  uint8_t pos[128] = {};
  std::string data = intLayout(), key = cname(name);
  uint32_t len = uint32_t(data.size());
  return btrCallId()(14, pos, data.data(), &len, key.data(), uint8_t(key.size()), 0,
                     reinterpret_cast<const uint8_t*>(client.data()));
}

class SetDirectory : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.file("a/sub"));
    fs::create_directories(dir.file("b"));
    ASSERT_EQ(create(dir.file("a/x.btr"), intLayout()), 0);
    kttest::writeFile(dir.file("plain"), "not a folder");
  }
  void TearDown() override {
    for (uint16_t n : {1, 2, 3}) clientCall(25, clientId(n));
  }
  kttest::TempDir dir;
};

TEST_F(SetDirectory, RelativeNamesFollowEachClientsBase) {
  const std::string one = clientId(1), two = clientId(2);
  ASSERT_EQ(setDirectory(one, dir.file("a")), 0);
  ASSERT_EQ(setDirectory(two, dir.file("b")), 0);
  File a(one), b(two);
  EXPECT_EQ(a.open("x.btr"), 0);
  EXPECT_EQ(b.open("x.btr"), 12) << "the other client's base has no such file";
  // A relative folder is taken in the old base.
  ASSERT_EQ(setDirectory(two, "../a/sub"), 0);
  ASSERT_EQ(createFor(two, "y.btr"), 0);
  EXPECT_TRUE(fs::exists(dir.file("a/sub/y.btr")));
  EXPECT_EQ(shell(dir.file("a/sub/y.btr"), "select count(*) from rec"), "0\n");
  // An absolute name ignores the base.
  File c(two);
  EXPECT_EQ(c.open(dir.file("a/x.btr")), 0);
}

TEST_F(SetDirectory, RefusesWhatIsNoFolderAndKeepsTheBase) {
  const std::string one = clientId(3);
  ASSERT_EQ(setDirectory(one, dir.file("a")), 0);
  for (const std::string& bad : {dir.file("plain"), dir.file("none"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(setDirectory(one, bad), 35);
    File f(one);
    EXPECT_EQ(f.open("x.btr"), 0);
  }
}

}  // namespace
