// Texts of the record manager's statuses and of the library's own codes, in
// the suite's OEM layout (CP866).
//
// btrvStatusTextEx: codes -18 to -7 are the record-access library's own;
// other codes are the record manager's, whose rows may carry a second
// wording for virtual tables (tables of the SQL back end), taken when
// alternative is non-zero and the row has one.  A code without a text gives
// "Неизвестный статус".  btrvStatusText is the plain wording.
// btrvErrorText: the texts of the memory database and the file cache
// (negative codes); null for any other code.
// Every text is static and never freed.
#pragma once

#include <cstdint>

const char* btrvStatusTextEx(int32_t code, int alternative);
const char* btrvStatusText(int32_t code);
const char* btrvErrorText(int32_t code);
