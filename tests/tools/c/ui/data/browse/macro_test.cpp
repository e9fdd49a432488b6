// User macros over the marked records through a fake script host: the
// names looked for, the array of positions, the result pushed back as a
// key, the flags, and names that would leave the macro path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "browsefixture.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browsemacro.h"
#include "ui/data/browse/browsemark.h"
#include "ui/engine/progress.h"
#include "ui/hostseam.h"

namespace {

// Records what browseRunUserMacro asks of the script host and holds the answers to give back.
// UserMacro owns a new one for each test, so the lists start empty and a test clears them itself
// between two runs.
struct FakeHost {
  std::vector<std::string> looked, ran, procs;
  std::vector<int32_t> array;
  std::vector<int> depths;  // progress levels open as each element was set
  bool found = true, hasProc = true;
  int32_t answer = 0;
  int flags = -1;
};
// The seam's hooks are plain functions without an object to work on, so they reach the current
// test's FakeHost through this pointer, which SetUp sets.
FakeHost* host = nullptr;

// The name is logged before the answer is chosen, so a search that finds nothing still shows in
// looked.
int findMacro(const char* name, const char* ext, char* path, std::size_t size) {
  host->looked.push_back(std::string(name) + ext);
  if (!host->found) return 0;
  std::snprintf(path, size, "/macros/%s%s", name, ext);
  return 1;
}
// The loaded callback runs before this returns, as the macro's work is done while its module is
// loaded. The handle 1 only has to be non-null: findProc ignores it.
int runFile(const char* path, const char* module, int flags, HostMacroLoaded loaded, void* arg) {
  host->ran.push_back(std::string(path) + " " + module);
  host->flags = flags;
  loaded(reinterpret_cast<void*>(1), arg);
  return 0;
}
void* findProc(void*, const char* name) {
  host->procs.push_back(name);
  return host->hasProc ? reinterpret_cast<void*>(2) : nullptr;
}
// Elements start at -1, so one that is never set differs from the positions a test expects.
void* arrayNew(int32_t count) {
  host->array.assign(static_cast<std::size_t>(count), -1);
  return &host->array;
}
// at() throws on an index outside the count given to arrayNew, so a wrong index cannot pass
// unnoticed.
void arraySet(void*, int32_t index, int32_t value) {
  host->array.at(index) = value;
  host->depths.push_back(progressDepth());
}
bool callProc(void*, void*, int32_t* result) {
  *result = host->answer;
  return true;
}

class UserMacro : public BrowseTest {
 protected:
  // The base sets up first; then the whole seam is replaced, so no call in a test reaches a real
  // host.
  void SetUp() override {
    BrowseTest::SetUp();
    host = &fake_;
    hostFindMacro = findMacro;
    hostRunMacroFile = runFile;
    ktlFindProc = findProc;
    ktlArrayNew = arrayNew;
    ktlArraySet = arraySet;
    ktlCallProc = callProc;
  }
  void TearDown() override {
    hostFindMacro = kept_.find;
    hostRunMacroFile = kept_.run;
    ktlFindProc = kept_.proc;
    ktlArrayNew = kept_.array;
    ktlArraySet = kept_.set;
    ktlCallProc = kept_.call;
    // The flags outlive a test: the first one ends with kUserMacrosOff set, which would silence
    // the next.
    userMacroFlags(0);
    // Results are pushed back as keys, so the queue is emptied until keyPop answers 0.
    while (keyPop()) {
    }
    BrowseTest::TearDown();
  }
  // browseMarkAdd marks the record the file stands on, hence the move before it.
  void mark(int row) {
    ASSERT_EQ(btrvGotoPos(file_, browser_->browse.positions[row]), 0);
    ASSERT_NE(browseMarkAdd(browser_), nullptr);
  }
  FakeHost fake_;
  // These initialisers run as the fixture is constructed, before SetUp installs the fakes, so they
  // hold the hooks that TearDown puts back.
  struct {
    decltype(hostFindMacro) find = hostFindMacro;
    decltype(hostRunMacroFile) run = hostRunMacroFile;
    decltype(ktlFindProc) proc = ktlFindProc;
    decltype(ktlArrayNew) array = ktlArrayNew;
    decltype(ktlArraySet) set = ktlArraySet;
    decltype(ktlCallProc) call = ktlCallProc;
  } kept_;
};

TEST_F(UserMacro, CallsTheProcedureWithThePositionsOfTheMarks) {
  browse(10);
  EXPECT_EQ(browseRunUserMacro(browser_), 0);  // nothing marked
  EXPECT_TRUE(fake_.looked.empty());
  // Row 4 is marked before row 1, and the array is expected in that order: the macro gets
  // positions in order of marking, not of the rows.
  mark(4);
  mark(1);
  fake_.answer = 1234;
  EXPECT_EQ(browseRunUserMacro(browser_), 1234);
  EXPECT_EQ(fake_.looked, std::vector<std::string>{"user_sr_demo.mac"});
  // The module runs in an instance of this user's own.
  EXPECT_EQ(fake_.ran, std::vector<std::string>{"/macros/user_sr_demo.mac user_sr_demo." +
                                                std::to_string(getpid())});
  EXPECT_EQ(fake_.procs, std::vector<std::string>{"demo_demo"});
  EXPECT_EQ(fake_.array,
            (std::vector<int32_t>{browser_->browse.positions[4], browser_->browse.positions[1]}));
  EXPECT_EQ(fake_.flags, 1);
  EXPECT_EQ(fake_.depths, (std::vector<int>{1, 1}));  // under the progress indicator
  EXPECT_EQ(progressDepth(), 0);
  EXPECT_EQ(keyPop(), 1234);
  // The result ignored, the run flag inverted, no progress indicator.
  userMacroFlags(kUserMacroNoResult | kUserMacroInvert | kUserMacroNoProgress);
  fake_.depths.clear();
  // The host still answers 1234, so the 0 comes from kUserMacroNoResult. The flag of 1 seen before
  // turns to 0 through kUserMacroInvert.
  EXPECT_EQ(browseRunUserMacro(browser_), 0);
  EXPECT_EQ(fake_.depths, (std::vector<int>{0, 0}));
  EXPECT_EQ(fake_.flags, 0);
  EXPECT_EQ(keyPop(), 0);
  // Off: nothing looked for.
  userMacroFlags(kUserMacrosOff);
  fake_.looked.clear();
  // Both marks are still there, so it is the flag alone that stops the search.
  EXPECT_EQ(browseRunUserMacro(browser_), 0);
  EXPECT_TRUE(fake_.looked.empty());
  EXPECT_TRUE(userMacroFlagSet(kUserMacrosOff));
}

TEST_F(UserMacro, DefaultsMissingPiecesAndUnsafeNames) {
  browse(5);
  mark(0);
  // Without a resource name "bscrol" stands in, in the file name and in the first half of the
  // procedure's name.
  browser_->panel.resourceName[0] = '\0';
  fake_.found = false;
  EXPECT_EQ(browseRunUserMacro(browser_), 0);
  EXPECT_EQ(fake_.looked, std::vector<std::string>{"user_sr_bscrol.mac"});
  fake_.found = true;
  // The module now loads but has no such procedure, so the answer 7 is not reached and the result
  // stays 0.
  fake_.hasProc = false;
  fake_.answer = 7;
  EXPECT_EQ(browseRunUserMacro(browser_), 0);
  EXPECT_EQ(fake_.procs.back(), "bscrol_demo");
  // A slash or two dots anywhere in the name ends the run before the search, which the empty
  // looked shows.
  const char* unsafe[] = {"a/b", "..", "x..y"};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    std::snprintf(browser_->panel.resourceName, 10, "%s", name);
    fake_.looked.clear();
    EXPECT_EQ(browseRunUserMacro(browser_), 0);
    EXPECT_TRUE(fake_.looked.empty());
  }
}

// No fixture here: this checks the hooks the program starts with, and relies on UserMacro having
// restored them if it ran earlier in the process.
TEST(UserMacroWithoutHost, RunsNothing) {
  char path[16];
  EXPECT_EQ(hostFindMacro("user_sr_x", ".mac", path, sizeof path), 0);
  int32_t result = 5;
  EXPECT_FALSE(ktlCallProc(nullptr, nullptr, &result));
  EXPECT_EQ(ktlArrayNew(3), nullptr);
}

}  // namespace
