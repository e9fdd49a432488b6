// Searching the current column of a record list for a typed value: found
// rows after the cursor (wrapping), a value found nowhere else, the
// one-shot text standing for "Не найдено", the remembered value, a
// cancelled prompt, and the filter test's verdict on typed columns.
#include "ui/records/arraysearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dates/dates.h"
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

// A list of amounts (2 decimals), names and dates; the typed columns are
// input fields, which show their values as value texts.
struct TypedRec {
  double amount;
  char name[21];
  DateRec day;
};

class TypedListTest : public ListTest {
 protected:
  void makeTypedList() {
    typed_ = {{1.0, "", {1, 1, 2024}},
              {5.5, "", {2, 1, 2024}},
              {9.996, "", {3, 1, 2024}},
              {10.006, "", {4, 1, 2024}}};
    std::strcpy(typed_[0].name, cp866Lit("Иванов").data());
    std::strcpy(typed_[1].name, cp866Lit("ПЕТРОВ").data());
    std::strcpy(typed_[2].name, cp866Lit("сидоров").data());
    std::strcpy(typed_[3].name, cp866Lit("Петровский").data());
    typed_.resize(typed_.size() + 4);
    list_ = scrollArrayNew(0x0200, 3, 0, 1, 1, 48, 12, nullptr, 10, 1, 1, 44, 1, sizeof(TypedRec),
                           static_cast<int32_t>(typed_.size()));
    Panel* p = &list_->scroll.panel;
    panelAddField(p, kFieldInput, 0, FT_DOUBLE, &typed_[0].amount, 2, 1, 0, 10, 1, kNoField,
                  kNoField, kNoField, kNoField, 0);
    panelAddField(p, kFieldItem, 0, FT_STRING, typed_[0].name, sizeof typed_[0].name, 12, 0, 20, 1,
                  kNoField, kNoField, kNoField, kNoField, 0);
    panelAddField(p, kFieldInput, 0, FT_DATE, &typed_[0].day, 0, 33, 0, 10, 1, kNoField, kNoField,
                  kNoField, kNoField, 0);
    int32_t count = 4;
    ASSERT_EQ(scrollArrayLoad(list_, typed_.data(), &count), 0);
  }
  // The row found searching column `column` for the value from row 0, or
  // -1 when none.
  int found(int column, int type, const void* value, int32_t length) {
    Panel& row = list_->scroll.list.rowPanel;
    row.currentField = row.fields + column;
    list_->scroll.list.current = 0;
    scrollFillCurrent(&list_->scroll);
    FilterCond condition{&list_->scroll.panel, 0, nullptr, value, length, type, 0};
    if (scrollSearchRows(list_, &condition, scrollSearchTestCell) != 0) return -1;
    return list_->scroll.list.current;
  }
  std::vector<TypedRec> typed_;
};

TEST_F(TypedListTest, TheColumnSearchTakesTheFilterTestsVerdict) {
  open("");
  makeTypedList();
  ASSERT_EQ(scrollArrayPrepare(list_), 0);
  const double ten = 10.00;
  EXPECT_EQ(found(0, FT_DOUBLE, &ten, 2), 2);  // 9.996 is 10.00 to 2 decimals
  const double far = 10.02;
  EXPECT_EQ(found(0, FT_DOUBLE, &far, 2), -1);
  char name[21] = {};
  std::strcpy(name, cp866Lit("петров").data());
  EXPECT_EQ(found(1, FT_STRING, name, sizeof name), 1);  // Cyrillic, ignoring case
  std::strcpy(name, cp866Lit("ДОРОВ").data());
  EXPECT_EQ(found(1, FT_STRING, name, sizeof name), 2);
  const DateRec day{4, 1, 2024};
  EXPECT_EQ(found(2, FT_DATE, &day, 0), 3);
  const DateRec none{5, 1, 2024};
  EXPECT_EQ(found(2, FT_DATE, &none, 0), -1);
  const int32_t asInteger = 10;
  EXPECT_EQ(found(0, FT_INT32, &asInteger, 0), -1);  // nothing across types
  EXPECT_EQ(found(2, FT_STRING, name, sizeof name), -1);
  scrollArrayClose(list_);
}

TEST_F(TypedListTest, TheUserFindsAnAmountWithinItsDecimals) {
  open("F4 \"10.00\" Enter Esc");
  makeTypedList();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(view().current, 2);
}

}  // namespace
