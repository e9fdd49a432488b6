// The browser's filter conditions over a real demo file: their saved form
// read and written, the skip filter they make, activation by two browsers
// over one file, and the settings file store with another process holding
// the file.
#include "ui/data/browse/sortfilter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "browsefixture.h"
#include "core/fieldtype.h"
#include "money/fdecimal_t.h"
#include "ui/data/browse/settingsfile.h"
#include "ui/field/valtypesize.h"

namespace {

// Field indexes in the browser. add() files a condition under its column, so these are also the
// keys that conditions() prints.
constexpr int kKey = 0, kName = 1, kAmount = 2;

// Never reports a match. The tests need only that a hook is set, because operator 1, the mask '*',
// is offered to text columns only then.
int notMatching(const char*, const char*) { return 1; }

// Every record whose KEY ends in 7 passes; the others are refused.
int onlySevens(BtrvFile* file) { return static_cast<const char*>(file->data)[3] == '7' ? 0 : 1; }

// A caller's procedure that puts its own filter on the browsed file.
BtrvFile* procFile = nullptr;
// Sets the filter in the middle of a message and hands the key back, so the caller can check both
// the answer and what became of the filter.
int filteringProc(Panel*, int key) {
  procFile->filter = onlySevens;
  return key;
}

class SortFilterTest : public BrowseTest {
 protected:
  // The match hook and the settings switch are global, so they are reset for the tests that
  // follow.
  void TearDown() override {
    fltSetMatchHook(nullptr);
    scrollSettingsEnable(false);
    BrowseTest::TearDown();
  }
  // A condition with value text on a column of the writable browser.
  void add(int column, int op, const std::string& text) {
    // The value is as long as the column's type asks and filled with zeros, so a shorter text ends
    // in a zero. The text given must fit that length.
    std::string bytes(static_cast<size_t>(sfValueLength(browser_, column)), '\0');
    // A number is stored as the raw bytes of a double: "5" becomes the eight bytes of 5.0, not a
    // character.
    if (browser_->panel.fields[column].valueType == FT_DOUBLE) {
      const double d = std::stod(text);
      std::memcpy(bytes.data(), &d, sizeof d);
    } else {
      std::memcpy(bytes.data(), text.data(), text.size());
    }
    ASSERT_TRUE(sfAddCondition(browser_, column, column, bytes.data(),
                               static_cast<int32_t>(bytes.size()), op));
  }
  std::string saved() {
    // sfSerialize allocates the buffer and the caller frees it with free. The copy goes by size,
    // because the form holds zero bytes.
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(sfSerialize(browser_, &bytes, &size));
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    std::free(bytes);
    return out;
  }
  bool parse(const std::string& bytes) {
    return sfParse(static_cast<int32_t>(bytes.size()),
                   reinterpret_cast<const uint8_t*>(bytes.data()), browser_);
  }
  // The conditions as column:op:type:length, in key order.
  std::string conditions() {
    std::string out;
    for (int i = 0; i < sfState(browser_)->count; ++i) {
      const SfNode& n = sfState(browser_)->nodes[i];
      // Each entry ends in a space, the last one too, so expected strings need it: KEY = "0001"
      // gives "0:2:7:75 ".
      out += std::to_string(n.key) + ":" + std::to_string(n.condition->op) + ":" +
             std::to_string(n.condition->type) + ":" + std::to_string(n.condition->length) + " ";
    }
    return out;
  }
  void refill() {
    // The refresh is requested first so that the rows are read anew under the filter as it now
    // stands.
    browseRequestRefresh(browser_, 5);
    ASSERT_EQ(browseFillRows(browser_), 0);
  }
};

TEST_F(SortFilterTest, SavedFormRoundTripsEveryOperator) {
  browse(30, 0, false);
  // Without a hook the mask case "C*" with operator 1 would not be available on NAME.
  fltSetMatchHook(notMatching);
  struct Case {
    int column, op;
    const char* value;
  } cases[] = {{kName, 0, "Cli"}, {kName, 1, "C*"},  {kName, 2, "Client 000001"},
               {kName, 3, "x"},   {kAmount, 0, "5"}, {kAmount, 1, "5"},
               {kAmount, 2, "5"}, {kAmount, 3, "5"}, {kAmount, 4, "5"},
               {kAmount, 5, "5"}, {kKey, 2, "0007"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " op " + std::to_string(c.op));
    // A column takes one condition only, so what the previous case left must go before the next
    // add.
    sfRemoveRange(browser_, 0, sfQuickKey(browser_));
    add(c.column, c.op, c.value);
    // A second condition, added last on column 0, must still lead the saved form, which follows
    // key order. It is left out when KEY itself is the column under test.
    if (c.column != kKey) add(kKey, 3, "0001");
    const std::string bytes = saved();
    const std::string before = conditions();
    // The browser is emptied before the parse, so equal conditions afterwards can come only from
    // the saved bytes.
    sfRemoveRange(browser_, 0, sfQuickKey(browser_));
    ASSERT_TRUE(parse(bytes));
    EXPECT_EQ(conditions(), before);
    EXPECT_EQ(saved(), bytes);
    // The column index leads the entry; the address words are 0.
    EXPECT_EQ(bytes[0], kKey);
    // The words follow the one-byte column index, so these lie at bytes 1, 9 and 13 of the entry.
    // Being 0, they let two saves of the same filter compare equal.
    for (int w : {0, 2, 3}) EXPECT_EQ(std::memcmp(bytes.data() + 1 + 4 * w, "\0\0\0\0", 4), 0);
    const FilterCond* cond = sfFindCondition(browser_, c.column);
    ASSERT_NE(cond, nullptr);
    if (c.column == kAmount) {
      double d = 0;
      // The value is copied out instead of read through a cast pointer, which needs no alignment
      // of the stored bytes.
      std::memcpy(&d, cond->value, sizeof d);
      EXPECT_EQ(d, 5.0);
    } else {
      EXPECT_STREQ(static_cast<const char*>(cond->value), c.value);
    }
  }
}

TEST_F(SortFilterTest, EmptyFilterIsOneZeroByteAndReadsAsNone) {
  browse(5, 0, false);
  EXPECT_EQ(saved(), std::string(1, '\0'));
  // A condition is put in before each parse, so the test shows that an empty form removes what is
  // there and does not merely add nothing.
  add(kName, 0, "x");
  EXPECT_TRUE(parse(std::string(1, '\0')));
  EXPECT_FALSE(sfHasConditions(browser_));
  add(kName, 0, "x");
  // A size of 0 with a null pointer is a valid empty form, and the answer is still true.
  EXPECT_TRUE(sfParse(0, nullptr, browser_));
  EXPECT_FALSE(sfHasConditions(browser_));
}

TEST_F(SortFilterTest, ParseTakesTheFittingEntriesAndDropsTheRest) {
  browse(5, 0, false);
  add(kKey, 2, "0001");
  add(kName, 0, "Cl");
  add(kAmount, 4, "3");
  const std::string good = saved();
  const std::string all = conditions();
  // KEY and NAME are both text, so the second entry starts at textEntry and the third, AMOUNT, at
  // twice that.
  const size_t textEntry = kSfEntryHead + kSfTextLength;
  // Overwrites the 32-bit word w behind the entry's column byte: 4 is the length, 5 the type, 6
  // the operator, 7 the computed flag. The string is taken by value, so good stays whole.
  auto word = [](std::string s, size_t entryAt, int w, uint32_t v) {
    std::memcpy(s.data() + entryAt + 1 + 4 * w, &v, 4);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"truncated in the second entry", good.substr(0, textEntry + 40), "0:2:7:75 "},
      {"truncated in a head", good.substr(0, textEntry + 10), "0:2:7:75 "},
      {"a column beyond the browser",
       std::string(1, '\x09') + good.substr(1, textEntry - 1) + good.substr(textEntry),
       "1:0:7:75 2:4:4:8 "},
      {"a length that no longer matches", word(good, textEntry, 4, 74).substr(0, 2 * textEntry - 1),
       "0:2:7:75 "},
      {"a type that no longer matches", word(good, 0, 5, FT_SNR), "1:0:7:75 2:4:4:8 "},
      {"a computed flag", word(good, 0, 7, 1), "1:0:7:75 2:4:4:8 "},
      {"an operator the type lacks", word(good, 0, 6, 4), "1:0:7:75 2:4:4:8 "},
      {"an oversized length", word(good, 0, 4, 0xFFFFFFF0u), ""},
      {"the whole", good, all},
      {"with garbage after it", good + "\x01\x02", all},
  };
  // An entry with a wrong column, type, flag or operator is dropped alone, since its length still
  // leads to the next. A length running past the data ends the reading, so 0xFFFFFFF0 in the first
  // entry leaves nothing at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is true even when entries were dropped, so a caller learns of the loss only from
    // the conditions. Each parse replaces those of the case before.
    EXPECT_TRUE(parse(c.bytes));
    EXPECT_EQ(conditions(), c.want);
  }
}

