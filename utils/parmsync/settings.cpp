/*
 * Keeps a sorted table of known keys, fills in their values from the settings file and turns them
 * into flags. Keys must be added before the file is read, because reading only fills entries that
 * exist. LoadSettings does this on the process-wide table, PeekOptions on a local one, both
 * through readOptions.
 */
#include "settings.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "os/osfile.h"
#include "protocol.h"
#include "texttrim.h"

namespace {

using SettingTable = std::vector<SettingEntry>;

SettingTable& table() {
  static SettingTable entries;
  return entries;
}

// Copies text into a 260-byte field, cut at 259 characters.
void store(char (&field)[260], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

// Binary search for the first entry not below key, then an insert there. Inserting may move the
// entries, so pointers from FindSetting do not outlast it.
void addSetting(SettingTable& entries, const char* key) {
  size_t low = 0, high = entries.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (std::strcmp(entries[mid].key, key) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  SettingEntry entry{};
  store(entry.key, key);
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(low), entry);
}

// Searches without regard to case in a table sorted by bytes. The two orders agree while keys are
// letters of one case, as those in readOptions are.
SettingEntry* findSetting(SettingTable& entries, const char* key) {
  size_t low = 0, high = entries.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    int order = strcasecmp(entries[mid].key, key);
    if (order == 0) return &entries[mid];
    if (order < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

void readSettings(SettingTable& entries, FILE* file) {
  char piece[260];
  while (std::fgets(piece, sizeof piece, file)) {
    TrimText(piece);
    if (piece[0] == '\0' || piece[0] == ';') continue;
    char* equals = std::strchr(piece, '=');
    if (!equals) continue;
    *equals = '\0';
    // Cutting at '=' makes two separate strings, so trimming the key in place leaves the value at
    // equals + 1 untouched: "Add = on" gives "Add" and "on".
    SettingEntry* entry = findSetting(entries, TrimText(piece));
    if (entry) store(entry->value, TrimText(equals + 1));
  }
}

// Rebuilds entries with the seven keys, reads the folder's settings file
// into them and answers the options they set.
ParmOptions readOptions(SettingTable& entries, const std::string& workFolder) {
  entries.clear();
  for (const char* key :
       {"ONLYTEST", "ADD", "UPDATE", "DELETE", "PARMDETAILS", "VALUEDETAILS", "BATCHMODE"})
    addSetting(entries, key);
  if (FILE* file = osOpenRegularFile(JoinPath(workFolder, kSettingsFileName))) {
    readSettings(entries, file);
    std::fclose(file);
  }
  auto isOn = [&](const char* key) {
    const SettingEntry* entry = findSetting(entries, key);
    return entry && strcasecmp(entry->value, "ON") == 0;
  };
  ParmOptions o;
  o.onlyTest = isOn("ONLYTEST");
  o.add = isOn("ADD");
  o.update = isOn("UPDATE");
  o.del = isOn("DELETE");
  o.parmDetails = isOn("PARMDETAILS");
  o.valueDetails = isOn("VALUEDETAILS");
  o.batchMode = isOn("BATCHMODE");
  return o;
}

}  // namespace

ParmOptions& Options() {
  static ParmOptions options;
  return options;
}

ParmCounters& Counters() {
  static ParmCounters counters;
  return counters;
}

void AddSetting(const char* key) { addSetting(table(), key); }

SettingEntry* FindSetting(const char* key) { return findSetting(table(), key); }

void ReadSettings(FILE* file) { readSettings(table(), file); }

void LoadSettings(const std::string& workFolder) {
  Options() = {};
  Counters() = {};
  Options() = readOptions(table(), workFolder);
}

// UpdateRegistryRun calls this while another run is active, so it must not touch the shared table.
ParmOptions PeekOptions(const std::string& workFolder) {
  SettingTable entries;
  return readOptions(entries, workFolder);
}
