// The help data files written through the record-access layer over
// libktbtrv.so, as the tools that keep them would write them.
//
// "help_src" records: number at 0, class at 4, kind at 8, name at 12 (key
// 1 runs over bytes 4-162).  "help_fls" records: number at 0 (key 3), page
// at 8, the help file's source at 12, field at 16, first number at 20,
// source at 24, resource kind at 28, resource name at 32, last byte at 83
// (key 1 runs over bytes 16-83, key 0 over 20-83, key 2 takes 16-27 and 83).
#pragma once

#include <cstdint>
#include <string>

struct HelpSource {
  int32_t number;
  int32_t sourceClass;
  int32_t kind;
  const char* name;
};

struct HelpEntry {
  int32_t number;
  int32_t page;
  int32_t fileSource;
  int32_t field;
  int32_t first;
  int32_t source;
  int32_t resourceKind;
  const char* resourceName;
  uint8_t lastByte;
};

// The record manager bound for the test program, with the references the
// runtime's start holds.
void helpDataTakeRecordManager();
void helpDataDropRecordManager();

// Creates "help_src.dbt" / "help_fls.dbt" in dir with these records; 0 or
// the first failing status.
int32_t helpDataWriteSources(const std::string& dir, const HelpSource* rows, int count);
int32_t helpDataWriteEntries(const std::string& dir, const HelpEntry* rows, int count);

int32_t helpDataNumber(const void* record, std::size_t offset);