TEST_F(SortFilterTest, NewConditionsStartEmptyWithTheirTypesLength) {
  browse(5, 0, false);
  ASSERT_TRUE(sfNewCondition(browser_, kName, 0));
  // The refusal goes by column: another operator does not make room for a second condition.
  EXPECT_FALSE(sfNewCondition(browser_, kName, 2)) << "one condition per column";
  ASSERT_TRUE(sfNewCondition(browser_, kAmount, 0));
  EXPECT_EQ(sfFindCondition(browser_, kName)->length, kSfTextLength);
  EXPECT_EQ(sfFindCondition(browser_, kAmount)->length, 8);
  // A money column starts at a zero amount.
  browser_->panel.fields[3].valueType = FT_LDMON;
  // The length follows the field's type at the time the condition is made, so the type had to
  // change before this call.
  ASSERT_TRUE(sfNewCondition(browser_, 3, 0));
  const FilterCond* money = sfFindCondition(browser_, 3);
  EXPECT_EQ(money->length, valueTypeSize(FT_LDMON, 0));
  // Starts at 1, so the zero check fails if the stored bytes do not overwrite it.
  FDecimal_t amount{1};
  // The stored length comes from valueTypeSize and may differ from the size of FDecimal_t, so the
  // copy takes the smaller.
  std::memcpy(&amount, money->value, std::min<size_t>(sizeof amount, money->length));
  EXPECT_TRUE(fdecIsZero(amount));
}

