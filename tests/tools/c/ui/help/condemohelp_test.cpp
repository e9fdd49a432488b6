// condemo's help commands over the help data files, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpdata.h"
#include "kttest.h"

namespace {

// "Guide" is source 2, and the entry for field 9 under it points to source 7, hence "manual.hlp"
// and page 105. Id 8 has no entry, so the status 9 is printed alone; a folder that does not exist
// prints 1. A name starting with ":" gives the file directly, with the id as its page.
TEST(CondemoHelp, HelpResolveReadsTheDataFilesOfTheToolsFolder) {
  helpDataTakeRecordManager();
  kttest::TempDir dir;
  const HelpSource sources[] = {{2, 1, 2, "Guide"}, {7, 0, 0, "manual.hlp"}};
  const HelpEntry entries[] = {{14, 105, 7, 9, 2, 2, 0, "", 0}};
  ASSERT_EQ(helpDataWriteSources(dir.path(), sources, 2), 0);
  ASSERT_EQ(helpDataWriteEntries(dir.path(), entries, 1), 0);
  struct Case {
    std::string folder, name, id;
    const char* printed;
  };
  const Case cases[] = {
      {dir.path(), "Guide", "9", "manual.hlp 105\n"},
      {dir.path(), "Guide", "8", "9\n"},
      {dir.path() + "/none", "Guide", "9", "1\n"},
      {dir.path(), ":direct.hlp", "4", "direct.hlp 4\n"},
  };
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.name + " " + c.id);
    std::string out;
    // The exit code stays 0 even when a lookup fails; the failure shows only in the printed
    // status.
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/condemo", "helpresolve", "--tooldir",
                                  c.folder, c.name, c.id},
                                 &out),
              0);
    EXPECT_EQ(out, c.printed);
  }
  helpDataDropRecordManager();
}

}  // namespace
