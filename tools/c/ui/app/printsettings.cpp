/*
 * Holds the single print settings record, gives it out by reference for editing and by value for
 * saving, and compares records in two ways.
 */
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
  // strncpy fills the rest with zeros, wiping the tail of a longer earlier name, and the bound
  // leaves the array's last byte alone.
  std::strncpy(settings.device, device, sizeof settings.device - 1);
}

PrintSettings printSettingsSave() { return settings; }

void printSettingsRestore(const PrintSettings& copy) {
  settings = copy;
  // The editor has its own slot for this name, so the assignment alone would not reach it.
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

int toolsCfgDiffers(const PrintSettings& other) {
  const PrintSettings& s = settings;
  // The arrays arrive by reference, so sizeof gives their full width, 81 for device. "NET"
  // followed by leftover bytes therefore differs here from "NET" followed by zeros, while
  // printSettingsEqual finds them equal.
  const auto texts = [](const auto& a, const auto& b) { return std::memcmp(a, b, sizeof a) != 0; };
  if (other.copiesAcross != s.copiesAcross || other.formFeed != s.formFeed) return 1;
  if (texts(other.device, s.device) || texts(other.initPreset, s.initPreset)) return 1;
  if (texts(other.initSequence, s.initSequence)) return 1;
  if (texts(other.externalEditor, s.externalEditor)) return 1;
  if (other.externalArgument != s.externalArgument) return 1;
  if (texts(other.bannerFolder, s.bannerFolder) || texts(other.bannerName, s.bannerName)) return 1;
  return 0;
}