TEST_F(SortFilterTest, OperatorsOfEachColumnKindAndTheirSpaceCycle) {
  struct Case {
    int type;
    bool mask;
    const char* accepted;
    std::vector<int> cycle;
  } cases[] = {{FT_STRING, false, "%=!", {0, 2, 3, 0}},
               {FT_SNR, true, "%*=!", {0, 1, 2, 3, 0}},
               {FT_NUMSTR, false, "%=!", {0, 2, 3, 0}},
               {FT_DOUBLE, false, "=!<>{}", {0, 1, 2, 3, 4, 5, 0}},
               {FT_DATE, true, "=!<>{}", {0, 1, 2, 3, 4, 5, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The hook decides whether '*' is offered, so it is set before any operator is asked for. The
    // date case shows that types compared by order do not gain a mask from it.
    fltSetMatchHook(c.mask ? notMatching : nullptr);
    std::string accepted;
    for (char ch : std::string("%*=!<>{}a ")) {
      // A negative answer means the type lacks the operator; otherwise it is the index into
      // sfOperators. The same sign may differ by type: '=' is 2 for text but 0 for numbers.
      const int op = sfOperatorOfChar(c.type, ch);
      if (op >= 0) {
        accepted += ch;
        EXPECT_EQ(sfOperators(c.type)[op], ch);
      }
    }
    EXPECT_EQ(accepted, c.accepted);
    // Without a mask the text cycle goes from 0 to 2: operator 1 is skipped and the others keep
    // their numbers, so saved operators mean the same either way.
    for (size_t i = 0; i + 1 < c.cycle.size(); ++i)
      EXPECT_EQ(sfNextOperator(c.type, c.cycle[i]), c.cycle[i + 1]);
  }
}

TEST_F(SortFilterTest, ConditionsAreTheFilesSkipFilterAfterTheUsersFilter) {
  browse(100, 0, false);
  add(kAmount, 5, "100");  // AMOUNT >= 100: records 80 .. 100
  refill();
  // Adding the condition was enough to put sfConditionTest on the file; the test does not install
  // it.
  EXPECT_EQ(file_->filter, sfConditionTest);
  EXPECT_EQ(first(), "0080");
  EXPECT_TRUE(sfHasConditions(browser_));
  // The quick filter and a condition on no column are no column conditions.
  sfRemoveCondition(browser_, kAmount);
  add(kKey, 0, "0001");
  // Taking detaches the condition without destroying it, so the same object can be filed again
  // under the quick key.
  FilterCond* quick = sfTakeCondition(browser_, kKey);
  ASSERT_TRUE(sfAddNode(browser_, sfQuickKey(browser_), sfSearchTest, quick));
  // The quick filter does not count as a column condition, yet it still needs sfConditionTest on
  // the file.
  EXPECT_FALSE(sfHasConditions(browser_));
  EXPECT_TRUE(sfHasQuickFilter(browser_));
  EXPECT_EQ(file_->filter, sfConditionTest);
  sfRemoveCondition(browser_, sfQuickKey(browser_));
  // With the last node gone the file gets back the filter it had before, here none.
  EXPECT_EQ(file_->filter, nullptr);
  // A filter found on the file is asked first and stays when the
  // conditions go.
  file_->filter = onlySevens;
  add(kAmount, 5, "100");
  refill();
  // AMOUNT >= 100 leaves records 80 to 100, and of those only 87 and 97 end in 7, so both filters
  // must have been asked.
  EXPECT_EQ(keys(), (std::vector<std::string>{"0087", "0097"}));
  sfRemoveCondition(browser_, kAmount);
  EXPECT_EQ(file_->filter, onlySevens);
  ASSERT_EQ(browseFetchOp(browser_, 12), 0);
  // Record 7 lies below the 80 where the condition began, so reaching it shows that only
  // onlySevens is still at work.
  EXPECT_EQ(std::string(static_cast<const char*>(file_->data), 4), "0007");
}

TEST_F(SortFilterTest, AFilterTheProcedureSetsGoesUnderTheConditions) {
  browse(100, 0, false);
  add(kAmount, 5, "100");
  // filteringProc writes through this pointer, so it must be set before the procedure can be
  // called.
  procFile = file_;
  browser_->browse.userProc = filteringProc;
  // After the procedure returns, browseProc finds the foreign filter on the file, keeps it as
  // userFilter and puts sfConditionTest back on top. Otherwise the procedure would switch the
  // conditions off.
  EXPECT_EQ(browseProc(&browser_->list.rowPanel, 'x'), 'x');
  EXPECT_EQ(file_->filter, sfConditionTest);
  EXPECT_EQ(sfState(browser_)->userFilter, onlySevens);
  refill();
  EXPECT_EQ(keys(), (std::vector<std::string>{"0087", "0097"}));
}

TEST_F(SortFilterTest, ASecondBrowserTakesTheFileOnlyInsideItsLoop) {
  browse(100, 0, false);
  add(kAmount, 5, "100");
  const intptr_t first = reinterpret_cast<intptr_t>(browser_);
  // The file's userWord holds the address of the browser whose conditions apply, which is how one
  // sfConditionTest can serve several browsers.
  EXPECT_EQ(file_->userWord, first);
  BrowsePanel* second = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr,
                                     file_, nullptr, 0, false, "other", 0);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(sfLoad(second));
  // Loading alone does not take the file from a browser that is outside its loop; the second one
  // must enter its own.
  EXPECT_EQ(sfState(second)->activeCount, 0) << "the first is outside its loop";
  EXPECT_EQ(file_->userWord, first);
  sfLoopBegin(second);
  EXPECT_EQ(file_->userWord, reinterpret_cast<intptr_t>(second));
  // 0 lets the record through. The first browser's condition is not asked while the second holds
  // the file.
  EXPECT_EQ(sfConditionTest(file_), 0) << "the second has no conditions";
  sfLoopEnd(second);
  // Leaving the loop hands the file back to the browser that held it before.
  EXPECT_EQ(file_->userWord, first);
  EXPECT_EQ(file_->filter, sfConditionTest);
  // Inside the first one's loop the second takes the file at its load.
  sfLoopBegin(browser_);
  // The second is freed and loaded again because the file is taken over at load time, and this
  // load has to happen inside the first one's loop.
  sfFree(second);
  ASSERT_TRUE(sfLoad(second));
  EXPECT_EQ(sfState(second)->activeCount, 1);
  sfFree(second);
  // Freeing returns the file just as the end of a loop does.
  EXPECT_EQ(file_->userWord, first);
  sfLoopEnd(browser_);
  browseFree(second);
  browseClose(browser_);
  // Once the last browser lets go, neither its address nor the filter may stay on the file, since
  // both would refer to a browser that is gone.
  EXPECT_EQ(file_->userWord, 0);
  EXPECT_EQ(file_->filter, nullptr);
}

// Settings files are opened by bare names such as "demo.bscrol", so these tests work from inside
// the fixture's temporary folder.
class SettingsFileTest : public SortFilterTest {
 protected:
  void SetUp() override {
    SortFilterTest::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.file("").c_str()), 0);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is restored for later tests.
    EXPECT_EQ(chdir(cwd_), 0);
    SortFilterTest::TearDown();
  }
  int hook(const std::string& data, int kind) {
    int32_t size = static_cast<int32_t>(data.size());
    // One function both loads and saves, so it takes a writable buffer and a size by pointer;
    // hence the const_cast for a save.
    return scrollSettingsFileHook(&browser_->panel, const_cast<char*>(data.data()), &size, kind);
  }
  char cwd_[4096];
};

