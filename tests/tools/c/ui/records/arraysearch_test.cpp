// Searching the current column of a record list for a typed value: found
// rows after the cursor (wrapping), a value found nowhere else, the
// one-shot text standing for "Не найдено", the remembered value and a
// cancelled prompt.
#include "ui/records/arraysearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "listfixture.h"
#include "money/cp866lit.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/term/uiwalkhook.h"

namespace {

constexpr auto kOwnNotFound = cp866Lit("Такой записи нет");

TEST_F(ListTest, SearchingTheColumn) {
  struct Case {
    const char* keys;
    int current, top;
    bool notFound;
  };
  const Case cases[] = {
      {"F4 \"rec7\" Enter Esc", 7, 7, false},
      {"C-PgDn Up F4 \"rec3\" Enter Esc", 3, 3, false},  // from row 10, wrapping
      {"Down Down F4 \"zzz\" Enter Esc Esc", 2, 0, true},
      {"Down Down F4 \"rec2\" Enter Esc Esc", 2, 0, true},  // only the cursor row holds it
      {"Down F4 Esc Esc", 1, 0, false},                     // the prompt cancelled
      {"F4 \"rec5\" Enter Up F4 Enter Esc", 5, 5, false},   // the last value is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(c.keys);
    makeList(12);
    EXPECT_EQ(scrollArrayRun(list_), -27);
    EXPECT_EQ(view().current, c.current);
    EXPECT_EQ(view().top, c.top);
    EXPECT_EQ(sawScreenWith("Не найдено"), c.notFound);
    EXPECT_TRUE(c.keys[0] != 'F' || sawScreenWith("Введите значение поиска"));
    TearDown();
  }
}

TEST_F(ListTest, TheOneShotTextStandsForTheNotFoundText) {
  open("F4 \"zzz\" Enter Esc Esc");
  makeList(3);
  textOn318_ = kOwnNotFound.data();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_TRUE(sawScreenWith("Такой записи нет"));
  EXPECT_FALSE(sawScreenWith("Не найдено"));
  EXPECT_TRUE(sawScreenWith("Введите значение поиска"));
}

TEST_F(ListTest, ACellOfAnotherTypeFailsTheTest) {
  open("");
  makeList(3);
  ASSERT_EQ(scrollArrayPrepare(list_), 0);
  int32_t value = 1;
  FilterCond condition{&list_->scroll.panel, 0, nullptr, &value, 0, 1, 0};
  EXPECT_EQ(scrollSearchTestCell(scrollArrayRows(list_)[0], &condition), 1);
  char text[21] = "REC";
  FilterCond same{&list_->scroll.panel, 0, nullptr, text, sizeof text, 7, 0};
  scrollFillCurrent(&list_->scroll);
  EXPECT_EQ(scrollSearchTestCell(scrollArrayRows(list_)[0], &same), 0);  // ignoring case
  EXPECT_EQ(same.target, list_->scroll.panel.fields[0].value);
  scrollArrayClose(list_);
}

// The row search is a walk over the list's rows: the walk notification
// comes before the first tested row and after the last, found or not.
TEST_F(ListTest, TheRowSearchIsBracketedByTheWalkNotifications) {
  static std::vector<std::string> events;
  const UiWalkFn before = uiWalkSetHook([](int phase) {
    events.push_back("walk " + std::to_string(phase));
    return -1;
  });
  const ScrollSearchTest test = [](const void* record, FilterCond*) {
    const char* text = static_cast<const ListRec*>(record)->text;
    events.push_back(text);
    return std::strcmp(text, "rec2") == 0 ? 0 : 1;
  };
  open("");
  makeList(4);
  ASSERT_EQ(scrollArrayPrepare(list_), 0);
  FilterCond condition{&list_->scroll.panel, 0, nullptr, nullptr, 0, 7, 0};
  struct Case {
    int from;
    int result;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {0, 0, {"walk 1", "rec1", "rec2", "walk 0"}},
      {2, 1, {"walk 1", "rec3", "rec0", "rec1", "walk 0"}},  // only the start holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    events.clear();
    list_->scroll.list.current = c.from;
    EXPECT_EQ(scrollSearchRows(list_, &condition, test), c.result);
    EXPECT_EQ(events, c.events);
  }
  scrollArrayClose(list_);
  uiWalkSetHook(before);
}

}  // namespace
