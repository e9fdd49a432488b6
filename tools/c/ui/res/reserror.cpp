// The library's error texts, held in CP866 from compile time on, and the
// message of a failed load.
#include <iterator>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "res/reslib.h"

// Gives a pointer to the converted bytes of a literal, so the texts can sit in a constant table
// and no conversion is needed when an error is shown.
#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

// Indexed by code.
const char* const kTexts[] = {
    "",
    OEM("Невозможно открыть прилинкованый ресурс"),
    OEM("Невозможно открыть библиотеку ресурсов"),
    OEM("Неверен формат файла"),
    OEM("Невозможно прочитать каталог, файл не открыт"),
    OEM("Невозможно прочитать каталог, нет памяти"),
    OEM("Ошибка чтения каталога"),
    OEM("Ошибка записи каталога"),
    OEM("Каталог пуст"),
    OEM("Элемент каталога отсутствует"),
    OEM("Дублирование элемента каталога"),
    OEM("Невозможно спозиционироваться в библиотеке"),
    OEM("Невозможно добавить элемент , нет памяти"),
    OEM("Невозможно прочитать ресурс"),
    OEM("Невозможно записать ресурс"),
    OEM("Неверный размер записанного ресурса"),
    OEM("Неверная версия ресурса"),
    OEM("Транзакция уже активна"),
    OEM("Ошибка в транзакции"),
    OEM("Ошибка разделения файла на запись"),
    OEM("Неверный режим открытия ресурса"),
    OEM("Устаревший формат файла"),
};

}  // namespace

// The code is the table index, so the texts must stay in the order of ResLibCode: 9 gives the text
// for kResNotFound. Zero, negative codes and those above 21 give an empty string, never null.
const char* resLibErrorText(int code) {
  return code > 0 && code < static_cast<int>(std::size(kTexts)) ? kTexts[code] : "";
}

// A null name is shown as empty text, and a code outside the table leaves the last field empty.
void resLibError(int code, const char* name) {
  msgBoxf(1, OEM("Ошибка при загрузке ресурса|%s|%s"), name ? name : "", resLibErrorText(code));
}