TEST_F(SettingsFileTest, EachKindHasItsFileAndAFileTooLargeIsNotLoaded) {
  browse(5, 0, false);
  struct Case {
    // A save kind is its load kind plus one: 0 and 1, 100 and 101, 200 and 201.
    int save, load;
    const char* file;
  } cases[] = {
      {1, 0, "demo.bscrol"}, {101, 100, "demo-filter.bscrol"}, {201, 200, "demo-sort.bscrol"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(hook("settings", c.save), 1);
    EXPECT_EQ(kttest::readFile(dir_.file(c.file)), "settings");
    char buffer[16] = {};
    // On a load the size goes in as the room in the buffer and comes out as the length of the
    // data.
    int32_t size = sizeof buffer;
    EXPECT_EQ(scrollSettingsFileHook(&browser_->panel, buffer, &size, c.load), 1);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), "settings");
    // Four bytes cannot hold "settings", so the load answers 0, and the size comes back as the 8
    // it would need.
    size = 4;
    EXPECT_EQ(scrollSettingsFileHook(&browser_->panel, buffer, &size, c.load), 0);
    EXPECT_EQ(size, 8);
  }
  EXPECT_EQ(hook("x", 2), 0);
  EXPECT_EQ(hook("x", 102), 0);
  // The style names the extension; none, no file.
  browser_->panel.style = (browser_->panel.style & ~kStyleSettingsBrowser) | kStyleSettingsList;
  EXPECT_EQ(hook("list", 1), 1);
  EXPECT_EQ(kttest::readFile(dir_.file("demo.lscrol")), "list");
  browser_->panel.style &= ~(kStyleSettingsList | kStyleSettingsScroll | kStyleMarking);
  EXPECT_EQ(hook("none", 1), 0);
}

