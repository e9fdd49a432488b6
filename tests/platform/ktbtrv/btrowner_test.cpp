// Owner names: set once, asked for at open, never in the file in clear.
#include "btrtest.h"

namespace {

using namespace btrtest;

class Owner : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("owned.btr");
    // Records are 8 bytes, the 4 of le32(1) and the 4 of "data", and the one key covers bytes 1 to
    // 4.
    ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le32(1) + "data"), 0);
  }
  // Set owner with the name in the data and key buffers.
  int16_t setOwner(const std::string& data, const std::string& key, int8_t mode) {
    // With no capacity given, call sends exactly these bytes and lengths, so the caller's strings
    // must carry their own terminating zero.
    f.data = data;
    f.key = key;
    return f.call(29, mode);
  }
  // An open with an owner name in the data buffer ("" none).
  int16_t openWith(File& g, const std::string& owner, int8_t mode = 0) {
    // The length sent counts the terminator: "abc" goes as 4 bytes, while an empty owner goes as a
    // null pointer with length 0.
    std::string name = cname(path), data = owner.empty() ? "" : owner + '\0';
    uint32_t len = uint32_t(data.size());
    // This bypasses File::open, so g.opened_ stays false and g's destructor closes nothing. A test
    // that gets status 0 here must call g.close() itself.
    int16_t st = btrCall()(0, g.pos, data.empty() ? nullptr : data.data(), &len, name.data(),
                           uint8_t(name.size()), mode);
    return st;
  }
  // Declared before f: members are destroyed in reverse order, so f closes its file before dir's
  // destructor runs.
  kttest::TempDir dir;
  std::string path;
  File f;
};

TEST_F(Owner, SetOwnerChecksItsNameAndModeAndSetsOnce) {
  struct Case {
    const char* what;
    std::string data, key;
    int8_t mode;
    int16_t status;
  } cases[] = {
      {"names that differ", std::string("abc\0", 4), std::string("abd\0", 4), 0, 51},
      {"a name of nine characters", std::string("abcdefghi\0", 10), std::string("abcdefghi\0", 10),
       0, 51},
      {"an empty name", std::string("\0", 1), std::string("\0", 1), 0, 51},
      {"an encrypting mode", std::string("abc\0", 4), std::string("abc\0", 4), 2, 1},
      {"the other encrypting mode", std::string("abc\0", 4), std::string("abc\0", 4), 3, 1},
      {"a mode there is not", std::string("abc\0", 4), std::string("abc\0", 4), 4, 1},
  };
  // The refused calls come first and must leave no owner row behind; otherwise the set expected to
  // succeed below would not be the first one.
  for (const auto& c : cases) EXPECT_EQ(setOwner(c.data, c.key, c.mode), c.status) << c.what;
  EXPECT_EQ(shell(path, "select count(*) from meta where k = 'owner'"), "0\n");
  ASSERT_EQ(setOwner(std::string("abc\0", 4), std::string("abc\0", 4), 0), 0);
  EXPECT_EQ(setOwner(std::string("xyz\0", 4), std::string("xyz\0", 4), 0), 50);
  // x'616263' is "abc" in bytes, searched for inside the stored values; the search through
  // readFile below covers the file's raw bytes as well.
  EXPECT_EQ(shell(path, "select count(*) from meta where instr(v, x'616263')"), "0\n");
  EXPECT_EQ(shell(path, "select length(v) from meta where k = 'owner'"), "49\n");
  EXPECT_EQ(kttest::readFile(path).find("abc"), std::string::npos);
}

TEST_F(Owner, AnOpenNeedsTheRightName) {
  ASSERT_EQ(setOwner(std::string("abc\0", 4), std::string("abc\0", 4), 0), 0);
  File g, h;
  EXPECT_EQ(openWith(g, "abd"), 51);
  EXPECT_EQ(openWith(g, ""), 51);
  EXPECT_EQ(openWith(g, "abcdefghij"), 51);
  // The refused opens left f's owner setting as it was, so the right name still opens the file
  // beside f.
  ASSERT_EQ(openWith(h, "abc"), 0);
  EXPECT_EQ(h.get(12, 0), 0);
  EXPECT_EQ(h.insert(le32(2) + "more"), 0);
  EXPECT_EQ(h.close(), 0);
}

TEST_F(Owner, AccessModeOneLetsAnOpenWithoutTheNameRead) {
  ASSERT_EQ(setOwner(std::string("abc\0", 4), std::string("abc\0", 4), 1), 0);
  File g;
  ASSERT_EQ(openWith(g, ""), 0);
  EXPECT_EQ(g.get(12, 0), 0);
  EXPECT_EQ(g.insert(le32(2) + "more"), 46);
  EXPECT_EQ(g.close(), 0);
  // Mode 1 lets in an open with no name at all, but a wrong name is still refused.
  EXPECT_EQ(openWith(g, "abd"), 51);
}

}  // namespace
