/*
 * Stores the column widths, filter and sort of a panel through one hook signature with two back
 * ends. The kind number says both which item is meant and whether it is loaded or saved, and
 * becomes a file suffix for one store or a value name for the other. Enabling picks a back end and
 * gives the same hook to the scroll panels and the browsers. Both hooks answer 1 for success and 0
 * otherwise.
 */
#include "ui/data/browse/settingsfile.h"

#include <cstdlib>
#include <cstring>

#include "appdata/appdata.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/scroll/scrollsettings.h"
#include "ui/tools/termapp.h"

namespace {

SettingsSaveFn namedSave = nullptr;
SettingsLoadFn namedLoad = nullptr;
std::string settingsDir;

struct Item {
  const char* suffix;
  const char* valueName;
  bool save;
};

// The item of a kind; false for an unknown kind.
bool itemOf(int kind, Item* item) {
  switch (kind) {
    case 0:
    case 1:
      *item = {"", "COLUMNWIDTH", kind == 1};
      return true;
    case kSettingsFilterLoad:
    case kSettingsFilterSave:
      *item = {"-filter", "SYSFILTR", kind == kSettingsFilterSave};
      return true;
    case 200:
    case 201:
      *item = {"-sort", "SYSSORT", kind == 201};
      return true;
    default:
      return false;
  }
}

const char* extensionOf(uint32_t style) {
  // The first matching style wins, so a panel with both the browser and the list bit gets
  // ".bscrol".
  if (style & kStyleSettingsBrowser) return ".bscrol";
  if (style & kStyleSettingsList) return ".lscrol";
  if (style & kStyleSettingsScroll) return ".scrol";
  return nullptr;
}

// A resource name that names one file in the settings folder.
const char* safeName(const Panel* panel) {
  const char* name = panel ? panel->resourceName : nullptr;
  if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..")) return nullptr;
  return name;
}

}  // namespace

void scrollSettingsSetNamedStore(SettingsSaveFn save, SettingsLoadFn load) {
  namedSave = save;
  namedLoad = load;
}

void scrollSettingsEnable(bool on) {
  // The choice is made at this call, so the outside functions must be set before enabling.
  const ScrollSettingsHook hook = !on                      ? nullptr
                                  : namedSave && namedLoad ? scrollSettingsNamedHook
                                                           : scrollSettingsFileHook;
  scrollSetSettingsHook(hook);
  sfSetSettingsHook(hook);
}

const char* scrollSettingsDir() {
  // Only a folder that was found is kept; after a failure the next call tries again.
  if (!settingsDir.empty()) return settingsDir.c_str();
  const char* app = toolsTermAppName();
  if (!app || !*app) return nullptr;
  char path[appPathMax];
  if (!appDataDir(path, app, nullptr)) return nullptr;
  settingsDir = path;
  return settingsDir.c_str();
}

// A browser panel named ORDERS with suffix "-filter" gives "ORDERS-filter.bscrol" behind the
// folder. When the answer is null, out is left as it was.
const char* scrollSettingsPath(const char* suffix, const Panel* panel, std::string* out) {
  const char* name = safeName(panel);
  const char* extension = panel ? extensionOf(panel->style) : nullptr;
  if (!name || !extension) return nullptr;
  const char* dir = scrollSettingsDir();
  *out = dir ? std::string(dir) + "/" : std::string();
  *out += std::string(name) + (suffix ? suffix : "") + extension;
  return out->c_str();
}

int scrollSettingsFileHook(Panel* panel, void* buffer, int32_t* size, int kind) {
  Item item;
  std::string path;
  if (!size || !itemOf(kind, &item) || !scrollSettingsPath(item.suffix, panel, &path)) return 0;
  if (item.save) return buffer && fileWriteLocked(path.c_str(), buffer, *size) == 0 ? 1 : 0;
  void* data = nullptr;
  int32_t length = 0;
  if (fileReadLocked(path.c_str(), &data, &length) != 0) return 0;
  // The room is kept aside because *size is overwritten with the file's length, which tells the
  // caller the size needed even when the load answers 0.
  const int32_t room = *size;
  *size = length;
  const bool fits = buffer && length <= room;
  if (fits && length > 0) std::memcpy(buffer, data, static_cast<std::size_t>(length));
  std::free(data);
  return fits ? 1 : 0;
}

int scrollSettingsNamedHook(Panel* panel, void* buffer, int32_t* size, int kind) {
  Item item;
  const char* name = safeName(panel);
  if (!size || !itemOf(kind, &item) || !name || !namedSave || !namedLoad) return 0;
  if (item.save) return namedSave(item.valueName, name, buffer, *size) == 0 ? 1 : 0;
  const int32_t room = *size;
  if (namedLoad(item.valueName, name, buffer, size) != 0) return 0;
  // Widths that begin with 'w' carry the column count in the next two bytes, low byte first: 5 and
  // 0 mean 5 columns. A block made for another count is refused, as is one too short to hold the
  // count.
  if (kind == 0 && *size >= 1 && static_cast<const char*>(buffer)[0] == 'w') {
    if (*size < 3 || room < 3) return 0;
    const auto* b = static_cast<const uint8_t*>(buffer);
    if ((b[1] | (b[2] << 8)) != panel->fieldCount) return 0;
  }
  return 1;
}
