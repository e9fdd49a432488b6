/*
 * Checks ini lookups both inside this process and through a separate probe program. The fixture's
 * tests write a file into a temporary directory and read it back through lookup(). Results are
 * remembered by key alone, whatever the path, so a key used in two tests would carry the first
 * result into the second. The probe starts with a cache of its own and finds its file through the
 * working directory.
 */
#include <fstream>

#include "dbcommon.h"
#include "kttest.h"

namespace {

// The cache lives for the process, so every case here uses keys of its own.
class IniCache : public ::testing::Test {
 protected:
  std::string lookup(const std::string& key, size_t size = 64) {
    std::vector<char> buf(size + 1, 'X');
    if (!readIniCached(ini.c_str(), key.c_str(), buf.data(), size)) return "<none>";
    EXPECT_EQ(buf[size], 'X') << "wrote past the buffer";
    return buf.data();
  }
  kttest::TempDir dir;
  std::string ini = dir.file("ktreq.ini");
};

TEST_F(IniCache, LineGrammar) {
  // Blanks before the key are skipped but a tab is not, key case matters, and only the first
  // equals sign separates.
  kttest::writeFile(ini,
                    "\n"
                    "  SPACED  =  two words  \n"
                    ";COMMENTED=x\n"
                    "lowercase=x\n"
                    "NOEQUALS\n"
                    "NESTED=a=b\n"
                    "CRLF=v\r\n"
                    "\tTABBED=x\n");
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"SPACED", "two words"}, {"COMMENTED", "<none>"}, {"LOWERCASE", "<none>"},
      {"NOEQUALS", "<none>"},  {"NESTED", "a=b"},       {"CRLF", "v"},
      {"TABBED", "<none>"},    {"ABSENT", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.key), c.value) << c.key;
}

TEST_F(IniCache, EveryKeyIsReadFromTheFileOnce) {
  kttest::writeFile(ini, "FIRSTVALUE=one\nEMPTYVALUE=\n");
  EXPECT_EQ(lookup("FIRSTVALUE"), "one");
  EXPECT_EQ(lookup("LATEKEY"), "<none>");
  EXPECT_EQ(lookup("EMPTYVALUE"), "");
  kttest::writeFile(ini, "FIRSTVALUE=two\nLATEKEY=here\nEMPTYVALUE=now\n");
  EXPECT_EQ(lookup("FIRSTVALUE"), "one");
  EXPECT_EQ(lookup("LATEKEY"), "<none>");
  // The empty value was found on first reading; from the cache it counts as missing.
  EXPECT_EQ(lookup("EMPTYVALUE"), "<none>");

  kttest::TempDir other;
  kttest::writeFile(other.file("x.ini"), "FIRSTVALUE=elsewhere\n");
  char buf[16];
  ASSERT_TRUE(readIniCached(other.file("x.ini").c_str(), "FIRSTVALUE", buf, sizeof buf));
  EXPECT_STREQ(buf, "one");
}

TEST_F(IniCache, LongValueIsCutAndTheCutIsKept) {
  kttest::writeFile(ini, "LONGVALUE=abcdefgh\n");
  EXPECT_EQ(lookup("LONGVALUE", 4), "abc");
  // The first lookup stored "abc", so a larger buffer gains nothing, while a smaller one cuts the
  // stored text again.
  EXPECT_EQ(lookup("LONGVALUE", 64), "abc");
  EXPECT_EQ(lookup("LONGVALUE", 2), "a");
}

TEST_F(IniCache, MissingFileFindsNothing) { EXPECT_EQ(lookup("NOFILEKEY"), "<none>"); }

TEST(IniCacheProgram, ReadsKtreqIniOfTheCurrentDirectory) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("ktreq.ini"), "; settings\nCHECKNUMBER10 = 1\nSQLQUERYTRACEMODE=2\n");
  std::string out;
  int rc = kttest::runProgram({kttest::testBinDir() + "/inicache_probe", "CHECKNUMBER10",
                               "SQLQUERYTRACEMODE", "UNICODEDB", "CHECKNUMBER10"},
                              &out, dir.path());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "CHECKNUMBER10=1\nSQLQUERYTRACEMODE=2\nUNICODEDB missing\nCHECKNUMBER10=1\n");
}

}  // namespace
