/*
 * Checks the status and error text lookups by sweeping ranges of codes against tables of expected
 * strings. The sweep of the status texts merges two lists into one map and expects the unknown
 * text for a code without a row, so gaps are tested as well as entries. A second test spells
 * chosen texts in UTF-8 and converts them to CP866, which ties the results to readable wording
 * instead of the included tables.
 */
#include "btrv/btrvstatus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kttest.h"
#include "statuscases.h"

namespace {

#include "status_texts.inc"

struct Expected {
  std::string text, alternative;
};

std::map<int32_t, Expected> statusTable() {
  std::map<int32_t, Expected> table;
  for (const auto& c : kStatusCases) table[c.code] = {c.text, c.alternative};
  // Runs second, so a code present in both lists ends up with this row; the empty alternative
  // means the wording does not change with the flag.
  for (const auto& c : kOwnCases) table[c.code] = {c.text, ""};
  return table;
}

// Every code from well below the library's own to well above the record
// manager's last, with and without the virtual-table wording.
TEST(BtrvStatusText, EveryCodeAgainstTheTable) {
  ASSERT_EQ(std::size(kStatusCases), 184u);
  const auto table = statusTable();
  for (int32_t code = -40; code <= 3100; ++code) {
    SCOPED_TRACE(code);
    auto row = table.find(code);
    const std::string plain = row == table.end() ? kUnknownText : row->second.text;
    // An empty alternative falls back to the plain text, as for code -12 below, while code 3 has
    // two wordings.
    const std::string alt =
        row == table.end() || row->second.alternative.empty() ? plain : row->second.alternative;
    EXPECT_EQ(btrvStatusTextEx(code, 0), plain);
    EXPECT_EQ(btrvStatusTextEx(code, 1), alt);
    EXPECT_EQ(btrvStatusText(code), plain);
  }
}

TEST(BtrvStatusText, CodesWorthNaming) {
  struct Case {
    int32_t code;
    int alternative;
    const char* utf8;
  };
  // Spelled as the tables have them, misspelling included.
  const Case cases[] = {
      {66, 0, "Неизвестный статус"},
      {-6, 0, "Неизвестный статус"},
      {-19, 0, "Неизвестный статус"},
      {-12, 0, "Описание файла не найдено в словаре"},
      {-12, 1, "Описание файла не найдено в словаре"},
      {3, 1, "Виртуальная таблица не открыта"},
      {3, 0, "Файл не открыт"},
      {4, 1, "Значение ключа не найдено"},
      {67, 0, "Невозможно откыть ddf файлы словаря"},
      {20, 0, "Менеджер записей не активен"},
      {3030, 0, "Удаленный доступ запрещен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(btrvStatusTextEx(c.code, c.alternative), kttest::iconvFromUtf8("CP866", c.utf8));
  }
}

TEST(BtrvErrorText, MemoryCodesOnly) {
  std::map<int32_t, std::string> table;
  for (const auto& c : kMemoryCases) table[c.code] = c.text;
  for (int32_t code = -300; code <= 300; ++code) {
    SCOPED_TRACE(code);
    auto row = table.find(code);
    const char* text = btrvErrorText(code);
    // Here a code outside the table gives a null pointer, not an unknown text, so callers must
    // test the result before using it.
    if (row == table.end()) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text, row->second);
    }
  }
  // Two rows with the same code would collapse in the map and show up here as a smaller count.
  EXPECT_EQ(table.size(), 10u);
}

}  // namespace