TEST_F(SettingsFileTest, ANameLeavingTheFolderKeepsNothing) {
  browse(5, 0, false);
  for (const char* name : {"../x", "a/b", "..", ""}) {
    SCOPED_TRACE(name);
    std::snprintf(browser_->browse.resourceName, sizeof browser_->browse.resourceName, "%s", name);
    // An empty name is refused like one that leads out of the folder, and the load below refuses
    // the same names as the save.
    EXPECT_EQ(hook("x", 101), 0);
    char buffer[4];
    int32_t size = sizeof buffer;
    EXPECT_EQ(scrollSettingsFileHook(&browser_->panel, buffer, &size, 100), 0);
  }
  browser_->panel.resourceName = nullptr;
  EXPECT_EQ(hook("x", 101), 0);
}

TEST_F(SettingsFileTest, ASaveFailsAtOnceWhileAnotherProcessWrites) {
  browse(5, 0, false);
  // The child opens the file without O_CREAT, so it must exist already. Its text also shows later
  // whether the refused save touched it.
  ASSERT_EQ(hook("first", 101), 1);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer: holds the whole file until told to end.
    const int fd = open("demo-filter.bscrol", O_RDWR);
    // Zeroed start and length with SEEK_SET cover the file to its end, however long it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char c = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    // _exit ends the child at once, without running the parent's test teardown or exit handlers in
    // the copy.
    _exit(0);
  }
  char c = 0;
  // Waits for the child's report, so the save below cannot run before the lock is held.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(hook("second", 101), 0);
  // The old text is intact, so the save must get its lock before it cuts or writes the file.
  EXPECT_EQ(kttest::readFile(dir_.file("demo-filter.bscrol")), "first");
  (void)!write(done[1], "x", 1);
  int status = 0;
  // The child's end closes its descriptor and so drops the lock; only after this wait can the last
  // save succeed.
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(hook("second", 101), 1);
}

TEST_F(SettingsFileTest, ABrowserLoadsItsSavedFilterAtPreparation) {
  browse(100, 0, false);
  add(kAmount, 5, "100");
  const std::string bytes = saved();
  ASSERT_EQ(hook(bytes, 101), 1);
  browseClose(browser_);
  EXPECT_EQ(file_->filter, nullptr);
  // Until here the file was written only by direct calls of the hook; now browsePrepare may load
  // it by itself.
  scrollSettingsEnable(true);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_EQ(browseFillRows(browser_), 0);
  // No condition was added after the close, so starting at record 80 proves that the filter came
  // from the file.
  EXPECT_EQ(first(), "0080");
  browseClose(browser_);
  // A saved filter beyond the browser's buffer is not loaded.
  ASSERT_EQ(hook(bytes + std::string(kSfSavedMax, '\0'), 101), 1);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  // The parser would accept these bytes, as good entries followed by garbage are read, so it is
  // the size that keeps them out. Preparation itself still succeeds, only without conditions.
  EXPECT_FALSE(sfHasConditions(browser_));
}

}  // namespace
