/*
 * Writes small settings files into a temporary directory and reads them back through the ini
 * reader. A read first stores the reader's defaults and then applies the file's lines from top to
 * bottom, so a later line overrides an earlier one. Fields that have no reader default keep
 * whatever the record held before.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

#include "btrv/btrvreq.h"
#include "kttest.h"

namespace {

// Settings files are found through KTCNFG, pointed at a directory of the
// test's own.
class BtrvReqIni : public testing::Test {
 protected:
  void SetUp() override { setenv("KTCNFG", dir_.path().c_str(), 1); }
  // Runs before dir_ is destroyed, so the variable does not outlive the directory it names.
  void TearDown() override { unsetenv("KTCNFG"); }
  void write(const std::string& name, const std::string& text) {
    kttest::writeFile(dir_.file(name), text);
  }
  kttest::TempDir dir_;
};

struct Want {
  int32_t BtrvReqSettings::*field;
  int32_t value;
};

void expectFields(const BtrvReqSettings& s, std::initializer_list<Want> wants) {
  for (const auto& w : wants) EXPECT_EQ(s.*w.field, w.value);
}

TEST_F(BtrvReqIni, DefaultsThenTheFileInOrder) {
  // Mixes the accepted forms: a comment, a section line, a lower-case key, blanks around the
  // equals sign, and a blank in place of it. The connection string holds '=' and ';' itself, and
  // both must survive as part of the value.
  write("ktreq.ini",
        "; request settings\n"
        "[btrieve]\n"
        "repcount = 7\n"
        "LOCKTYPE=w\n"
        "MINIDUMP=3\n"
        "PORT 99\n"
        "NLS_LANG=AMERICAN_CIS.RU8PC866\n"
        "CONNSTRING = DSN=x;UID=u\n"
        "REPCOUNT=8\n");
  BtrvReqSettings s{};
  // These start values differ from the expected ones, so a field the reader skipped would show.
  s.optLock = 0;
  s.dbgBrk = 1;
  s.miniDump = 9;
  s.nlsLangSpare = 5;
  // A null name selects ktreq.ini.
  EXPECT_EQ(btrvReadReqIni(nullptr, &s), 0);
  // The last REPCOUNT wins; OPTLOCK and DBGBRK take the reader's defaults.
  expectFields(s, {{&BtrvReqSettings::repCount, 8},
                   {&BtrvReqSettings::sleepTime, 500},
                   {&BtrvReqSettings::optLock, 1},
                   {&BtrvReqSettings::dbgBrk, 0},
                   {&BtrvReqSettings::lockBias, 300},
                   {&BtrvReqSettings::waitLock, 1},
                   {&BtrvReqSettings::miniDump, 3},
                   {&BtrvReqSettings::port, 99}});
  EXPECT_EQ(s.miniDumpGiven, 1);
  EXPECT_STREQ(s.nlsLang, "AMERICAN_CIS.RU8PC866");
  EXPECT_STREQ(s.connString, "DSN=x;UID=u");
  EXPECT_EQ(s.nlsLangSpare, 0);

  // Without MINIDUMP the value goes back to 0; fields without reader
  // defaults keep what the earlier read left.
  write("other.ini", "REPCOUNT=x\n");
  // The record is reused on purpose: lockBias returns from 300 to its default 400, while port
  // stays 99 from the first file.
  EXPECT_EQ(btrvReadReqIni("other.ini", &s), 0);
  expectFields(s, {{&BtrvReqSettings::repCount, 0},
                   {&BtrvReqSettings::miniDump, 0},
                   {&BtrvReqSettings::lockBias, 400},
                   {&BtrvReqSettings::port, 99}});
  EXPECT_EQ(s.miniDumpGiven, 0);
  EXPECT_STREQ(s.connString, "DSN=x;UID=u");
}

TEST_F(BtrvReqIni, MissingFileLeavesTheDefaults) {
  BtrvReqSettings s{};
  s.repCount = 1;
  s.miniDump = 4;
  // The defaults are stored even though the answer is -1, so the caller still has a usable record.
  EXPECT_EQ(btrvReadReqIni("absent.ini", &s), -1);
  expectFields(s, {{&BtrvReqSettings::repCount, 100},
                   {&BtrvReqSettings::optLock, 1},
                   {&BtrvReqSettings::miniDump, 0}});
}

TEST_F(BtrvReqIni, LoadFillsTheProcessRecord) {
  const BtrvReqSettings saved = *btrvReqSettings();
  write("ktreq.ini", "SLEEPTIME=250\n");
  EXPECT_EQ(btrvLoadReqSettings(nullptr), 0);
  EXPECT_EQ(btrvReqSettings()->sleepTime, 250);
  // Unlike the reader, the loader answers 0 for a missing file. sleepTime goes from 250 back to
  // the default 500.
  EXPECT_EQ(btrvLoadReqSettings("absent.ini"), 0);
  EXPECT_EQ(btrvReqSettings()->sleepTime, 500);
  *btrvReqSettings() = saved;
}

}  // namespace
