// The check of a terminal's version record against the program.
//
// TermVersionRecord holds what the check reads of the terminal's version
// record: the name of the system on the terminal's side and its four
// version numbers.  The record's bytes are the terminal's to define, and
// no terminal attaches here (verTermCheck never has one to ask), so it is
// a plain record in memory.
// verServerCompat (program name, record): when the name and the record's
// system name are both non-empty and differ (letter case ignored, by the
// suite's OEM rules), shows "Серверная часть системы %s не может|работать с
// клиентской частью системы %s" (name, the record's name) and ends the
// program (appExit (0, 7)).  Otherwise, when the program's own version
// (verRecord, appopen.h) and the record's are both set (not all zero) and
// differ in any number, shows "Серверная часть версии %d.%02d.%03d.%d может
// работать|некорректно с клиентской частью версии %d.%02d.%03d.%d| |Возможно
// следует обновить клиенсткую часть" (the program's, then the record's) and
// goes on.
#pragma once

#include <cstdint>

inline constexpr int kIncompatibleExitCode = 7;

struct TermVersionRecord {
  char systemName[80];
  uint16_t version[4];
};

void verServerCompat(const char* program, const TermVersionRecord& record);
