// The prompt texts of record lists (OEM layout), with a one-shot override
// an owner sets for the next question or message of its list.
//
// scrollArrayText (index): the pending override when one is set (it is
// then cleared, whatever the index), else the table's text; null for an
// index outside the table.  scrollArraySetNextText (text): sets the
// override (null clears it).  The override is process-wide.
#pragma once

enum ScrollArrayPrompt {
  kPromptDelete = 0,     // "Вы действительно хотите удалить?"
  kPromptNoRows = 1,     // "Нет записей"
  kPromptSearching = 2,  // " ~Поиск...~"
  kPromptSearchFor = 3,  // "Введите значение поиска"
  kPromptNotFound = 4,   // "Не найдено"
};

const char* scrollArrayText(int index);
void scrollArraySetNextText(const char* text);
