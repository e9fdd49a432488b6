#include "settings.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "protocol.h"
#include "texttrim.h"

namespace {

std::vector<SettingEntry>& table() {
  static std::vector<SettingEntry> entries;
  return entries;
}

// Copies text into a 260-byte field, cut at 259 characters.
void store(char (&field)[260], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

bool isOn(const char* key) {
  const SettingEntry* entry = FindSetting(key);
  return entry && strcasecmp(entry->value, "ON") == 0;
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

void AddSetting(const char* key) {
  std::vector<SettingEntry>& entries = table();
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

SettingEntry* FindSetting(const char* key) {
  std::vector<SettingEntry>& entries = table();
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

void ReadSettings(FILE* file) {
  char piece[260];
  while (std::fgets(piece, sizeof piece, file)) {
    TrimText(piece);
    if (piece[0] == '\0' || piece[0] == ';') continue;
    char* equals = std::strchr(piece, '=');
    if (!equals) continue;
    *equals = '\0';
    SettingEntry* entry = FindSetting(TrimText(piece));
    if (entry) store(entry->value, TrimText(equals + 1));
  }
}

void LoadSettings(const std::string& workFolder) {
  Options() = {};
  Counters() = {};
  table().clear();
  for (const char* key :
       {"ONLYTEST", "ADD", "UPDATE", "DELETE", "PARMDETAILS", "VALUEDETAILS", "BATCHMODE"})
    AddSetting(key);
  if (FILE* file = std::fopen(JoinPath(workFolder, kSettingsFileName).c_str(), "r")) {
    ReadSettings(file);
    std::fclose(file);
  }
  ParmOptions& o = Options();
  o.onlyTest = isOn("ONLYTEST");
  o.add = isOn("ADD");
  o.update = isOn("UPDATE");
  o.del = isOn("DELETE");
  o.parmDetails = isOn("PARMDETAILS");
  o.valueDetails = isOn("VALUEDETAILS");
  o.batchMode = isOn("BATCHMODE");
}
