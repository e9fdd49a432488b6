// The help library registry over real help libraries: loose and strict
// ranges, the first covering entry winning even when its library does not
// open, and a failed open tried again.
#include "ui/help/helplibs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

class HelpLibs : public testing::Test {
 protected:
  // The registry is shared by the whole process, since the calls take no handle to one. Entries
  // left behind would cover topics in the next test.
  void TearDown() override { helpRemoveLibraries(); }
  // Creates a help library with no topics and closes it again, so that a later search has to open
  // the file itself. The returned path is the one to register.
  std::string library(const std::string& name) {
    const std::string path = dir.file(name);
    ResLib lib;
    EXPECT_EQ(hlpLibOpen(&lib, path.c_str(), kResOpenCreate), 0);
    resLibClose(&lib);
    return path;
  }

  kttest::TempDir dir;
};

struct Range {
  int32_t first, last;
  const char* name;  // in the test's folder
};

TEST_F(HelpLibs, TheFirstEntryCoveringTheTopicWins) {
  struct Case {
    std::vector<Range> entries;
    int32_t topic;
    bool strict;
    const char* found;  // null: none
    int error;
    int32_t searched;
  };
  // A strict search tries the topic only against entries with explicit ranges and then repeats the
  // search for topic 0. With {10, 20} and {0, 0} registered, topic 20 is found in a.hlb and
  // searched stays 20, while topic 21 falls through to b.hlb and searched becomes 0.
  const Case cases[] = {
      {{{100, 0, "a.hlb"}}, 150, false, "a.hlb", 0, 150},  // last 0: no bound
      {{{100, 0, "a.hlb"}}, 99, false, nullptr, kHelpNoEntry, 99},
      {{{100, 0, "a.hlb"}}, 150, true, nullptr, kHelpNoEntry, 0},  // and topic 0 is not covered
      {{{0, 0, "a.hlb"}}, 150, true, "a.hlb", 0, 0},               // strict, then loose for 0
      {{{0, 0, "a.hlb"}}, 0, true, "a.hlb", 0, 0},
      {{{10, 20, "a.hlb"}, {0, 0, "b.hlb"}}, 20, true, "a.hlb", 0, 20},
      {{{10, 20, "a.hlb"}, {0, 0, "b.hlb"}}, 21, true, "b.hlb", 0, 0},
      {{{10, 20, "a.hlb"}, {0, 0, "b.hlb"}}, 15, false, "a.hlb", 0, 15},
      {{{0, 0, "b.hlb"}, {10, 20, "a.hlb"}}, 15, false, "b.hlb", 0, 15},  // registration order
      // A library that cannot be opened still ends the search.
      {{{10, 20, "missing.hlb"}, {0, 0, "b.hlb"}}, 15, false, "missing.hlb", kResCannotOpen, 15},
      {{{10, 20, "missing.hlb"}, {0, 0, "b.hlb"}}, 15, true, "missing.hlb", kResCannotOpen, 15},
  };
  library("a.hlb");
  library("b.hlb");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.topic) + (c.strict ? " strict" : " loose"));
    for (const Range& r : c.entries)
      ASSERT_TRUE(helpAddLibrary(r.first, r.last, dir.file(r.name).c_str()));
    // The three outputs start at values that the cases do not expect, so one left unwritten shows
    // up. When no entry matches, the file name has to come back null and not "stale".
    int error = 99;
    const char* fileName = "stale";
    int32_t searched = -5;
    ResLib* lib = c.strict ? helpFindLibraryEx(c.topic, &error, &fileName, &searched)
                           : helpFindLibrary(c.topic, &error);
    EXPECT_EQ(error, c.error);
    // A missing library gives no pointer although its entry was found; the file name is still
    // reported for it.
    EXPECT_EQ(lib != nullptr, c.found && c.error == 0);
    if (c.strict) {
      EXPECT_EQ(fileName ? std::string(fileName) : "(none)",
                c.found ? dir.file(c.found) : "(none)");
      EXPECT_EQ(searched, c.searched);
    }
    if (lib) {
      EXPECT_EQ(lib->fileName, dir.file(c.found));
    }
    helpRemoveLibraries();
  }
}

TEST_F(HelpLibs, AFailedOpenIsTriedAgainAtTheNextSearch) {
  // Only the name is registered here; no file exists under it until library() runs below.
  const std::string path = dir.file("late.hlb");
  ASSERT_TRUE(helpAddLibrary(0, 0, path.c_str()));
  int error = 0;
  EXPECT_EQ(helpFindLibrary(3, &error), nullptr);
  EXPECT_EQ(error, kResCannotOpen);
  // The file appears without a new registration, so the next search can succeed only by trying the
  // same entry again.
  library("late.hlb");
  ResLib* lib = helpFindLibrary(3, &error);
  EXPECT_EQ(error, 0);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(helpFindLibrary(4, &error), lib);  // opened once, kept open
}

TEST_F(HelpLibs, ANullNameRegistersNothing) {
  EXPECT_FALSE(helpAddLibrary(0, 0, nullptr));
  int error = 0;
  EXPECT_EQ(helpFindLibrary(0, &error), nullptr);
  EXPECT_EQ(error, kHelpNoEntry);
}

TEST_F(HelpLibs, TheEntryKeepsItsOwnCopyOfTheName) {
  std::string name = library("own.hlb");
  ASSERT_TRUE(helpAddLibrary(0, 0, name.c_str()));
  // Overwrites the characters in place, as the length stays the same. An entry that had kept the
  // caller's pointer would now look for a file named "xxx...".
  name.assign(name.size(), 'x');
  int error = 0;
  EXPECT_NE(helpFindLibrary(1, &error), nullptr);
  EXPECT_EQ(error, 0);
}

}  // namespace
