/*
 * Supplies the prompts of record lists, letting a pending override replace the next one read. The
 * override is kept as a bare pointer, so its text must stay alive until that read.
 */
#include "ui/records/arraytexts.h"

#include <iterator>

#include "money/cp866lit.h"

namespace {

constexpr auto kDelete = cp866Lit("Вы действительно хотите удалить?");
constexpr auto kNoRows = cp866Lit("Нет записей");
constexpr auto kSearching = cp866Lit(" ~Поиск...~");
constexpr auto kSearchFor = cp866Lit("Введите значение поиска");
constexpr auto kNotFound = cp866Lit("Не найдено");

// Indexed by ScrollArrayPrompt, so the order here must follow that enum.
const char* const kTexts[] = {kDelete.data(), kNoRows.data(), kSearching.data(), kSearchFor.data(),
                              kNotFound.data()};

const char* nextText = nullptr;

}  // namespace

const char* scrollArrayText(int index) {
  if (const char* once = nextText) {
    nextText = nullptr;
    return once;
  }
  if (index < 0 || index >= static_cast<int>(std::size(kTexts))) return nullptr;
  return kTexts[index];
}

void scrollArraySetNextText(const char* text) { nextText = text; }
