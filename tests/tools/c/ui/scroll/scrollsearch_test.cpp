// Quick search by typing in a list's text column.
#include "ui/scroll/scrollsearch.h"

#include <gtest/gtest.h>

#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/scroll/scrollrun.h"

namespace {

// Tests the search that moves a list's cursor to a matching row while the user types. Table cases
// queue the typed characters and Esc, run the loop, and check both the row found and the
// characters that still reached the row procedure. The other tests call the search directly to
// count row callbacks, read the redraw flag or see which keys reset the text. The search text is
// kept outside the list and survives from one list to the next, so it is cleared before typing
// begins.
struct Case {
  const char* name;
  // Keyed by row index.
  std::map<int, std::string> texts;
  int start;
  std::string typed;
  int found;
  std::string passed;  // the typed keys the row procedure gets
};

// A matching character is consumed, so "ab" leaves nothing for the row procedure, while the "x" of
// "abx" is passed on and the cursor stays on row 7. The search begins at the cursor row itself and
// wraps: from row 15 of 20 it runs through 19 and goes on from 0 to reach 2.
const Case kCases[] = {
    {"two letters find the row", {{7, "Abc"}}, 0, "ab", 7, ""},
    {"a letter that matches nothing is dropped", {{7, "Abc"}}, 0, "abx", 7, "x"},
    {"the search wraps past the last row", {{2, "zeta"}}, 15, "ze", 2, ""},
    {"the cursor row matches first", {{4, "beta"}, {9, "beta"}}, 4, "be", 4, ""},
    {"tilde marks are skipped", {{5, "~Q~uit"}}, 0, "qu", 5, ""},
    {"cyrillic letters fold", {{6, "\xA4\xAE\xAC"}}, 0, "\x84\x8E", 6, ""},
    {"a dot is a search character", {{3, "a.b"}}, 0, "a.b", 3, ""},
    {"nothing matches: the cursor stays", {}, 4, "q", 4, "q"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class QuickSearch : public ScrollTest, public testing::WithParamInterface<Case> {};

TEST_P(QuickSearch, TypingMovesToTheFirstMatch) {
  const Case& c = GetParam();
  texts_ = c.texts;
  makeList(20, 5);
  // Starts from row 5 on sit on the last of the five lines: row 15 gets top 11.
  prepare(c.start < 5 ? 0 : c.start - 4, c.start);
  scrollClearSearch();
  // Without the cast, bytes above 127 would become negative key codes where char is signed.
  for (char ch : c.typed) keyPush(static_cast<unsigned char>(ch));
  keyPush(kKeyEsc);
  log_.clear();
  scrollLoop(list_);
  EXPECT_EQ(list_->list.current, c.found);
  const int row = list_->list.cursorRow;
  EXPECT_EQ(list_->list.current - list_->list.top, row);
  std::string passed;
  // The range keeps typed characters only: Esc is below the blank, and messages and extended keys
  // are 256 or more.
  for (int code : log_)
    if (code > ' ' && code < 256) passed += static_cast<char>(code);
  EXPECT_EQ(passed, c.passed);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickSearch, testing::ValuesIn(kCases),
                         [](const auto& info) { return caseName(info.param.name); });

// The answer 0 means the key was consumed. Row 12 is the last visible line of a view starting at
// 8, so the cursor moves without scrolling.
TEST_F(ScrollTest, SearchTestsEachRowOnceFromTheCursor) {
  makeList(1000, 5);
  prepare(8, 10);
  scrollClearSearch();
  texts_[12] = "hit";
  calls_ = 0;
  EXPECT_EQ(scrollQuickSearch(list_, 'h'), 0);
  EXPECT_EQ(list_->list.current, 12);
  EXPECT_EQ(list_->list.cursorRow, 4);
  // Rows 10, 11 and 12 tested; moving inside the view draws the old row
  // again and fills the new cursor row.
  EXPECT_EQ(calls_, 3 + 1 + 1);
}

// Row 3 is inside the first five, so the view stays and the flag is 0; row 40 needs another view
// and sets it to 1.
TEST_F(ScrollTest, SearchTellsWhenTheViewMoved) {
  struct Case {
    int hit;
    uint8_t moved;
  };
  for (const Case& c : {Case{3, 0}, Case{40, 1}}) {
    SCOPED_TRACE(c.hit);
    texts_ = {{c.hit, "hit"}};
    makeList(100, 5);
    prepare();
    scrollClearSearch();
    EXPECT_EQ(scrollQuickSearch(list_, 'h'), 0);
    EXPECT_EQ(list_->list.current, c.hit);
    EXPECT_EQ(list_->list.redrawFlag, c.moved);
    EXPECT_EQ(row(3 + list_->list.cursorRow, 11, 3), "hit");
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

TEST_F(ScrollTest, SearchStaysOnARowThatRefusesToBeLeft) {
  texts_ = {{3, "ab"}};
  makeList(10, 10);
  prepare();
  scrollClearSearch();
  // The match on row 3 exists, but 0 as the answer to 530 refuses the leave, so the cursor stays.
  answers_[530] = 0;
  keyPush('a');
  run({});
  EXPECT_EQ(list_->list.current, 0);
}

// The left arrow comes back unhandled and empties the search text. The next "b" is then a search
// of its own and finds row 8; appended to the old "a" it would have matched "ab" on row 3. The
// message codes at the end must also come back unchanged.
TEST_F(ScrollTest, OtherKeysClearTheSearchText) {
  texts_ = {{3, "ab"}, {8, "b"}};
  makeList(10, 10);
  prepare();
  scrollClearSearch();
  EXPECT_EQ(scrollQuickSearch(list_, 'a'), 0);
  EXPECT_EQ(list_->list.current, 3);
  EXPECT_EQ(scrollQuickSearch(list_, kKeyLeft), kKeyLeft);
  EXPECT_EQ(scrollQuickSearch(list_, 'b'), 0);
  EXPECT_EQ(list_->list.current, 8);
  for (int passing : {512, 525, 529, 530, 531, 532})
    EXPECT_EQ(scrollQuickSearch(list_, passing), passing);
}

TEST_F(ScrollTest, SearchOffByListState) {
  texts_ = {{3, "ab"}};
  makeList(10, 10);
  prepare();
  scrollClearSearch();
  // With this flag set the letter does not search, although row 3 would match.
  list_->list.listState |= kListStateNoSearch;
  keyPush('a');
  run({});
  EXPECT_EQ(list_->list.current, 0);
}

}  // namespace
