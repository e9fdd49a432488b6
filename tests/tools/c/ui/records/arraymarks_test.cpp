// Marking rows of a record list: the marking keys as key scripts, the
// row procedure's say over each toggle, clicks with Ctrl and Shift, the
// colours, the count caption, and marks over records whose addresses
// differ only in their high half.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "listfixture.h"
#include "ui/con/coninput.h"
#include "ui/records/scrollmarks.h"

namespace {

// Checks how rows get marked and how marks are shown, by key scripts and by direct calls to the
// colour and click functions. The scripts pass through the fixture's row procedure, which can
// refuse one row by refuseMarkRow_. A mark set is created after makeList and before the list runs.
// Results are read back here by asking about every row in turn, so they come out ascending
// whatever the order of marking.
std::vector<int> markedRows(ScrollArray* list) {
  std::vector<int> rows;
  for (int i = 0; i < list->scroll.list.rowCount; ++i)
    if (scrollIsMarked(list, i)) rows.push_back(i);
  return rows;
}

TEST_F(ListTest, MarkingKeys) {
  struct Case {
    const char* keys;
    // Compared with the current row when a toggle is asked; -1 matches no row, so nothing is
    // refused.
    int refuseRow;
    std::vector<int> marked;
    int current;
  };
  // In the first case S-Down marks row 0 and moves to 1, S-Up marks row 1 and moves back to 0, and
  // the last S-Down unmarks row 0. That leaves row 1 marked with the cursor on it.
  const Case cases[] = {
      {"S-Down S-Up S-Down Esc", -1, {1}, 1},
      {"S-Down Up S-Down Esc", -1, {}, 1},  // Shift+Down on a marked row unmarks it
      {"A-Ins A-Ins Esc", -1, {0, 1}, 2},   // Alt+Ins marks and moves down
      {"Down A-PadPlus Esc", -1, {0, 1, 2, 3, 4}, 1},
      {"A-PadPlus A-PadMinus Esc", -1, {}, 0},
      {"S-Down S-Down Esc", 0, {1}, 2},  // the row procedure keeps row 0 unmarked
      {"S-Up Esc", -1, {0}, 0},          // at the top the cursor stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(c.keys);
    makeList(5);
    ASSERT_EQ(scrollMarksCreate(list_), 0);
    refuseMarkRow_ = c.refuseRow;
    EXPECT_EQ(scrollArrayRun(list_), -27);
    EXPECT_EQ(markedRows(list_), c.marked);
    // The count comes from the set itself, so a mark that belongs to no row would show up here
    // although markedRows cannot see it.
    EXPECT_EQ(scrollMarkCount(list_), static_cast<int32_t>(c.marked.size()));
    EXPECT_EQ(view().current, c.current);
    TearDown();
  }
}

// Row 0 is asked about and then reported; row 1 is asked about and refused, so no 527 follows.
// That makes two 526 codes and one 527.
TEST_F(ListTest, EachToggleIsAskedWith526AndToldWith527) {
  open("S-Down S-Down Esc");
  makeList(3);
  scrollMarksCreate(list_);
  refuseMarkRow_ = 1;
  scrollArrayRun(list_);
  EXPECT_EQ(count(526), 2);
  EXPECT_EQ(count(527), 1);
}

TEST_F(ListTest, TheCountCaptionShowsTheMarksAndHidesAtZero) {
  open("S-Down S-Down Up Up S-Down Esc");
  makeList(5);
  withHeader();
  scrollMarksCreate(list_);
  ASSERT_EQ(scrollArrayRun(list_), -27);
  // Rows 0 and 1 marked, then row 0 unmarked again: one left.
  EXPECT_EQ(markedRows(list_), (std::vector<int>{1}));
  EXPECT_TRUE(sawScreenWith("┤2  ├"));
  EXPECT_NE(lastScreenLine(23).find("┤1  ├"), std::string::npos);
}

TEST_F(ListTest, TheCaptionDisappearsWhenTheLastMarkGoes) {
  open("S-Down Up S-Down Esc");
  makeList(3);
  withHeader();
  scrollMarksCreate(list_);
  scrollArrayRun(list_);
  EXPECT_TRUE(sawScreenWith("┤1  ├"));
  EXPECT_FALSE(lastScreenLine(23).find("┤1") != std::string::npos);
}

TEST_F(ListTest, DeletingAMarkedRowTakesItsMark) {
  open(std::string("S-Down Up F8 Left Enter Esc"));
  makeList(3);
  scrollMarksCreate(list_);
  scrollArrayRun(list_);
  // markedRows asks only about the rows that remain, so a mark left behind by the deleted row
  // would be noticed by this count.
  EXPECT_EQ(scrollMarkCount(list_), 0);
  EXPECT_TRUE(markedRows(list_).empty());
}

TEST_F(ListTest, MarkedRowsTakeColourWord1024) {
  open("");
  makeList(4);
  scrollMarksCreate(list_);
  // Prepares the list without running its key loop, so the functions can be called directly;
  // scrollArrayClose ends it.
  ASSERT_EQ(scrollArrayPrepare(list_), 0);
  // The object passed is the slot in the row table, not the record: the key is the record pointer
  // held in that slot.
  markAdd(&scrollArrayRows(list_)[2], list_->array.marks);
  // Row 3 comes after the marked row 2 to show that the colour goes back to 0 and does not stick.
  for (int row : {1, 2, 3}) {
    SCOPED_TRACE(row);
    view().current = row;
    scrollMarkColours(&list_->scroll);
    EXPECT_EQ(list_->scroll.panel.fields[0].color, row == 2 ? kMarkedColor : 0u);
  }
  scrollArrayClose(list_);
}

TEST_F(ListTest, ClicksWithCtrlAndShift) {
  struct Case {
    const char* what;
    int modifiers;
    int refuseRow;
    std::vector<int> marked;
  };
  // The cursor went from row 1 to the clicked row 4.
  const Case cases[] = {
      {"Ctrl toggles the clicked row", kConModCtrl, -1, {4}},
      {"Shift toggles the rows between", kConModShift, -1, {1, 2, 3, 4}},
      {"a refused row keeps its mark", kConModShift, 2, {1, 3, 4}},
      {"Ctrl and Shift: the clicked row twice", kConModCtrl | kConModShift, -1, {1, 2, 3}},
      {"no modifier marks nothing", 0, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open("");
    makeList(6);
    scrollMarksCreate(list_);
    ASSERT_EQ(scrollArrayPrepare(list_), 0);
    refuseMarkRow_ = c.refuseRow;
    // The view starts at row 0, so the screen row equals the record row. The 1 passed to
    // scrollMarkClick is the row the cursor came from.
    view().current = view().cursorRow = 4;
    conSetModFlags(c.modifiers);
    scrollMarkClick(&list_->scroll, 1);
    // The modifiers are console state, not part of the list, so they are cleared before the next
    // case.
    conSetModFlags(0);
    EXPECT_EQ(markedRows(list_), c.marked);
    EXPECT_EQ(view().current, 4);
    scrollArrayClose(list_);
    TearDown();
  }
}

// Two records mapped at addresses whose low 32 bits are equal.
class HighHalf {
 public:
  // Tries up to 15 bases, 0x10000000000 apart, until both pages are mapped. The second page lies
  // 0x100000000 above the first, which changes the high half of the address and leaves the low 32
  // bits equal.
  HighHalf() {
    for (uintptr_t base = 0x6f0000000000u; base < 0x7e0000000000u && !ok();
         base += 0x10000000000u) {
      // The previous attempt may have mapped one page of the two; without this its pointer would
      // be overwritten and the page leaked.
      release();
      a_ = map(base);
      b_ = map(base + 0x100000000u);
    }
  }
  ~HighHalf() { release(); }
  bool ok() const { return a_ && b_; }
  char* a() const { return a_; }
  char* b() const { return b_; }

 private:
  static char* map(uintptr_t at) {
    void* p = mmap(reinterpret_cast<void*>(at), 4096, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // MAP_FIXED_NOREPLACE fails when the range is taken, but a kernel that does not know the flag
    // treats the address as a hint and may map elsewhere. Such a page is useless here and is given
    // back.
    if (p != reinterpret_cast<void*>(at)) {
      munmap(p, 4096);
      return nullptr;
    }
    return static_cast<char*>(p);
  }
  void release() {
    if (a_) munmap(a_, 4096);
    if (b_) munmap(b_, 4096);
    // Clearing both pointers lets release run again, in the next attempt or the destructor,
    // without unmapping a page twice.
    a_ = b_ = nullptr;
  }
  char* a_ = nullptr;
  char* b_ = nullptr;
};

TEST_F(ListTest, RowsWhoseRecordsDifferOnlyInTheHighHalfAreMarkedApart) {
  HighHalf records;
  if (!records.ok()) GTEST_SKIP() << "no room to map the two records";
  ASSERT_EQ(reinterpret_cast<uintptr_t>(records.a()) & 0xFFFFFFFFu,
            reinterpret_cast<uintptr_t>(records.b()) & 0xFFFFFFFFu);
  open("S-Down Esc");
  makeList(2);
  scrollMarksCreate(list_);
  char** rows = scrollArrayRows(list_);
  // The original row pointers are put back at the end of the test. The mapped pages go away with
  // records when the body ends, before TearDown frees the list, so the table must not point at
  // them by then.
  char* const heap[2] = {rows[0], rows[1]};
  std::memcpy(records.a(), rows[0], sizeof(ListRec));
  std::memcpy(records.b(), rows[1], sizeof(ListRec));
  rows[0] = records.a();
  rows[1] = records.b();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  // A comparison of the low 32 bits alone would report row 1 as marked too.
  EXPECT_EQ(markedRows(list_), (std::vector<int>{0}));
  EXPECT_EQ(scrollMarkRecord(scrollMarkFirst(list_)), records.a());
  rows[0] = heap[0];
  rows[1] = heap[1];
}

}  // namespace
