#include "ui/app/printsettings.h"

#include <cstring>

#include "ui/hostseam.h"

namespace {

PrintSettings settings;

}  // namespace

PrintSettings& printSettings() { return settings; }

void prnDefaultDevice() {
  const char* device = hostTermAttached() ? "NET" : "LPT1";
  std::strncpy(settings.device, device, sizeof settings.device - 1);
}

PrintSettings printSettingsSave() { return settings; }

void printSettingsRestore(const PrintSettings& copy) { settings = copy; }
