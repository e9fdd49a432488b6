// The settings file "parmsync.ini" and the run's options and counters.
//
// The file is read line by line in pieces of at most 259 characters (a
// longer line gives several pieces, each taken as a line); each piece is
// trimmed, skipped when empty, when it begins with ';' or when it holds no
// '='; the key is the text before the first '=', the value the text after
// it, both trimmed.  A key of the table (case ignored) takes the value, a
// later line replacing an earlier one; other keys are ignored.  An option is
// on exactly when its value is "ON" (case ignored).  A missing or unreadable
// file, or one that is no regular file (a FIFO, a device), leaves every
// option off; opening it never waits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr char kSettingsFileName[] = "parmsync.ini";

struct SettingEntry {
  char key[260];
  char value[260];
};

// Inserts key with an empty value at its place in byte order (before an
// equal key).
void AddSetting(const char* key);
// The entry of key, compared without regard to case; null when absent.
SettingEntry* FindSetting(const char* key);
// Fills the values of the table's keys from an open file.
void ReadSettings(FILE* file);

struct ParmOptions {
  bool onlyTest = false;
  bool add = false;
  bool update = false;
  bool del = false;
  bool parmDetails = false;
  bool valueDetails = false;
  bool batchMode = false;
};

struct ParmCounters {
  int32_t newParms = 0;
  int32_t newValues = 0;
  int32_t extraParms = 0;
  int32_t extraValues = 0;
  int32_t changedParms = 0;
  int32_t changedValues = 0;
};

ParmOptions& Options();
ParmCounters& Counters();

// The settings step of a run: clears the options and counters, rebuilds the
// table with its seven keys (ONLYTEST, ADD, UPDATE, DELETE, PARMDETAILS,
// VALUEDETAILS, BATCHMODE), reads the folder's "parmsync.ini" when it can be
// opened and sets the options.
void LoadSettings(const std::string& workFolder);
// The options the folder's settings file sets, read into a table of its
// own: the run's table, options and counters stay as they are.
ParmOptions PeekOptions(const std::string& workFolder);
