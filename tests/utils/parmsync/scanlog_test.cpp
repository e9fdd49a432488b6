// The scan of the client's spool: which lines reach the protocol, which
// count as errors, and the OEM texts of an RU8PC866 client.
#include <filesystem>

#include "parmdb.h"
#include "parmfixture.h"
#include "registryrun.h"

using parmtest::ansi;
using parmtest::protocolOf;

namespace {

TEST(ParmScanLog, TheSpoolsLinesGoToTheProtocolAndErrorLinesAreCounted) {
  // The 300 letters push ORA-1 past the first piece of the line. It must still be counted once,
  // and the pieces must join without a break in the protocol.
  const std::string longLine = std::string(300, 'x') + "ORA-1\n";
  // The match minds case: of the three lines in the second case, "ora-1 sp2-2" is copied but not
  // counted, which leaves 2 errors.
  const struct {
    const char* what;
    std::string spool;
    std::string protocol;
    int errors;
  } cases[] = {
      {"empty lines are skipped", "a\n\n\nb\n", "a\nb\n", 0},
      {"ORA- and SP2- anywhere in a line", "xORA-00942\nSP2-0734 y\nora-1 sp2-2\n",
       "xORA-00942\nSP2-0734 y\nora-1 sp2-2\n", 2},
      {"a long line is copied whole and counted by its pieces", longLine, longLine, 1},
      {"a last line without its break still ends", "last", "last\n", 0},
      {"an empty spool", "", "", 0},
  };
  for (const auto& c : cases) {
    kttest::TempDir dir;
    const std::string spool = dir.file("tmp.log");
    kttest::writeFile(spool, c.spool);
    // Starts at a value no scan gives, so a count of 0 proves that the scan set it.
    int errors = -1;
    EXPECT_EQ(protocolOf([&] { EXPECT_TRUE(ScanScriptLog(spool, &errors)); }), c.protocol)
        << c.what;
    EXPECT_EQ(errors, c.errors) << c.what;
    // A scan uses up its spool: the file must be gone afterwards, even when it was empty.
    EXPECT_FALSE(std::filesystem::exists(spool)) << c.what;
  }
}

TEST(ParmScanLog, AnOemClientsSpoolArrivesInTheAnsiCodePage) {
  kttest::TempDir dir;
  const std::string spool = dir.file("tmp.log");
  kttest::writeFile(spool, kttest::iconvFromUtf8("CP866", "Параметр\n"));
  // The flag outlives the call, so it is switched off again below; left on, later tests in this
  // process would have their spools converted too.
  SetOemFlag(true);
  int errors = -1;
  const std::string text = protocolOf([&] { ScanScriptLog(spool, &errors); });
  SetOemFlag(false);
  EXPECT_EQ(text, ansi("Параметр\n"));
}

// Without a spool the scan returns false and adds nothing to the protocol.
TEST(ParmScanLog, AMissingSpoolIsNoScan) {
  kttest::TempDir dir;
  int errors = -1;
  EXPECT_EQ(protocolOf([&] { EXPECT_FALSE(ScanScriptLog(dir.file("tmp.log"), &errors)); }), "");
}

}  // namespace
