#include "ui/app/printsettings.h"

#include <cstring>

#include "edit/front/edfnames.h"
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

void printSettingsRestore(const PrintSettings& copy) {
  settings = copy;
  edSetCurrentName2(settings.externalEditor);
}

bool printSettingsEqual(const PrintSettings& a, const PrintSettings& b) {
  return a.copiesAcross == b.copiesAcross && a.formFeed == b.formFeed &&
         a.externalArgument == b.externalArgument && std::strcmp(a.device, b.device) == 0 &&
         std::strcmp(a.initSequence, b.initSequence) == 0 &&
         std::strcmp(a.externalEditor, b.externalEditor) == 0 &&
         std::strcmp(a.initPreset, b.initPreset) == 0 &&
         std::strcmp(a.bannerFolder, b.bannerFolder) == 0 &&
         std::strcmp(a.bannerName, b.bannerName) == 0;
}
